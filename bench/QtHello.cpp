// The start-up reference: a Qt Widgets program that shows an empty window and exits once the
// window has been painted. It says "about to show" just before show() and "shown" at its first
// paint, each a line on stdout, so that a parent can time both from the process's start.

#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <string_view>

namespace {

// Unbuffered, so that the parent reads each line the moment it is said.
void Say(std::string_view line) {
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(1);
}

class HelloWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        if (painted_) return;
        painted_ = true;
        Say("shown\n");
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }

  private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    HelloWindow window;
    Say("about to show\n");
    window.show();
    return QApplication::exec();
}

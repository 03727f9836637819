// Saves a picture of what is drawn on an X display as PNG: how the run command shows the panel
// on a machine without a screen of its own. The picture is cut to the drawn area, since a
// virtual display holds nothing but the panel on its black root.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

namespace {

QRect DrawnArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((row[x] & 0xFFFFFFU) != 0) area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kabinvox-grab FILE.png\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "kabinvox-grab: no display\n");
        return 1;
    }
    const QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = DrawnArea(image);
    if (!(area.isValid() ? image.copy(area) : image).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "kabinvox-grab: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}

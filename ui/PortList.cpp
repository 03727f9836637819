/*
 * Fills an editable combo box with serial port names and keeps the operator's text through each
 * refill. Refresh merges the form's names, the source's ports and the network ports into one list
 * without repeats. An item's text is the bare name, while its description sits in a separate role;
 * the delegate and the hint join the two through EntryText. Opening the list runs Refresh first,
 * then measures the new entries.
 */
#include "ui/PortList.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

#include "serial/SystemPorts.h"

namespace kabinvox::ui {

namespace {

constexpr int kDescriptionRole = Qt::UserRole;

// Shows an entry with its description while the item's text, which the box takes when the
// entry is chosen, stays the port's name.
class EntryDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The base class sets the text from the item, so the longer text must come after it. The view
    // measures entries through this option too, which makes room for the descriptions.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = EntryText(
            {index.data(Qt::DisplayRole).toString(), index.data(kDescriptionRole).toString()});
    }
};

}  // namespace

QString EntryText(const SerialPort& port) {
    return port.description.isEmpty() ? port.name
                                      : port.name + QStringLiteral(" — ") + port.description;
}

QList<SerialPort> SystemSerialPorts() {
    QList<SerialPort> ports;
    for (const serial::SystemPort& port : serial::SystemPorts())
        ports.push_back(
            {QString::fromStdString(port.name), QString::fromStdString(port.description)});
    return ports;
}

QStringList FormPortNames() {
    QStringList names;
#ifdef _WIN32
    for (int i = 1; i <= 10; ++i) names.push_back(QStringLiteral("COM%1").arg(i));
#endif
    return names;
}

PortComboBox::PortComboBox(QWidget* parent, PortSource source)
    : QComboBox(parent), source_(std::move(source)) {
    setEditable(true);
    setItemDelegate(new EntryDelegate(this));
    view()->setTextElideMode(Qt::ElideNone);
    addItems(FormPortNames());
    connect(this, &QComboBox::currentTextChanged, this, &PortComboBox::ShowHint);
}

void PortComboBox::showPopup() {
    // Must come before the measuring below, which depends on the entries.
    Refresh();
    // The list may be wider than the box, never wider than the screen it opens on.
    QAbstractItemView* list = view();
    int width = list->sizeHintForColumn(0) + 2 * list->frameWidth();
    // The scroll bar takes its room from the entries, so it is added when the list is long enough
    // to scroll.
    if (count() > maxVisibleItems()) width += list->verticalScrollBar()->sizeHint().width();
    if (const QScreen* shown = screen()) {
        // The popup's own frame and margins around the list count too.
        int around = 0;
        if (const auto* frame = qobject_cast<const QFrame*>(list->parentWidget())) {
            around = 2 * frame->frameWidth();
            if (const QLayout* layout = frame->layout())
                around += layout->contentsMargins().left() + layout->contentsMargins().right();
        }
        width = std::min(width, shown->availableGeometry().width() - around);
    }
    // The box's own width is the lower bound and is applied last, so it wins even over the
    // screen's limit.
    list->setMinimumWidth(std::max(width, this->width()));
    QComboBox::showPopup();
}

void PortComboBox::Refresh() {
    // Clearing and refilling the list changes the edit text, so it is saved here and put back
    // below.
    const QString typed = currentText();
    clear();
    QList<SerialPort> ports;
    for (const QString& name : FormPortNames()) ports.push_back({name, {}});
    for (const SerialPort& port : source_()) {
        // A port already listed keeps its place and only gains the description: COM3 from the form
        // and COM3 from the system make one entry.
        const auto same = std::ranges::find(ports, port.name, &SerialPort::name);
        if (same == ports.end())
            ports.push_back(port);
        else
            same->description = port.description;
    }
    for (const QString& name : networkPorts_) {
        if (std::ranges::find(ports, name, &SerialPort::name) == ports.end())
            ports.push_back({name, {}});
    }
    for (const SerialPort& port : ports) {
        addItem(port.name);
        setItemData(count() - 1, port.description, kDescriptionRole);
    }
    setCurrentText(typed);
    // Called directly because putting back an unchanged text raises no signal, though its
    // description may be new.
    ShowHint();
}

void PortComboBox::SetNetworkPorts(const QStringList& names) {
    networkPorts_ = names;
    Refresh();
}

void PortComboBox::SetPortName(const std::string& name) {
    // Decoding can lose bytes: an invalid FF becomes U+FFFD, which would go back as EF BF BD. The
    // bytes are therefore kept beside the text, and the two must be set together.
    namedText_ = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    namedBytes_ = name;
    setCurrentText(namedText_);
}

std::string PortComboBox::PortName() const {
    const QString text = currentText();
    return text == namedText_ ? namedBytes_ : text.toStdString();
}

void PortComboBox::ShowHint() {
    const QString name = currentText();
    // A name typed by hand may not be in the list; the hint is then the name alone.
    const int entry = findText(name);
    setToolTip(entry < 0 ? name : EntryText({name, itemData(entry, kDescriptionRole).toString()}));
}

}  // namespace kabinvox::ui

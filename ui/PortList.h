#pragma once
// The port list that offers the serial ports the system reports; listing only, never opening.

#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace kabinvox::ui {

// A port as the list offers it.
struct SerialPort {
    QString name;         // what the port is opened by
    QString description;  // the system's words for the device behind it; may be empty

    bool operator==(const SerialPort&) const = default;
};

// What the list shows for a port: "COM3 — USB Serial Port", or the name alone.
QString EntryText(const SerialPort& port);

// The system's serial ports as kabinvox-ctl lists them: on Windows the device map's COM ports
// with the device manager's descriptions, elsewhere the devices with hardware behind them, a
// USB adapter by its stable name.
QList<SerialPort> SystemSerialPorts();

// The form's own names, before the system's: COM1 to COM10 on Windows, none elsewhere, where
// no port has such a name.
QStringList FormPortNames();

// The port list: an editable text over the form's names and the system's ports, looked up
// afresh each time the list opens. The box keeps the form's width: the open list is as wide as
// its widest entry, within the screen, and the hint shows the chosen name whole.
class PortComboBox : public QComboBox {
    Q_OBJECT
  public:
    using PortSource = std::function<QList<SerialPort>()>;

    explicit PortComboBox(QWidget* parent, PortSource source = SystemSerialPorts);
    void showPopup() override;
    // The form's names, then what the system reports now, then the network ports used last; the
    // typed text stays.
    void Refresh();
    // The network ports used last, newest first, for the list from now on.
    void SetNetworkPorts(const QStringList& names);
    // Shows a port's name, decoded for the eye only: while its text stays, PortName gives the
    // name's own bytes, valid UTF-8 or not.
    void SetPortName(const std::string& name);
    // The port's name as the system takes it: the bytes set last while their text is shown,
    // else the text's UTF-8.
    std::string PortName() const;

  private:
    void ShowHint();

    PortSource source_;
    QStringList networkPorts_;
    QString namedText_;
    std::string namedBytes_;
};

}  // namespace kabinvox::ui

/*
 * Assembles the panel and takes it from start to exit. The constructor loads the settings,
 * installs the language and ties connection, window, recording and profiles together; FormCreate
 * then fills the window from the settings and connects, and FormDestroy saves the state and
 * disconnects. A click goes from the window's signal to btpOnClick or btpOffClick and on to
 * connection_, whose answer comes back through the listeners.
 */
#include "app/PanelApp.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

#include "app/Translation.h"
#include "app/Unattended.h"
#include "app/WindowPlace.h"
#include "serial/NetPort.h"
#include "serial/PortError.h"
#include "ui/QtTexts.h"
#include "ui/ShownText.h"

namespace kabinvox::app {

namespace {

constexpr const char* kPortErrorContext = "PortError";

// Fills own only when no clock is given. In PanelApp own is qtClock_, which is declared before
// clock_ and so already exists when this runs.
serial::ConnectionClock& ClockOf(std::unique_ptr<QtClock>& own, serial::ConnectionClock* given) {
    if (given != nullptr) return *given;
    own = std::make_unique<QtClock>();
    return *own;
}

}  // namespace

QString OpenFailureDetail(const serial::OpenFailure& failure) {
    if (const auto text = serial::PortFailureText(failure.kind))
        return ui::ShownText(kPortErrorContext, *text);
    return QString::fromUtf8(failure.systemText);
}

// The initialisers depend on the order of the members: the language needs the settings, and the
// window needs the installed translation and the connection's session. The port callbacks read
// members initialised after them, so they may be called only once construction is done.
PanelApp::PanelApp(unit::SettingsFiles settingsFiles, ui::MessageBoxes& messages,
                   std::optional<unit::Language> language, unit::Language fallback,
                   serial::ConnectionClock* clock, serial::ConnectionOptions options)
    : settingsFiles_(std::move(settingsFiles)),
      messages_(messages),
      settings_(unit::LoadSettings(settingsFiles_.read)),
      translator_(InstallTranslation(language.value_or(settings_.language.value_or(fallback)))),
      qtTexts_(ui::InstallQtTexts(QLocale(translator_->language()))),
      clock_(ClockOf(qtClock_, clock)),
      connection_(clock_, noWindow_, settings_.commandKey, std::move(options)),
      fmScale_(std::make_unique<ui::TfmScale>(connection_.Session(), messages_)),
      windowLink_(*fmScale_, connection_),
      // Before the start-up the port is the one it will open.
      recording_(connection_, fmScale_->Debug(), messages_,
                 {settingsFiles_.read, settingsFiles_.write},
                 [this] { return formCreated_ ? PortName_ : settings_.portName; }),
      profiles_(connection_, fmScale_->Profiles(), settings_.commandKey,
                [this] { return PortName_; }) {
    connection_.Session().ShowIn(*fmScale_);
    if (qtClock_) qtClock_->OnReceive([this] { connection_.ApplyReceived(); });
    connection_.AddListener(windowLink_);
    connection_.AddListener(recording_);
    connection_.AddListener(connectOutcome_);
    ui::TfmScale& w = *fmScale_;
    connect(&w, &ui::TfmScale::ConnectRequested, this, &PanelApp::btpOnClick);
    connect(&w, &ui::TfmScale::DisconnectRequested, this, &PanelApp::btpOffClick);
    connect(&w, &ui::TfmScale::PortChosen, this, [this] { connection_.StopReconnecting(); });
}

// The listeners and the window are destroyed before connection_, being declared after it, so the
// connection must let go of them first; noWindow_ is declared earlier and outlives it.
PanelApp::~PanelApp() {
    connection_.RemoveListener(connectOutcome_);
    connection_.RemoveListener(recording_);
    connection_.RemoveListener(windowLink_);
    connection_.Session().ShowIn(noWindow_);
}

void PanelApp::FormCreate() {
    ui::TfmScale& w = *fmScale_;
    PortName_.clear();
    BaudRate_.clear();
    w.move(PlaceOnScreens(settings_.left.value_or(w.x()), settings_.top.value_or(w.y()), w.width(),
                          ScreenAreas()));
    PortName_ = settings_.portName;
    BaudRate_ = settings_.baudRate;
    w.StartUpLook();
    w.ShowNetworkPorts(settings_.networkPorts);
    w.Memo3->SetView({settings_.timeStamps.value_or(false), settings_.hex.value_or(false),
                      settings_.wrapAtSpaces.value_or(false)});
    // Has to come before btpOnClick, which reads the port back from the window and not from
    // PortName_.
    if (!PortName_.empty()) w.ShowPortName(PortName_);
    btpOnClick();
    formCreated_ = true;
    recording_.WindowReady();
}

void PanelApp::btpOnClick() {
    PortName_ = fmScale_->ChosenPortName();
    BaudRate_ = std::to_string(serial::kBaudRate);
    connection_.Connect(PortName_);
}

void PanelApp::ConnectOutcome::Opened(const std::string& port, serial::Clock::time_point) {
    // Only a network port that did open is remembered, so a mistyped address does not get into the
    // list; FormDestroy takes the list along with the rest of settings_.
    if (!serial::NetKindOf(port)) return;
    unit::RememberNetworkPort(app_.settings_, port);
    app_.fmScale_->ShowNetworkPorts(app_.settings_.networkPorts);
}

void PanelApp::ConnectOutcome::OpenFailed(const std::string& port,
                                          const serial::OpenFailure& failure) {
    app_.messages_.Show(
        ui::ShownText(kPortErrorContext, serial::kOpenFailedText) + QString::fromStdString(port),
        OpenFailureDetail(failure));
}

void PanelApp::btpOffClick() { connection_.Disconnect(); }

void PanelApp::FormDestroy(Ending ending) {
    // Nobody is left to read a box: the report of a run cut short goes where a service's would.
    if (const QString report = profiles_.Interrupt(); !report.isEmpty()) TellUnattended(report);
    connection_.StopReconnecting();
    ui::TfmScale& w = *fmScale_;
    // Starting from a copy of settings_ keeps the values that are not taken from the window below.
    unit::Settings current = settings_;
    current.left = w.x();
    current.top = w.y();
    current.portName = PortName_;
    current.baudRate = BaudRate_;
    // The receive pane's keys once the file or the operator set them.
    const ui::ReceiveView view = w.Memo3->View();
    // The test of *key asks whether it is set, not whether it is true: never set and off stays
    // unset, never set and on becomes true, true and now off becomes false.
    for (auto [key, on] :
         {std::pair{&current.timeStamps, view.timeStamps}, std::pair{&current.hex, view.hex},
          std::pair{&current.wrapAtSpaces, view.wrapAtSpaces}})
        if (*key || on) *key = on;
    if (!unit::SaveSettings(settingsFiles_, current)) {
        const QString text =
            tr("Не удалось сохранить настройки в файл %1")
                .arg(QDir::toNativeSeparators(QFileInfo(settingsFiles_.write).filePath()));
        if (ending == Ending::Unattended)
            TellUnattended(text);
        else
            messages_.Show(text);
    }
    connection_.Disconnect();
}

}  // namespace kabinvox::app

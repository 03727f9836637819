#include "app/PanelApp.h"

#include <QMetaObject>
#include <chrono>
#include <variant>
#include <vector>

#include "app/WindowPlace.h"
#include "protocol/Protocol.h"
#include "serial/PortError.h"

namespace kabinvox::app {

namespace {
const QString kOpenFailed = QString::fromUtf8(
    serial::kOpenFailedText.data(), static_cast<qsizetype>(serial::kOpenFailedText.size()));
const QString kSaveFailed = QStringLiteral("Не удалось сохранить настройки в файл ");

// A slice of the hand-over is applied in one go; slices go on until the turn's budget is spent.
constexpr std::size_t kSliceResults = 256;
constexpr auto kApplyBudget = std::chrono::milliseconds(4);
}  // namespace

QString OpenFailureDetail(int systemError) {
    if (const auto text = serial::PortFailureText(serial::ClassifyPortError(systemError)))
        return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
    return QString::fromLocal8Bit(serial::SystemErrorText(systemError));
}

PanelApp::PanelApp(SettingsFiles settingsFiles, ui::MessageBoxes& messages)
    : settingsFiles_(std::move(settingsFiles)),
      messages_(messages),
      settings_(LoadSettings(settingsFiles_.read)),
      fmScale_(std::make_unique<ui::TfmScale>(port_, messages_, settings_.commandKey)) {
    ui::TfmScale& w = *fmScale_;
    connect(&w, &ui::TfmScale::ConnectRequested, this, &PanelApp::btpOnClick);
    connect(&w, &ui::TfmScale::DisconnectRequested, this, &PanelApp::btpOffClick);
    connect(&w, &ui::TfmScale::TransmissionFailed, this, &PanelApp::btpOffClick);
    applyLater_.setSingleShot(true);
    applyLater_.setInterval(0);
    connect(&applyLater_, &QTimer::timeout, this, &PanelApp::ApplyReceived);
}

PanelApp::~PanelApp() {
    if (receiver_) receiver_->Stop();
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
    if (!PortName_.empty()) w.ShowPortName(PortName_);
    btpOnClick();
}

void PanelApp::btpOnClick() {
    ui::TfmScale& w = *fmScale_;
    PortName_ = w.ChosenPortName();
    BaudRate_ = std::to_string(serial::kBaudRate);
    if (!port_.OpenPort(PortName_, serial::kBaudRate)) {
        messages_.Show(kOpenFailed + QString::fromStdString(PortName_),
                       OpenFailureDetail(port_.LastError()));
        return;
    }
    receiver_ = std::make_unique<serial::TUSART>(port_, [this] {
        QMetaObject::invokeMethod(this, &PanelApp::ApplyReceived, Qt::QueuedConnection);
    });
    receiver_->Cache().LastMode = protocol::kNoModeYet;
    w.ShowConnected();
}

void PanelApp::btpOffClick() {
    ui::TfmScale& w = *fmScale_;
    w.StopPolling();
    if (receiver_) {
        receiver_->Stop();
        while (ApplySlice()) {
        }
        receiver_.reset();
    }
    port_.Close();
    w.ShowDisconnected();
}

void PanelApp::FormDestroy() {
    ui::TfmScale& w = *fmScale_;
    Settings current = settings_;
    current.left = w.x();
    current.top = w.y();
    current.portName = PortName_;
    current.baudRate = BaudRate_;
    if (!SaveSettings(settingsFiles_, current))
        messages_.Show(kSaveFailed + QString::fromStdString(settingsFiles_.write));
    if (receiver_) btpOffClick();
}

void PanelApp::ApplyReceived() {
    if (!receiver_) return;
    const auto start = std::chrono::steady_clock::now();
    while (ApplySlice()) {
        if (std::chrono::steady_clock::now() - start >= kApplyBudget) {
            // The rest on a later turn, after the input, the signal notifier and the timers due:
            // a timer and not a posted event, since the event loop serves further timers only
            // once no posted event waits.
            applyLater_.start();
            return;
        }
    }
}

bool PanelApp::ApplySlice() {
    std::vector<serial::ReceiveResult> slice = receiver_->TakeResults(kSliceResults);
    if (slice.empty()) return false;
    ui::TfmScale& w = *fmScale_;
    // The diagnostics touch only the panes and the status text, which no response touches, so
    // applying them after the slice's responses shows the same.
    for (const serial::ReceiveResult& result : slice) {
        if (const auto* line = std::get_if<protocol::ResponseLine>(&result))
            receiver_->InterpretResponse(*line, w.Levels(), w);
    }
    w.ApplyDiagnostics(slice);
    return true;
}

}  // namespace kabinvox::app

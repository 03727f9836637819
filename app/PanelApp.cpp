#include "app/PanelApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <cassert>
#include <chrono>
#include <iostream>
#include <utility>
#include <variant>
#include <vector>

#include "app/Unattended.h"
#include "app/WindowPlace.h"
#include "protocol/Protocol.h"
#include "protocol/Sequences.h"
#include "serial/PortError.h"
#include "ui/ShownText.h"

namespace kabinvox::app {

namespace {

constexpr const char* kPortErrorContext = "PortError";

// The window's translation, installed for the panel's life. Russian is the source: its file gives
// only the plural forms.
std::unique_ptr<QTranslator> InstallTranslation(unit::Language language) {
    auto translator = std::make_unique<QTranslator>();
    [[maybe_unused]] const bool loaded = translator->load(
        language == unit::Language::English ? QStringLiteral(":/i18n/kabinvox_en.qm")
                                            : QStringLiteral(":/i18n/kabinvox_ru.qm"));
    assert(loaded && "the translation is built into the program");
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

// A file's name as the operator writes it.
QString ShownPath(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QFileInfo(path).filePath());
}

// A slice of the hand-over is applied in one go; slices go on until the turn's budget is spent.
constexpr std::size_t kSliceResults = 256;
constexpr auto kApplyBudget = std::chrono::milliseconds(4);
}  // namespace

QString OpenFailureDetail(const serial::OpenFailure& failure) {
    if (const auto text = serial::PortFailureText(failure.kind))
        return ui::ShownText(kPortErrorContext, *text);
    return QString::fromUtf8(failure.systemText);
}

PanelApp::PanelApp(unit::SettingsFiles settingsFiles, ui::MessageBoxes& messages,
                   std::optional<unit::Language> language, unit::Language fallback)
    : settingsFiles_(std::move(settingsFiles)),
      messages_(messages),
      settings_(unit::LoadSettings(settingsFiles_.read)),
      translator_(InstallTranslation(language.value_or(settings_.language.value_or(fallback)))),
      port_(serial::MakePort(settings_.portName)),
      fmScale_(std::make_unique<ui::TfmScale>(session_, messages_)),
      session_(
          *fmScale_,
          [this](std::span<const std::uint8_t> line) {
              return port_->WritePort(line.data(), line.size());
          },
          settings_.commandKey),
      profiles_(session_, fmScale_->Profiles(), settings_.commandKey,
                [this] { return PortName_; }) {
    ui::TfmScale& w = *fmScale_;
    session_.OnSent([&w](const std::string& line, bool) { w.Debug().ShowSentLine(line); });
    session_.OnSent([this](const std::string& line, bool taken) { RecordSent(line, taken); });
    session_.OnSent([this](const std::string& line, bool taken) {
        if (taken) health_.Sent(line);
    });
    Timer1_.setInterval(protocol::kPollInterval);
    connect(&Timer1_, &QTimer::timeout, this, &PanelApp::Timer1Timer);
    connect(&w, &ui::TfmScale::ConnectRequested, this, &PanelApp::btpOnClick);
    connect(&w, &ui::TfmScale::DisconnectRequested, this, &PanelApp::btpOffClick);
    connect(&w, &ui::TfmScale::PortChosen, this, &PanelApp::StopReconnecting);
    connect(
        &w.Debug(), &ui::DebugView::RecordingRequested, this,
        [this](const std::filesystem::path& path) { StartRecording(path, RecordingAsk::Menu); });
    connect(&w.Debug(), &ui::DebugView::RecordingStopRequested, this, &PanelApp::StopRecording);
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &PanelApp::TryReconnect);
    trialTimer_.setSingleShot(true);
    trialTimer_.setInterval(kTrialAnswerTime);
    connect(&trialTimer_, &QTimer::timeout, this, &PanelApp::TrialUnanswered);
    healthTimer_.setSingleShot(true);
    connect(&healthTimer_, &QTimer::timeout, this, &PanelApp::ShowLinkHealth);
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
    formCreated_ = true;
    if (!recordingNote_.isEmpty())
        w.Debug().ShowRecordingProblem(std::exchange(recordingNote_, {}));
}

void PanelApp::btpOnClick() {
    StopReconnecting();
    PortName_ = fmScale_->ChosenPortName();
    BaudRate_ = std::to_string(serial::kBaudRate);
    if (!OpenLink())
        messages_.Show(ui::ShownText(kPortErrorContext, serial::kOpenFailedText) +
                           QString::fromStdString(PortName_),
                       OpenFailureDetail(port_->Failure()));
}

bool PanelApp::OpenPort() {
    // Only a closed connection opens: no receive thread reads the port that is replaced.
    assert(!receiver_);
    port_ = serial::MakePort(PortName_);
    return port_->OpenPort(PortName_, serial::kBaudRate);
}

bool PanelApp::OpenLink() {
    if (!OpenPort()) return false;
    StartReceiving();
    health_.Connected(openedAt_);
    fmScale_->ShowConnected();
    session_.Connected();
    Timer1_.start();
    ShowLinkHealth();
    return true;
}

void PanelApp::StartReceiving() {
    openedAt_ = Clock::now();
    if (recorder_) recorder_->Opened(PortName_, openedAt_, openedAt_);
    // The wake-up only starts the apply timer: were it to apply, a flood that the drain just keeps
    // up with would leave a wake-up posted after every apply, and the poll timer would wait.
    receiver_ = std::make_unique<serial::TUSART>(*port_, [this] {
        QMetaObject::invokeMethod(
            this, [this] { applyLater_.start(); }, Qt::QueuedConnection);
    });
}

void PanelApp::StopReceiving() {
    if (!receiver_) return;
    receiver_->Stop();
    while (ApplySlice()) {
    }
    receiver_.reset();
}

void PanelApp::btpOffClick() {
    StopReconnecting();
    EndLink();
}

void PanelApp::Timer1Timer() {
    if (!session_.Tick()) PortLost();
}

void PanelApp::CloseLink() {
    session_.StopPolling();
    Timer1_.stop();
    StopReceiving();
    port_->Close();
    session_.Disconnected();
    fmScale_->ShowDisconnected();
}

void PanelApp::EndLink() {
    CloseLink();
    health_.Ended();
    ShowLinkHealth();
}

void PanelApp::PortLost() {
    CloseLink();
    WaitToTryAgain();
}

void PanelApp::WaitToTryAgain() {
    const Clock::time_point now = Clock::now();
    reconnectTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(health_.Lost(now) - now));
    ShowLinkHealth();
}

void PanelApp::TryReconnect() {
    if (!OpenPort()) {
        WaitToTryAgain();
        return;
    }
    StartReceiving();
    health_.Trying(openedAt_);
    // Whatever took the port's name meanwhile gets this one line and nothing else; the status
    // bar keeps showing the connection as absent.
    if (!session_.SendTrialQuery()) {
        EndTrial();
        WaitToTryAgain();
        return;
    }
    trialTimer_.start();
    ShowLinkHealth();
}

void PanelApp::PassTrial() {
    trialTimer_.stop();
    fmScale_->ShowConnected();
    session_.Connected(true);
    Timer1_.start();
    ShowLinkHealth();
}

void PanelApp::EndTrial() {
    trialTimer_.stop();
    StopReceiving();
    port_->Close();
}

void PanelApp::TrialUnanswered() {
    EndTrial();
    WaitToTryAgain();
}

void PanelApp::StopReconnecting() {
    if (!Reconnecting()) return;
    reconnectTimer_.stop();
    if (trialTimer_.isActive()) EndTrial();
    health_.Ended();
    ShowLinkHealth();
}

void PanelApp::ShowLinkHealth() {
    const Clock::time_point now = Clock::now();
    fmScale_->ShowLinkHealth(health_.At(now));
    healthTimer_.stop();
    if (const auto next = health_.NextChange(now))
        healthTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(*next - now));
}

QString PanelApp::RecordingProblemText(const RecordingEnd& end) const {
    switch (end.problem) {
        case RecordingProblem::SystemError:
            return QString::fromUtf8(serial::SystemErrorText(end.systemError));
        case RecordingProblem::NotAFile:
            return tr("это не обычный файл и не псевдотерминал");
        case RecordingProblem::NotARecording:
            return tr("файл уже есть, и это не запись обмена; он оставлен как есть");
        case RecordingProblem::SettingsFile:
            return tr("это файл настроек панели");
        case RecordingProblem::PanelPort:
            return tr("это порт, на котором панель говорит с блоком");
        case RecordingProblem::SizeLimit:
            return tr("запись достигла предела в %1 МБ").arg(kRecordingLimit / (1024 * 1024));
    }
    return {};
}

void PanelApp::StartRecording(const std::filesystem::path& path, RecordingAsk ask) {
    recorder_.reset();
    const QString shownPath = ShownPath(path);
    // Before the start-up the port is the one it will open.
    auto started = TrafficRecorder::Start(
        path,
        {{settingsFiles_.read, settingsFiles_.write},
         formCreated_ ? PortName_ : settings_.portName},
        [this, shownPath](const RecordingEnd& end) {
            fmScale_->Debug().ShowRecordingProblem(
                tr("Запись обмена остановлена: %1: %2").arg(shownPath, RecordingProblemText(end)));
            fmScale_->Debug().ShowRecording(false);
        });
    if (const auto* refused = std::get_if<RecordingEnd>(&started)) {
        fmScale_->Debug().ShowRecording(false);
        const QString text =
            tr("Запись обмена не начата: %1: %2").arg(shownPath, RecordingProblemText(*refused));
        if (ask == RecordingAsk::Menu) {
            messages_.Show(text);
            return;
        }
        std::cerr << "kabinvox: " << text.toLocal8Bit().constData() << '\n';
        if (formCreated_)
            fmScale_->Debug().ShowRecordingProblem(text);
        else
            recordingNote_ = text;
        return;
    }
    recorder_ = std::move(std::get<std::unique_ptr<TrafficRecorder>>(started));
    fmScale_->Debug().ShowRecording(true);
    if (receiver_) recorder_->Opened(PortName_, openedAt_, Clock::now());
}

void PanelApp::StopRecording() {
    recorder_.reset();
    fmScale_->Debug().ShowRecording(false);
}

void PanelApp::RecordSent(const std::string& line, bool taken) {
    if (recorder_)
        recorder_->Record(taken ? protocol::Traffic::Sent : protocol::Traffic::Refused, line,
                          Clock::now());
}

void PanelApp::FormDestroy(Ending ending) {
    StopReconnecting();
    ui::TfmScale& w = *fmScale_;
    unit::Settings current = settings_;
    current.left = w.x();
    current.top = w.y();
    current.portName = PortName_;
    current.baudRate = BaudRate_;
    if (!unit::SaveSettings(settingsFiles_, current)) {
        const QString text =
            tr("Не удалось сохранить настройки в файл %1").arg(ShownPath(settingsFiles_.write));
        if (ending == Ending::Unattended)
            TellUnattended(text);
        else
            messages_.Show(text);
    }
    if (receiver_) EndLink();
}

void PanelApp::ApplyReceived() {
    if (!receiver_) return;
    const auto start = Clock::now();
    while (ApplySlice()) {
        if (Clock::now() - start >= kApplyBudget) {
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
    if (recorder_) {
        for (const serial::ReceiveResult& result : slice) {
            if (const auto* batch = std::get_if<serial::BatchReport>(&result))
                recorder_->Record(protocol::Traffic::Received, batch->text, Clock::now());
            else if (const auto* skipped = std::get_if<serial::SkippedReports>(&result))
                recorder_->ReadsDropped(skipped->batches);
        }
    }
    const Clock::time_point now = Clock::now();
    if (health_.OnTrial()) {
        // Nothing reaches the window before the answer that ends the trial.
        const auto answer = std::ranges::find_if(slice, [&](const serial::ReceiveResult& result) {
            const auto* line = std::get_if<protocol::ResponseLine>(&result);
            return line != nullptr && health_.Took(*line, now);
        });
        if (answer == slice.end()) return true;
        PassTrial();
        slice.erase(slice.begin(), answer + 1);
    }
    bool answered = false;
    for (const serial::ReceiveResult& result : slice) {
        if (const auto* line = std::get_if<protocol::ResponseLine>(&result))
            answered = health_.Took(*line, now) || answered;
    }
    session_.Apply(slice);
    if (answered) ShowLinkHealth();
    return true;
}

}  // namespace kabinvox::app

// The panel on a unit behind Debian's ser2net, raw and with RFC 2217: it connects, polls and
// says where; it comes back by itself after the server restarts; the box's list keeps the
// network ports used; an open that fails says why in the window's language.

#include <QComboBox>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "serial/NetPort.h"
#include "tests/support/PanelFixture.h"
#include "tests/support/Ser2net.h"
#include "tests/support/StillUnit.h"
#include "tests/support/TcpFarEnd.h"
#include "tests/support/WireLines.h"
#include "tools/sim/Server.h"

namespace kabinvox::testing {
namespace {

const QString kAnswering = QStringLiteral("Блок отвечает");

std::string Wire(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\r';
    return text;
}

struct Kind {
    const char* name;
    std::string (Ser2net::*port)() const;
};

class NetworkPanelTest : public PanelFixture, public ::testing::WithParamInterface<Kind> {
  protected:
    void SetUp() override {
        sim::ServerOptions options = StillUnit();
        options.keepLines = true;
        unit_.emplace(pty.FarEnd(), options);
        unit_->Start();
        server_.emplace(pty.SlavePath());
        port_ = (*server_.*GetParam().port)();
    }
    QString PanelText() { return window().StatusBar1->PanelText(); }
    std::string Received() { return Wire(unit_->ReceivedLines()); }

    std::optional<sim::Server> unit_;
    std::optional<Ser2net> server_;
    std::string port_;
};

TEST_P(NetworkPanelTest, ConnectsPollsAndSaysWhere) {
    const std::string settings = "[Connection]\nPortName=" + port_ + "\n";
    Start(&settings);
    ASSERT_TRUE(WaitFor([&] { return PanelText() == kAnswering; })) << PanelText().toStdString();
    EXPECT_EQ(window().StatusBar1->SimpleText(),
              ui::kTextConnected + ": " + QString::fromStdString(port_));
    const std::string connectAndFirstPoll =
        Wire(Join({{kConnectQuery}, kPollReads, kRefreshReads}));
    EXPECT_TRUE(WaitFor([&] { return Received().starts_with(connectAndFirstPoll); })) << Received();
    EXPECT_TRUE(messages.texts.empty());
}

TEST_P(NetworkPanelTest, ComesBackByItselfAfterTheServerRestarts) {
    const std::string settings = "[Connection]\nPortName=" + port_ + "\n";
    Start(&settings);
    ASSERT_TRUE(WaitFor([&] { return PanelText() == kAnswering; })) << PanelText().toStdString();
    server_->Stop();
    ASSERT_TRUE(WaitFor([&] { return panel->Reconnecting(); })) << PanelText().toStdString();
    EXPECT_TRUE(messages.texts.empty()) << "a lost port is no box";
    server_->Start();
    // The back-off's tries come at 1, 2 and 4 s at the most by then.
    ASSERT_TRUE(WaitFor([&] { return PanelText() == kAnswering && !panel->Reconnecting(); }, 20000))
        << PanelText().toStdString();
    EXPECT_TRUE(messages.texts.empty());
    const std::size_t before = unit_->ReceivedLines().size();
    EXPECT_TRUE(WaitFor([&] { return unit_->ReceivedLines().size() > before; })) << "polling";
}

TEST_P(NetworkPanelTest, TheListKeepsTheNetworkPortsUsedInTheSettingsFile) {
    const std::string older = "tcp://bench-1.workshop:4001";
    const std::string settings =
        "[Connection]\nPortName=" + port_ + "\nNetworkPorts=" + older + "\n";
    Start(&settings);
    ASSERT_TRUE(WaitFor([&] { return PanelText() == kAnswering; }));
    QComboBox& box = *window().cbPortName;
    EXPECT_GE(box.findText(QString::fromStdString(port_)), 0);
    EXPECT_GE(box.findText(QString::fromStdString(older)), 0);
    panel->FormDestroy();
    panel.reset();
    const std::string text = ReadFile(SettingsPath());
    EXPECT_NE(text.find("PortName=" + port_ + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("NetworkPorts=" + port_ + " " + older + "\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Ser2net, NetworkPanelTest,
                         ::testing::Values(Kind{"Tcp", &Ser2net::TcpName},
                                           Kind{"Rfc2217", &Ser2net::Rfc2217Name}),
                         [](const auto& entry) { return std::string(entry.param.name); });

class NetworkOpenTest : public PanelFixture {};

TEST_F(NetworkOpenTest, AFailedOpenSaysWhyInTheWindowsLanguage) {
    std::uint16_t closed = 0;
    {
        const TcpFarEnd gone;
        closed = gone.Port();
    }
    const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(closed);
    struct Case {
        std::optional<unit::Language> language;
        std::string port;
        QString text;
        QString detail;
    };
    const Case cases[] = {
        {std::nullopt, refused, QStringLiteral("Ошибка открытия порта "),
         QStringLiteral("Узел отказал в соединении: на этом порту нет сервера.")},
        {unit::Language::English, refused, QStringLiteral("Cannot open port "),
         QStringLiteral("The host refused the connection: no server on that port.")},
        {std::nullopt, "tcp://no-such-bench.invalid:4001", QStringLiteral("Ошибка открытия порта "),
         QStringLiteral("Нет такого узла в сети.")},
        {unit::Language::English, "tcp://bench-3", QStringLiteral("Cannot open port "),
         QStringLiteral("A network port is written tcp://HOST:PORT or rfc2217://HOST:PORT.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        messages.texts.clear();
        messages.details.clear();
        const std::string settings = "[Connection]\nPortName=" + c.port + "\n";
        Start(&settings, c.language);
        // The open goes on beside the window; its outcome comes on a later turn.
        ASSERT_TRUE(WaitFor([&] { return !messages.texts.empty(); }));
        ASSERT_EQ(messages.texts.size(), 1U);
        EXPECT_EQ(messages.texts[0], c.text + QString::fromStdString(c.port));
        EXPECT_EQ(messages.details[0], c.detail);
        EXPECT_FALSE(panel->ReceiverRunning());
        panel->FormDestroy();
        panel.reset();
    }
}

// A server that takes the connection and never agrees the line's settings held the window for
// the 3 s of the agreement, the start-up's open among them: the open goes on beside the window,
// which says it connects and offers the disconnect in the connect button's place, where it said
// nothing and a second click on the connect button started the open over. The operator's
// disconnect ends the wait at once, with no box; the agreement's time running out ends it with
// the box.
TEST_F(NetworkOpenTest, AnOpenThatWaitsOnItsServerLeavesTheWindowToTheOperatorAndSaysSo) {
    struct Case {
        const char* name;
        std::optional<unit::Language> language;
        bool disconnect;
        QString opening;
        QString after;
    };
    const Case cases[] = {
        {"the operator's disconnect", std::nullopt, true, QStringLiteral("Подключение к %1…"),
         QStringLiteral("Нет соединения — %1")},
        {"the agreement's time runs out", unit::Language::English, false,
         QStringLiteral("Connecting to %1…"), QStringLiteral("Not connected — %1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.texts.clear();
        TcpFarEnd silent;
        const QString port = "rfc2217://127.0.0.1:" + QString::number(silent.Port());
        const std::string settings = "[Connection]\nPortName=" + port.toStdString() + "\n";
        Start(&settings, c.language);
        ASSERT_TRUE(silent.Accept());
        ui::TfmScale& w = window();
        EXPECT_EQ(panel->Link().Phase(), serial::ConnectionPhase::Opening);
        EXPECT_EQ(w.StatusBar1->PanelText(), c.opening.arg(port));
        EXPECT_FALSE(w.btpOn->isVisibleTo(&w)) << "a second click starts the open over";
        EXPECT_TRUE(w.btpOff->isVisibleTo(&w));
        EXPECT_FALSE(w.cbPortName->isEnabled());
        if (c.disconnect) {
            panel->btpOffClick();
            EXPECT_EQ(panel->Link().Phase(), serial::ConnectionPhase::Closed);
            EXPECT_TRUE(messages.texts.empty());
        } else {
            ASSERT_TRUE(WaitFor([&] { return !messages.texts.empty(); },
                                2 * static_cast<int>(serial::NetPort::kAgreeTime.count())));
            EXPECT_EQ(panel->Link().Phase(), serial::ConnectionPhase::Closed);
        }
        EXPECT_FALSE(panel->ReceiverRunning());
        EXPECT_EQ(w.StatusBar1->PanelText(), c.after.arg(port));
        EXPECT_TRUE(w.btpOn->isVisibleTo(&w));
        EXPECT_FALSE(w.btpOff->isVisibleTo(&w));
        EXPECT_TRUE(w.cbPortName->isEnabled());
        panel->FormDestroy();
        panel.reset();
    }
}

// The opens of a port on the network after the first wait until the test names where they go,
// as a host that does not answer yet holds them.
struct HeldOpens {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t opens = 0;
    bool held = false;
    std::optional<std::string> goTo;

    void Release(const std::string& name) {
        const std::lock_guard lock(mutex);
        goTo = name;
        changed.notify_all();
    }
    bool Held() {
        const std::lock_guard lock(mutex);
        return held;
    }
};

class HeldPort : public serial::Port {
  public:
    explicit HeldPort(std::shared_ptr<HeldOpens> opens) : opens_(std::move(opens)) {}
    bool OpenPort(const std::string& name, int rate) override {
        std::string where = name;
        {
            std::unique_lock lock(opens_->mutex);
            if (++opens_->opens > 1) {
                opens_->held = true;
                opens_->changed.wait(lock, [&] { return opens_->goTo.has_value(); });
                where = *opens_->goTo;
            }
        }
        return port_.OpenPort(where, rate);
    }
    bool WritePort(const std::uint8_t* data, std::size_t count) override {
        return port_.WritePort(data, count);
    }
    serial::InputState WaitInput(std::chrono::milliseconds timeout) const override {
        return port_.WaitInput(timeout);
    }
    serial::InputState WaitInput(const serial::WakeUp& wake,
                                 std::optional<std::chrono::milliseconds> timeout) const override {
        return port_.WaitInput(wake, timeout);
    }
    long ReadAvailable(std::uint8_t* buffer, std::size_t capacity) const override {
        return port_.ReadAvailable(buffer, capacity);
    }
    void CancelReads() const override { port_.CancelReads(); }
    void Close() override { port_.Close(); }
    bool IsOpen() const override { return port_.IsOpen(); }
    int LastError() const override { return port_.LastError(); }
    serial::OpenFailure Failure() const override { return port_.Failure(); }

  private:
    std::shared_ptr<HeldOpens> opens_;
    serial::NetPort port_;
};

// A reconnect's try at a port on the network whose host does not answer showed the wait before
// it at 0 s for the seconds its open took: the panel says it connects, then what the try came
// to.
TEST_F(NetworkOpenTest, AReconnectTryWhoseOpenWaitsSaysItConnectsWhereTheWaitStoodAt0s) {
    for (const bool opens : {false, true}) {
        SCOPED_TRACE(opens ? "the try opens" : "the try fails");
        const auto held = std::make_shared<HeldOpens>();
        connection.makePort = [held](std::string_view) { return std::make_unique<HeldPort>(held); };
        TcpFarEnd first;
        const std::string settings =
            "[Connection]\nPortName=tcp://127.0.0.1:" + std::to_string(first.Port()) + "\n";
        Start(&settings);
        ASSERT_TRUE(
            WaitFor([&] { return panel->Link().Phase() == serial::ConnectionPhase::Open; }));
        first.HangUp();
        ASSERT_TRUE(WaitFor([&] { return held->Held(); }));
        EXPECT_EQ(panel->Link().Phase(), serial::ConnectionPhase::Lost);
        EXPECT_EQ(window().StatusBar1->PanelText(), QStringLiteral("Порт потерян — подключение…"));
        std::optional<TcpFarEnd> next;
        std::uint16_t to = 0;
        if (opens) {
            to = next.emplace().Port();
        } else {
            const TcpFarEnd gone;
            to = gone.Port();
        }
        held->Release("tcp://127.0.0.1:" + std::to_string(to));
        // A failed try waits again, twice as long, and counts that down.
        const QString after = opens ? QStringLiteral("Порт потерян — проверка")
                                    : QStringLiteral("Порт потерян — ожидание (");
        EXPECT_TRUE(WaitFor([&] { return window().StatusBar1->PanelText().startsWith(after); }))
            << window().StatusBar1->PanelText().toStdString();
        EXPECT_TRUE(messages.texts.empty()) << "a try is no box";
        panel->FormDestroy();
        panel.reset();
    }
}

}  // namespace
}  // namespace kabinvox::testing

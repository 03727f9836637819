// The receive thread against pseudo-terminals: the test plays the unit at the master end.

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "protocol/ResponseText.h"
#include "serial/ComPortUnit.h"
#include "serial/usart_RX.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Tasks.h"

namespace kabinvox::serial {
namespace {

using namespace std::chrono_literals;
using protocol::ResponseLine;
using protocol::ResponsePrefix;
using testing::PtyPair;
using Results = std::vector<ReceiveResult>;
using Clock = std::chrono::steady_clock;

// count answers cycling through the nine prefixes, each with its own address.
std::vector<ResponseLine> Lines(int count) {
    std::vector<ResponseLine> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back({static_cast<ResponsePrefix>(i % 9), static_cast<std::uint16_t>(i),
                         static_cast<std::uint16_t>(0xFFFF - i)});
    }
    return lines;
}

std::string StreamOf(const std::vector<ResponseLine>& lines) {
    std::string stream;
    for (const ResponseLine& line : lines) stream += protocol::ResponseWire(line);
    return stream;
}

template <typename T>
std::vector<T> Only(const Results& results) {
    std::vector<T> picked;
    for (const ReceiveResult& r : results) {
        if (const T* p = std::get_if<T>(&r)) picked.push_back(*p);
    }
    return picked;
}

std::string BatchText(const Results& results) {
    std::string text;
    for (const BatchReport& b : Only<BatchReport>(results)) text += b.text;
    return text;
}

std::size_t CountEntries(const char* directory) {
    const std::filesystem::directory_iterator entries(directory);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

std::chrono::microseconds ProcessCpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

bool FallsAsleep(long tid) {
    const auto deadline = Clock::now() + 10s;
    while (!testing::Sleeping(tid)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class ReceiveThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(port_.OpenPort(pty_.SlavePath(), kBaudRate)); }

    std::function<void()> WakeCounter() {
        return [this] {
            const long caller = gettid();
            {
                const std::lock_guard lock(mutex_);
                ++wakes_;
                caller_ = caller;
            }
            woken_.notify_all();
        };
    }

    int Wakes() {
        const std::lock_guard lock(mutex_);
        return wakes_;
    }

    // Writes the line and waits until the receive thread has handed it over, without taking it,
    // and has gone back to sleep; the thread's task id, 0 when that did not happen.
    long HandOverAndSleep(const ResponseLine& line) {
        const int seen = Wakes();
        pty_.Write(protocol::ResponseWire(line));
        std::unique_lock lock(mutex_);
        if (!woken_.wait_for(lock, 10s, [&] { return wakes_ != seen; })) return 0;
        const long thread = caller_;
        lock.unlock();
        // Asleep again, the thread has read all there was: a readable port ends its wait.
        return FallsAsleep(thread) ? thread : 0;
    }

    // Takes results as their wake-ups come until done(all taken) holds or the time is up.
    bool CollectUntil(TUSART& rx, Results& taken, const std::function<bool(const Results&)>& done,
                      std::chrono::milliseconds limit = 10s) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const int seen = Wakes();
            Results more = rx.TakeResults();
            taken.insert(taken.end(), more.begin(), more.end());
            if (done(taken)) return true;
            std::unique_lock lock(mutex_);
            if (!woken_.wait_until(lock, deadline, [&] { return wakes_ != seen; })) return false;
        }
    }

    // Reads the port ourselves until it has given count bytes or the time is up.
    std::string ReadFromPort(std::size_t count) {
        std::string text;
        const auto deadline = Clock::now() + 10s;
        while (text.size() < count && Clock::now() < deadline) {
            if (port_.WaitInput(100ms) != InputState::Readable) continue;
            std::uint8_t buffer[256];
            const long got = port_.ReadAvailable(buffer, sizeof buffer);
            if (got < 0) break;
            text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
        }
        return text;
    }

    PtyPair pty_;
    ComPort port_;
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
    long caller_ = 0;  // the thread of the latest wake-up call
};

auto BatchBytesReach(std::size_t size) {
    return [size](const Results& r) { return BatchText(r).size() >= size; };
}

TEST_F(ReceiveThreadTest, ResponsesArriveInOrderAcrossManyWrites) {
    const std::vector<ResponseLine> lines = Lines(600);
    const std::string stream = StreamOf(lines);
    TUSART rx(port_, WakeCounter());
    // Writes of 1 to 37 bytes, so that lines and prefixes break at every kind of place.
    for (std::size_t at = 0, step = 1; at < stream.size(); at += step, step = step % 37 + 1) {
        pty_.Write(std::string_view(stream).substr(at, step));
    }
    Results taken;
    ASSERT_TRUE(CollectUntil(rx, taken, BatchBytesReach(stream.size())));
    rx.Stop();

    EXPECT_EQ(Only<ResponseLine>(taken), lines);
    EXPECT_TRUE(Only<MalformedLine>(taken).empty());
    EXPECT_TRUE(BatchText(taken) == stream) << BatchText(taken).size() << " of " << stream.size();
    for (const BatchReport& b : Only<BatchReport>(taken)) EXPECT_LE(b.text.size(), kMaxBatch);
    EXPECT_GE(Wakes(), 1);
}

// Broken lines in many small writes: every byte is handed over, in order, the last of them with
// nothing after it, but with one wake-up in each kReportsWait at the most, not one a read.
TEST_F(ReceiveThreadTest, ReportsAloneWakeTheUiThreadOnceInAWhileAndAllOfThemArrive) {
    constexpr int kWrites = 60;
    TUSART rx(port_, WakeCounter());
    const auto start = Clock::now();
    std::string stream;
    std::thread writer([&] {
        for (int i = 0; i < kWrites; ++i) {
            const std::string broken = "rs>X" + std::to_string(i) + "\r";
            pty_.Write(broken);
            std::this_thread::sleep_for(2ms);  // the pace of the line, not a wait for a result
        }
    });
    for (int i = 0; i < kWrites; ++i) stream += "rs>X" + std::to_string(i) + "\r";
    Results taken;
    const bool all = CollectUntil(rx, taken, BatchBytesReach(stream.size()));
    const auto elapsed = Clock::now() - start;
    writer.join();
    ASSERT_TRUE(all);
    rx.Stop();
    EXPECT_EQ(BatchText(taken), stream);
    EXPECT_EQ(Only<MalformedLine>(taken).size(), static_cast<std::size_t>(kWrites));
    EXPECT_LE(Wakes(), elapsed / TUSART::kReportsWait + 1);
}

// Whatever the thread had read is in the queue after Stop, and it reads nothing afterwards:
// its batches and what is still waiting at the port make up the whole stream.
TEST_F(ReceiveThreadTest, StopMidStreamKeepsEveryHandedOverResult) {
    const std::vector<ResponseLine> lines = Lines(1400);
    const std::string stream = StreamOf(lines);
    const std::size_t half = stream.size() / 2 + 7;
    TUSART rx(port_, WakeCounter());
    pty_.Write(std::string_view(stream).substr(0, half));
    Results taken;
    ASSERT_TRUE(CollectUntil(rx, taken, [](const Results& r) { return !r.empty(); }));
    rx.Stop();
    const int wakesAtStop = Wakes();
    Results rest = rx.TakeResults();
    taken.insert(taken.end(), rest.begin(), rest.end());

    const std::string consumed = BatchText(taken);
    ASSERT_LE(consumed.size(), half);
    std::string unread = ReadFromPort(half - consumed.size());
    pty_.Write(std::string_view(stream).substr(half));
    unread += ReadFromPort(stream.size() - half);
    // Compared as a whole, printed as sizes: the texts run to kilobytes.
    EXPECT_TRUE(consumed + unread == stream) << consumed.size() << " read by the thread, "
                                             << unread.size() << " left, of " << stream.size();
    EXPECT_TRUE(rx.TakeResults().empty());
    EXPECT_EQ(Wakes(), wakesAtStop);

    // Framing the same batches afresh gives exactly what was handed over, in order.
    ResponseFramer replay;
    Results expected;
    for (const BatchReport& b : Only<BatchReport>(taken)) {
        replay.FeedBatch({reinterpret_cast<const std::uint8_t*>(b.text.data()), b.text.size()},
                         expected);
    }
    EXPECT_EQ(taken, expected);
    const std::vector<ResponseLine> got = Only<ResponseLine>(taken);
    ASSERT_LE(got.size(), lines.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), lines.begin()));
}

// A closed far end polls as ready at once, forever; the thread must back off rather than
// spin on it. A spinning thread would take about all of one core over the window.
TEST_F(ReceiveThreadTest, HangUpNeitherSpinsNorHoldsUpStop) {
    const ResponseLine line{ResponsePrefix::Rs, 0x0000, 0x0003};
    TUSART rx(port_, WakeCounter());
    pty_.Write(protocol::ResponseWire(line));
    Results taken;
    ASSERT_TRUE(CollectUntil(rx, taken, [](const Results& r) { return r.size() >= 2; }));
    EXPECT_EQ(Only<ResponseLine>(taken), std::vector{line});

    pty_.CloseMaster();
    const auto cpuBefore = ProcessCpuTime();
    const auto wallBefore = Clock::now();
    std::this_thread::sleep_for(1s);  // the measuring window, not a wait for a result
    const auto cpu = ProcessCpuTime() - cpuBefore;
    const auto wall = Clock::now() - wallBefore;
    EXPECT_LT(cpu, wall / 2);

    rx.Stop();
    EXPECT_TRUE(rx.TakeResults().empty());
}

// Waiting for input in slices, a stop waited for the current slice to end: 10 ms on average.
TEST_F(ReceiveThreadTest, StopOnAQuietLineDoesNotWaitOutAPollSlice) {
    constexpr int kStops = 20;
    auto stopping = Clock::duration::zero();
    for (int i = 0; i < kStops; ++i) {
        SCOPED_TRACE("stop " + std::to_string(i));
        TUSART rx(port_, WakeCounter());
        // One answer, so that the thread names itself; then the line stays quiet.
        const ResponseLine line{ResponsePrefix::Rs, 0x000F, static_cast<std::uint16_t>(i)};
        ASSERT_NE(HandOverAndSleep(line), 0);
        const auto start = Clock::now();
        rx.Stop();
        stopping += Clock::now() - start;
        EXPECT_EQ(Only<ResponseLine>(rx.TakeResults()), std::vector{line});
    }
    // Generous, for a loaded machine: a quarter of the old slice.
    EXPECT_LT(stopping / kStops, 5ms);
}

// A hung-up port reports the hang-up again at once on every wait. Backing off between waits
// still woke the thread ten times a second; spinning on it would take a whole core.
TEST_F(ReceiveThreadTest, AfterAHangUpTheThreadSleepsUntilStopAndKeepsWhatItHandedOver) {
    const ResponseLine line{ResponsePrefix::Rs, 0x0000, 0x0003};
    TUSART rx(port_, WakeCounter());
    const long thread = HandOverAndSleep(line);
    ASSERT_NE(thread, 0);

    const testing::TaskUse before = testing::UseOf(thread);
    pty_.CloseMaster();
    std::this_thread::sleep_for(1s);  // the measuring window, not a wait for a result
    const testing::TaskUse after = testing::UseOf(thread);
    EXPECT_LT(after.cpu - before.cpu, 20ms);
    // Waking at the hang-up and going to sleep for the stop; ten and more for a back-off.
    EXPECT_LE(after.sleeps - before.sleeps, 3);
    EXPECT_TRUE(rx.HungUp()) << "the hang-up is told, for a reader with no writes of its own";

    rx.Stop();
    const Results taken = rx.TakeResults();
    EXPECT_EQ(Only<ResponseLine>(taken), std::vector{line});
    EXPECT_EQ(BatchText(taken), protocol::ResponseWire(line));
}

TEST_F(ReceiveThreadTest, RepeatedConnectionsLeaveNoThreadOrDescriptor) {
    // A sanitizer's runtime starts a helper thread with the first thread it sees.
    TUSART(port_, WakeCounter()).Stop();
    port_.Close();
    const std::size_t threadsBefore = CountEntries("/proc/self/task");
    const std::size_t fdsBefore = CountEntries("/proc/self/fd");
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE("connection " + std::to_string(i));
        ComPort port;
        ASSERT_TRUE(port.OpenPort(pty_.SlavePath(), kBaudRate));
        TUSART rx(port, WakeCounter());
        if (i % 4 == 0) {
            const ResponseLine line{ResponsePrefix::R1, static_cast<std::uint16_t>(i), 1};
            pty_.Write(protocol::ResponseWire(line));
            Results taken;
            ASSERT_TRUE(
                CollectUntil(rx, taken, BatchBytesReach(protocol::ResponseWire(line).size())));
            EXPECT_EQ(Only<ResponseLine>(taken), std::vector{line});
        }
        // Half the connections are stopped twice and then destroyed, half only destroyed.
        if (i % 2 == 0) {
            rx.Stop();
            rx.Stop();
        }
    }
    // A joined thread's task entry can outlast the join for a moment.
    const auto deadline = Clock::now() + 5s;
    while (CountEntries("/proc/self/task") != threadsBefore && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(CountEntries("/proc/self/task"), threadsBefore);
    EXPECT_EQ(CountEntries("/proc/self/fd"), fdsBefore);
}

}  // namespace
}  // namespace kabinvox::serial

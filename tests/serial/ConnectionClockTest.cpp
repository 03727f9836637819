// The timers that a blocking loop and the tests' fake clock fire, and kabinvox-ctl's blocking
// loop itself with a hand-over signalled from another thread.

#include "serial/ConnectionClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FakeClock.h"

namespace kabinvox::serial {
namespace {

using namespace std::chrono_literals;

TEST(ConnectionClockTest, TimersFireWhenDueInTheOrderTheyFallDueAndStarted) {
    testing::FakeClock clock;
    std::vector<std::string> fired;
    const auto poll = clock.MakeTimer(true, [&] { fired.push_back("poll"); });
    const auto retry = clock.MakeTimer(false, [&] { fired.push_back("retry"); });
    const auto health = clock.MakeTimer(false, [&] { fired.push_back("health"); });
    poll->Start(300ms);
    health->Start(600ms);
    retry->Start(600ms);  // due with the poll's second tick and the health, started after both
    EXPECT_TRUE(poll->Active());
    clock.Advance(299ms);
    EXPECT_TRUE(fired.empty());
    clock.Advance(1ms);
    EXPECT_EQ(fired, std::vector<std::string>{"poll"});
    clock.Advance(600ms);
    const std::vector<std::string> expected = {"poll", "poll", "health", "retry", "poll"};
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(retry->Active()) << "a one-shot timer is done once fired";
    EXPECT_TRUE(poll->Active());
}

TEST(ConnectionClockTest, AHandlerMayStopStartOrDestroyTimers) {
    testing::FakeClock clock;
    int ticks = 0;
    std::unique_ptr<ConnectionTimer> other = clock.MakeTimer(false, [] { FAIL() << "destroyed"; });
    std::unique_ptr<ConnectionTimer> poll;
    poll = clock.MakeTimer(true, [&] {
        if (++ticks == 2) {
            poll->Stop();
            other.reset();
        }
    });
    poll->Start(100ms);
    other->Start(250ms);
    clock.Advance(1s);
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(poll->Active());
    // Started again from its own handler's stop, it keeps the new interval.
    poll->Start(50ms);
    clock.Advance(100ms);
    EXPECT_EQ(ticks, 4);
}

TEST(ConnectionClockTest, TheLoopAppliesWhatAnotherThreadHandsOverAndEndsWhenDoneOrAtItsTime) {
    LoopClock clock;
    int applied = 0;
    const auto apply = [&] { ++applied; };
    // Nothing handed over: the loop waits until its time, firing what falls due.
    int fired = 0;
    const auto timer = clock.MakeTimer(false, [&] { ++fired; });
    timer->Start(10ms);
    const auto start = Clock::now();
    EXPECT_FALSE(clock.Run(start + 50ms, apply, [] { return false; }));
    EXPECT_GE(Clock::now() - start, 50ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(applied, 0);

    // A hand-over from the receive side ends the wait, long before its time.
    std::thread receiver([&] { clock.ReceiveWaiting(); });
    EXPECT_TRUE(clock.Run(Clock::now() + 30s, apply, [&] { return applied > 0; }));
    receiver.join();
    EXPECT_EQ(applied, 1);
}

}  // namespace
}  // namespace kabinvox::serial

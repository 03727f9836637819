// kabinvox-ctl's connection against a far end that never answers.

#include "tools/ctl/Session.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "protocol/Sequences.h"
#include "tests/support/PtyPair.h"

namespace kabinvox::testing {
namespace {

// A slow unit's answers still find their lines after many polls have gone out.
TEST(CtlSessionTest, LinesOfManyPollsStillWaitForALateUnitsAnswers) {
    PtyPair pty;
    ctl::Session session(0, std::chrono::seconds(2));
    ASSERT_TRUE(session.Open(pty.SlavePath()));
    const protocol::Lines poll = protocol::PollLines(true, true);
    const std::size_t connect = session.Unanswered();
    // Fifty polls fit in the pseudo-terminal's buffer that nobody reads.
    for (std::size_t tick = 0; tick < 50; ++tick) {
        session.Send(poll);
        ASSERT_EQ(session.Unanswered(), connect + (tick + 1) * poll.size());
    }
    session.Close();
}

}  // namespace
}  // namespace kabinvox::testing

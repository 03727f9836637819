// kabinvox-ctl's connection against a far end that never answers.

#include "tools/ctl/Session.h"

#include <gtest/gtest.h>

#include "protocol/Sequences.h"
#include "tests/support/PtyPair.h"

namespace kabinvox::testing {
namespace {

TEST(CtlSessionTest, TheLinesWaitingForAnAnswerNeverOutgrowOnePoll) {
    PtyPair pty;
    ctl::Session session(0);
    ASSERT_TRUE(session.Open(pty.SlavePath()));
    const protocol::Lines poll = protocol::PollLines(true, true);
    // Fifty polls fit in the pseudo-terminal's buffer that nobody reads.
    for (int tick = 0; tick < 50; ++tick) {
        session.Send(poll);
        ASSERT_LE(session.Unanswered(), poll.size());
    }
    session.Close();
}

}  // namespace
}  // namespace kabinvox::testing

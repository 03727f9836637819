#pragma once
// The commands of kabinvox-ctl, each one connection from open to the panel's last line.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>

#include "protocol/Protocol.h"
#include "protocol/Sequences.h"
#include "tools/ctl/Options.h"

namespace kabinvox::ctl {

class Session;

// Opens the port, runs the command and closes the port; prints results on `out` and problems
// on `err`. watch runs until stopRequested() holds, or until outputGone() holds (the reader of
// `out` went away), which fails `out` and ends with OutputFailed.
ExitCode Run(const Invocation& invocation, std::uint16_t commandKey, std::ostream& out,
             std::ostream& err, const std::function<bool()>& stopRequested,
             const std::function<bool()>& outputGone = {});

// What every command says, on `err`, when it ends short of done; each gives its exit code.
ExitCode Stopped(std::ostream& err);
// A line lost as a network server turns the client away is told as the open's failure.
ExitCode LineLost(const Session& session, std::ostream& err);
ExitCode Refused(std::string_view line, const protocol::ResponseLine& answer, std::ostream& err);
// Names the lines sent since `since` that went unanswered within the timeout, or were refused.
ExitCode NoAnswer(const Session& session, const protocol::Lines& lines, std::size_t since,
                  std::chrono::milliseconds timeout, std::ostream& err);

// Whether every line sent since `since` had an answer without "Err", or any answer.
bool AllConfirmed(const Session& session, const protocol::Lines& lines, std::size_t since);
bool AllAnswered(const Session& session, const protocol::Lines& lines, std::size_t since);

// Waits until every line sent since `since` has an answer; the end to return when the line was
// lost, a stop came or `until` passed first (`timeout` is the wait the message names).
std::optional<ExitCode> WaitForAnswers(Session& session, const protocol::Lines& lines,
                                       std::size_t since,
                                       std::chrono::steady_clock::time_point until,
                                       std::chrono::milliseconds timeout,
                                       const std::function<bool()>& stop, std::ostream& err);

// Polls from now on at the panel's pace, with the refresh while one of its reads is missing,
// until every line of the poll with its refresh has been confirmed; the end to return when the
// line was lost, a stop came or the timeout passed first.
std::optional<ExitCode> PollUntilAnswered(Session& session, bool meter,
                                          std::chrono::milliseconds timeout,
                                          const std::function<bool()>& stop, std::ostream& err);

}  // namespace kabinvox::ctl

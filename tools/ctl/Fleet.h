#pragma once
// One command on several units at once: each port on its own thread and its own connection,
// running the same work as a run on one port, the results gathered per port.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ctl/Options.h"

namespace kabinvox::ctl {

// The exit code's word in a JSON error object ("port", "no_answer").
std::string_view ErrorKind(ExitCode code);
// {"code":N,"kind":"...","message":"..."}, the message from what the run said on its error
// stream, its lines joined; ErrorJson puts it under "error".
std::string ErrorObject(ExitCode code, std::string_view errText);
// {"error":{"code":N,"kind":"...","message":"..."}}: the message from what the run said on its
// error stream, its lines joined.
std::string ErrorJson(ExitCode code, std::string_view errText);

// The ports of a --ports-from file: one a line, blank lines and lines starting with '#' left
// out, spaces around a name trimmed. False when the file cannot be read.
bool ReadPortsFile(const std::string& path, std::vector<std::string>& ports);

using PortRun =
    std::function<ExitCode(const Invocation& onePort, std::ostream& out, std::ostream& err)>;

// Runs `run` for each of the invocation's ports at once. Text: a block per port, in the ports'
// order, headed by its name, holding what the run printed on both its streams; JSON: one object
// per port a line, {"port","exit","result"}, "error" too when the port's run failed. watch
// prints each change as it comes, with its port. The highest of the ports' exit codes, 0 only
// when every port's was.
ExitCode RunFleet(const Invocation& invocation, const PortRun& run, std::ostream& out,
                  std::ostream& err);

}  // namespace kabinvox::ctl

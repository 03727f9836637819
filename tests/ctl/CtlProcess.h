#pragma once
// kabinvox-ctl run as a script runs it: a child process with its standard output and error
// captured, ended by its own exit or by a signal the test sends.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kabinvox::testing {

struct CtlResult {
    int exitCode = -1;  // -1: killed by a signal, or did not end in time
    std::string out;
    std::string err;
};

class CtlProcess {
  public:
    // Starts the program with these arguments after its name.
    explicit CtlProcess(const std::vector<std::string>& arguments);
    // Kills the program if it still runs.
    ~CtlProcess();
    CtlProcess(const CtlProcess&) = delete;
    CtlProcess& operator=(const CtlProcess&) = delete;

    // Reads the output until ready(out) holds or the timeout passed; returns ready(out).
    bool WaitForOutput(const std::function<bool(const std::string&)>& ready,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void Signal(int signal) const;
    // Closes the reading end of the standard output, as a reader that has gone away does.
    void CloseOutput();
    // Reads everything until the program ends; kills it when it has not ended in time.
    CtlResult Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  private:
    // Reads what both pipes have within the wait; false once both have ended.
    bool ReadOutput(int waitMs);

    pid_t child_ = -1;
    int out_ = -1;
    int err_ = -1;
    CtlResult result_;
};

// Runs the program to its end.
CtlResult RunCtl(const std::vector<std::string>& arguments);

}  // namespace kabinvox::testing

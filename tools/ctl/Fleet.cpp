/*
 * Runs one command against several ports, a thread for each, and labels what each run printed with
 * its port, as an indented text block or as a line of JSON. Ordinary commands print into
 * per-thread buffers, and the results are written in the ports' order once the threads have been
 * joined. A watch instead sends each flush through a stream buffer to the shared output, under one
 * mutex that its end message takes too. The same error-to-JSON helpers serve both paths.
 */
#include "tools/ctl/Fleet.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

#include "os/Options.h"
#include "os/ProcessText.h"
#include "tools/ctl/JsonText.h"

namespace kabinvox::ctl {

namespace {

// Ends with its space, so that cutting it off leaves a message starting at its first word.
constexpr std::string_view kName = "kabinvox-ctl: ";

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of whitespace alone stops here, because substr would throw on a start of npos.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The block of one port in the text form: its name, then what it printed, indented.
std::string Block(const std::string& port, const std::string& text) {
    std::string block = os::ShownArgument(port) + ":\n";
    std::istringstream lines(text);
    // getline drops the newline, so text gives the same block with or without a final one.
    // "a\n\nb" becomes "  a", an empty line without indent, and "  b"; empty text leaves the
    // heading alone.
    for (std::string line; std::getline(lines, line);) {
        // The program's name before a message says nothing inside its port's block.
        if (line.starts_with(kName)) line.erase(0, kName.size());
        block += (line.empty() ? "" : "  ") + line + '\n';
    }
    return block;
}

// A JSON line of the port's run with the port put first.
std::string WithPort(const std::string& port, std::string_view line) {
    // Anything that is not an object passes unchanged. For port COM3, {"a":1} becomes
    // {"port":"COM3","a":1}, and {} becomes {"port":"COM3"} without a comma.
    if (!line.starts_with('{')) return std::string(line);
    line.remove_prefix(1);
    return "{\"port\":" + JsonQuoted(port) + (line.starts_with('}') ? "" : ",") + std::string(line);
}

// What a watch prints on one port, passed on whole at each flush, one change at a time, with
// its port; the writes of all ports under one lock.
class PortStream : public std::stringbuf {
  public:
    // Keeps references to the stream and the mutex, so both must outlive this buffer.
    PortStream(std::ostream& to, std::mutex& lock, std::string port, bool json)
        : to_(to), lock_(lock), port_(std::move(port)), json_(json) {}

  protected:
    // Called when the port's ostream is flushed; until then the text gathers in the base class.
    // Returning -1 sets badbit on that ostream, which is how a run learns that the shared output
    // failed.
    int sync() override {
        const std::string text = str();
        if (text.empty()) return to_ ? 0 : -1;
        // Emptied before the write, or the next flush would repeat this text.
        str({});
        std::string shown;
        if (json_) {
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
                shown += WithPort(port_, line) + '\n';
        } else {
            shown = Block(port_, text);
        }
        // The text is already built, so the lock covers only the write, and another port's change
        // cannot land in the middle of it.
        const std::lock_guard hold(lock_);
        to_ << shown << std::flush;
        return to_ ? 0 : -1;
    }

  private:
    std::ostream& to_;
    std::mutex& lock_;
    const std::string port_;
    const bool json_;
};

// Filled by the port's own thread and read after the join. A watch fills in only the code, since
// its text has gone out by then.
struct PortOutcome {
    ExitCode code = ExitCode::Done;
    std::string out;
    std::string err;
};

}  // namespace

std::string_view ErrorKind(ExitCode code) {
    switch (code) {
        case ExitCode::Done:
            return "none";
        case ExitCode::OutputFailed:
            return "output";
        case ExitCode::Usage:
            return "usage";
        case ExitCode::PortFailed:
            return "port";
        case ExitCode::NoAnswer:
            return "no_answer";
        case ExitCode::NotTaken:
            return "not_taken";
        case ExitCode::Partial:
            return "partial";
        case ExitCode::Stopped:
            return "stopped";
    }
    // Reached only by a value outside the cases; without a default label, a compiler can warn of
    // an enumerator that has no word.
    return "unknown";
}

std::string ErrorObject(ExitCode code, std::string_view errText) {
    std::string message;
    std::istringstream lines{std::string(errText)};
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(kName)) line.erase(0, kName.size());
        // Tested after the prefix is cut, so a line holding nothing else is dropped too: "a", an
        // empty line and "b" give "a; b".
        if (line.empty()) continue;
        message += (message.empty() ? "" : "; ") + line;
    }
    JsonObject error;
    error.Add("code", std::to_string(static_cast<int>(code)));
    error.Add("kind", JsonQuoted(ErrorKind(code)));
    error.Add("message", JsonQuoted(message));
    return std::move(error).Close();
}

std::string ErrorJson(ExitCode code, std::string_view errText) {
    JsonObject json;
    json.Add("error", ErrorObject(code, errText));
    return std::move(json).Close();
}

// Appends to `ports` without clearing it and keeps duplicates; names read before a failure stay in
// it.
bool ReadPortsFile(const std::string& path, std::vector<std::string>& ports) {
    std::ifstream file(os::PathFromArgument(path));
    if (!file) return false;
    for (std::string line; std::getline(file, line);) {
        const std::string name = Trimmed(line);
        // Trimming comes first, so an indented '#' still marks a comment and the '\r' of a Windows
        // line end is gone.
        if (!name.empty() && !name.starts_with('#')) ports.push_back(name);
    }
    // Reaching the end of the file also sets failbit, so only badbit tells a broken read.
    return !file.bad();
}

ExitCode RunFleet(const Invocation& invocation, const PortRun& run, std::ostream& out,
                  std::ostream& err) {
    const std::vector<std::string>& ports = invocation.ports;
    // Sized before any thread starts, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<PortOutcome> outcomes(ports.size());
    std::mutex lock;
    const bool watch = invocation.command == Command::Watch;
    {
        // Leaving this block destroys the jthreads, which joins them; the loop below relies on
        // that to read finished outcomes.
        std::vector<std::jthread> threads;
        threads.reserve(ports.size());
        for (std::size_t i = 0; i < ports.size(); ++i) {
            // The index is captured by value because the loop goes on changing it; the rest is by
            // reference and outlives the join.
            threads.emplace_back([&, i] {
                Invocation one = invocation;
                one.port = ports[i];
                std::ostringstream portErr;
                if (watch) {
                    PortStream buffer(out, lock, ports[i], invocation.json);
                    std::ostream portOut(&buffer);
                    outcomes[i].code = run(one, portOut, portErr);
                    // Sends out what the run left unflushed. It must come before the lock below,
                    // since sync() takes the same non-recursive mutex.
                    portOut.flush();
                    // A port's watch that ends says why at once; the others go on.
                    const std::lock_guard hold(lock);
                    if (invocation.json && outcomes[i].code != ExitCode::Done)
                        out << WithPort(ports[i], ErrorJson(outcomes[i].code, portErr.str()))
                            << '\n'
                            << std::flush;
                    else if (!portErr.str().empty())
                        err << Block(ports[i], portErr.str()) << std::flush;
                    return;
                }
                std::ostringstream portOut;
                outcomes[i].code = run(one, portOut, portErr);
                outcomes[i].out = std::move(portOut).str();
                outcomes[i].err = std::move(portErr).str();
            });
        }
    }
    ExitCode worst = ExitCode::Done;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const PortOutcome& outcome = outcomes[i];
        // Compares the enumerators' numeric values, so their order in ExitCode decides which end
        // outranks another.
        worst = std::max(worst, outcome.code);
        if (watch) continue;  // its changes and its end went out as they came
        if (!invocation.json) {
            out << Block(ports[i], outcome.out + outcome.err);
            continue;
        }
        JsonObject line;
        line.Add("port", JsonQuoted(ports[i]));
        line.Add("exit", std::to_string(static_cast<int>(outcome.code)));
        const std::string result = Trimmed(outcome.out);
        // Goes in as raw JSON, not quoted, so a run in JSON mode has to print one value on one
        // line; trimming removes its final newline.
        line.Add("result", result.empty() ? std::string("null") : result);
        if (outcome.code != ExitCode::Done)
            line.Add("error", ErrorObject(outcome.code, outcome.err));
        out << std::move(line).Close() << '\n';
    }
    return worst;
}

}  // namespace kabinvox::ctl

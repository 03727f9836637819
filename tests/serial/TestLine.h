#pragma once
// A line for the port's contract suite, of one kind: the name a port opens it by, and the far
// end, where the test plays the unit. The far end reads what each connection wrote in turn,
// as the unit reads its one line whoever writes it.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kabinvox::testing {

class TestLine {
  public:
    virtual ~TestLine() = default;

    virtual std::string PortName() const = 0;
    virtual void Write(std::string_view bytes) = 0;
    // Reads until count bytes have arrived or the timeout passed.
    virtual std::string ReadBytes(std::size_t count,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) = 0;
    // Everything that arrives until the far end has been quiet for a while.
    virtual std::string ReadUntilQuiet() = 0;
    // Whether the test can make the far end go away, and then it goes.
    virtual bool CanHangUp() const = 0;
    virtual void HangUp() = 0;
};

struct LineKind {
    const char* name;
    std::function<std::unique_ptr<TestLine>()> make;
};

}  // namespace kabinvox::testing

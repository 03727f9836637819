#pragma once
// The command lines in the panel's byte stream.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kabinvox::sim {

// The longest line the panel sends is far shorter; what runs on past this is dropped.
constexpr std::size_t kMaxCommandLine = 255;

// Cuts the byte stream into lines, holding a line until its CR; owned by the Server's thread.
class LineSplitter {
  public:
    // The lines the bytes completed, without their CR. LF is dropped wherever it comes; a line
    // keeps at most kMaxCommandLine bytes.
    std::vector<std::string> Feed(std::string_view bytes);

  private:
    std::string pending_;
};

}  // namespace kabinvox::sim

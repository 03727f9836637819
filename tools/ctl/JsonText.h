#pragma once
// kabinvox-ctl's JSON output: strings and objects, written as text for one line.

#include <string>
#include <string_view>
#include <utility>

namespace kabinvox::ctl {

// JSON string contents between quotes: quotes, backslashes and control characters escaped,
// UTF-8 as it is, and each byte that is no UTF-8 as U+FFFD, so that the text stays JSON.
std::string JsonQuoted(std::string_view text);

// One object, its keys in the order they were added; each value already JSON text.
class JsonObject {
  public:
    void Add(std::string_view key, const std::string& json) {
        text_ += text_.empty() ? "{" : ",";
        text_ += JsonQuoted(key) + ':' + json;
    }
    void Add(std::string_view key, bool value) { Add(key, std::string(value ? "true" : "false")); }
    // An item whose register has not been read is null.
    void Add(std::string_view key, bool known, const std::string& json) {
        Add(key, known ? json : std::string("null"));
    }
    std::string Close() && { return (text_.empty() ? std::string("{") : std::move(text_)) + '}'; }

  private:
    std::string text_;
};

}  // namespace kabinvox::ctl

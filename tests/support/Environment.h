#pragma once
// Environment variables set for a while, for the programs a test starts, and put back as they
// were at the end of the scope. POSIX only.

#include <stdlib.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kabinvox::testing {

class Environment {
  public:
    // A null value unsets the variable.
    Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* before = ::getenv(name);
            saved_.emplace_back(
                name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
            Set(name, value);
        }
    }
    ~Environment() {
        // Backwards, so that a name given twice ends as it was before the first.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            Set(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    static void Set(const char* name, const char* value) {
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kabinvox::testing

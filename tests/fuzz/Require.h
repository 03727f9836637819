#pragma once
// The fuzzers' one check: a broken property names itself and aborts, which libFuzzer reports
// with the input that broke it.

#include <cstdio>
#include <cstdlib>

namespace kabinvox::fuzz {

inline void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

}  // namespace kabinvox::fuzz

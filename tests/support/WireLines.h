#pragma once
// The panel's lines as the tests expect them on the wire, written out, so that no test builds
// what it expects with the code that sends it.

#include <initializer_list>
#include <string>
#include <vector>

namespace kabinvox::testing {

using Lines = std::vector<std::string>;

inline const std::string kConnectQuery = "rs 0004";
inline const std::string kMeterStop = "ws 0005 0001";  // also the connection's last line
// Every poll tick's reads, the level meter's, and the refresh's.
inline const Lines kPollReads = {"rs 0000", "rs 000E", "rs 000F", "rs 0001", "rs 001A"};
inline const Lines kMeterReads = {"r1 0E80", "r1 0E82", "w1 0E80 0000", "w1 0E82 0000",
                                  "r2 0E80", "r2 0E82", "w2 0E80 0000", "w2 0E82 0000"};
inline const Lines kRefreshReads = {"r1 0238", "r1 023A", "r2 0238",
                                    "r2 023A", "rs 005F", "rs 005E"};

inline Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace kabinvox::testing

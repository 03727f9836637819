/*
 * Turns text into a quoted JSON string byte by byte; JsonObject passes its keys through it.
 */
#include "tools/ctl/JsonText.h"

#include <cstdio>

namespace kabinvox::ctl {

std::string JsonQuoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

}  // namespace kabinvox::ctl

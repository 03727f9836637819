#pragma once
// The unit's text as the window shows it: its bytes are Windows-1251.

#include <QString>
#include <string_view>

namespace kabinvox::ui {

// Bytes below 0x80 stay as they are; 0x98, which the code page leaves unassigned, becomes the
// replacement character.
QString FromWindows1251(std::string_view bytes);

}  // namespace kabinvox::ui

#pragma once
// The settings file the panel reads, so that kabinvox-ctl takes the port the panel saved: a
// portable panel's beside this program, else the user's own (~/.config/kabinvox/kabinvox.ini,
// on Windows under %LOCALAPPDATA%).

#include <filesystem>

namespace kabinvox::ctl {

std::filesystem::path PanelSettingsFile();

}  // namespace kabinvox::ctl

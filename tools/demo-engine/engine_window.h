// Platform seam: the demo engine's one window, listing its summary lines. Returns when the user
// closes it (or after auto_close_ms when that is above zero, for unattended demos).
#pragma once

#include <string>
#include <vector>

namespace quellix::demo_engine {

// False with error set when no window could be shown (for example without a display).
bool RunEngineWindow(const std::string& title, const std::vector<std::string>& lines,
                     int auto_close_ms, std::string& error);

}  // namespace quellix::demo_engine

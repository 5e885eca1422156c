// Platform seam: the demo engine's one window, listing its summary lines. Returns when the user
// closes it (or after auto_close_ms when that is above zero, for unattended demos).
#pragma once

#include <string>
#include <vector>

#include "common/result/result.h"

namespace quellix::demo_engine {

// An error when no window could be shown (for example without a display).
Status RunEngineWindow(const std::string& title, const std::vector<std::string>& lines,
                       int auto_close_ms);

}  // namespace quellix::demo_engine

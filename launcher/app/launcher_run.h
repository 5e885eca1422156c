// The launcher's normal job: single instance, folders, the window with the page, the main loop.
#pragma once

#include <string>
#include <vector>

#include "launcher/app/command_line.h"

namespace quellix {

// The exit code: 0 after the window was destroyed or when another instance runs; -1 when the
// window cannot be made.
int RunLauncher(const std::vector<std::string>& arguments, const DevSwitches& switches);

}  // namespace quellix

// The parts of RunLauncher that both platforms share; only where a warning goes differs.
#pragma once

#include <functional>
#include <string>

#include "launcher/app/command_line.h"
#include "launcher/app/main_loop_queue.h"

namespace quellix {

// Receives one warning line for the platform's own output (stderr, the debugger stream).
using WarningSink = std::function<void(const std::string& line)>;

// The launcher's one UI queue. Worker threads may still post while the process ends, so the queue
// lives as long as the process.
MainLoopQueue& ProcessQueue();

// Applies the developer switches given on the command line; a switch that cannot be applied is
// ignored with one line (ending in a line break) to warn.
void ApplyDevSwitches(const DevSwitches& switches, const WarningSink& warn);

}  // namespace quellix

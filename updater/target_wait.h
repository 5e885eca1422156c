// Waiting for the target process with a time limit, on an injectable clock.
#pragma once

#include <chrono>

#include "updater/target_process.h"
#include "updater/wait_clock.h"

namespace quellix::updater {

// Polls the process every poll_interval until it has exited or timeout has passed. True when it
// exited in time.
bool WaitForTargetExit(TargetProcess& target, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds poll_interval, WaitClock& clock);

}  // namespace quellix::updater

#include "updater/target_wait.h"

#include <algorithm>

namespace quellix::updater {

bool WaitForTargetExit(TargetProcess& target, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds poll_interval, WaitClock& clock) {
  using std::chrono::milliseconds;
  const auto deadline = clock.Now() + timeout;
  // A zero interval would spin; one millisecond is the finest step a sleep is asked for.
  const milliseconds step = std::max(poll_interval, milliseconds(1));
  for (;;) {
    if (target.HasExited()) return true;
    const auto now = clock.Now();
    if (now >= deadline) return false;
    // Never sleep past the deadline, and never ask for less than a millisecond.
    const milliseconds remaining = std::chrono::ceil<milliseconds>(deadline - now);
    clock.SleepFor(std::min(step, remaining));
  }
}

}  // namespace quellix::updater

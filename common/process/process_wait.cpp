#include <algorithm>

#include "common/process/process.h"

namespace quellix {

bool WaitForExit(ProcessWatch& process, std::chrono::milliseconds timeout,
                 std::chrono::milliseconds poll_interval, IClock& clock) {
  using std::chrono::milliseconds;
  const uint64_t deadline =
      clock.NowMs() + static_cast<uint64_t>(std::max<int64_t>(timeout.count(), 0));
  // A zero interval would spin; one millisecond is the finest step a sleep is asked for.
  const milliseconds step = std::max(poll_interval, milliseconds(1));
  for (;;) {
    if (process.HasExited()) return true;
    const uint64_t now = clock.NowMs();
    if (now >= deadline) return false;
    // Never sleep past the deadline.
    clock.SleepFor(std::min(step, milliseconds(deadline - now)));
  }
}

}  // namespace quellix

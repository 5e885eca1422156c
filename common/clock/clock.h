// Time as the programs' waits and timers see it: a monotonic millisecond count and a way to wait.
// The downloader's progress tick and speed window, the update manager's pause before closing the
// window, the updater's wait for the old launcher and the process module's polling all read it,
// so tests hand in a clock they move themselves (common/clock/manual_clock.h).
#pragma once

#include <chrono>
#include <cstdint>

namespace quellix {

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since an arbitrary fixed moment; never goes backwards.
  virtual uint64_t NowMs() = 0;
  virtual void SleepFor(std::chrono::milliseconds duration) = 0;
};

// The real steady clock; lives for the whole process.
IClock& SystemClock();

}  // namespace quellix

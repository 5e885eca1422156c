// Time as the updater's waits see it. Production uses the steady clock and real sleeps; tests
// pass a clock that moves only when slept on, so a 30 s wait takes no time at all.
#pragma once

#include <chrono>

namespace quellix::updater {

class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  virtual void SleepFor(std::chrono::milliseconds duration) = 0;
};

// The real clock, shared by the whole process.
WaitClock& SystemWaitClock();

}  // namespace quellix::updater

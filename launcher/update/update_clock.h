// Time as the update pipeline sees it: a monotonic millisecond count and a way to wait. The
// downloader's progress tick and speed window and the manager's pause before closing the window
// read it, so tests can hand in a clock they move themselves.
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

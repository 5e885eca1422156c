#include "common/clock/clock.h"

#include <thread>

namespace quellix {
namespace {

class SteadyClock : public IClock {
 public:
  uint64_t NowMs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void SleepFor(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

}  // namespace

IClock& SystemClock() {
  // Never destroyed: a worker thread may still read it while the process ends.
  static SteadyClock* clock = new SteadyClock;
  return *clock;
}

}  // namespace quellix

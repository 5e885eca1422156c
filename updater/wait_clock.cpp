/*
 * Provides the process-wide WaitClock: time comes from the steady clock and sleeps block the
 * calling thread, from one instance built on the first SystemWaitClock call.
 */
#include "updater/wait_clock.h"

#include <thread>

namespace quellix::updater {
namespace {

class SteadyWaitClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void SleepFor(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

}  // namespace

WaitClock& SystemWaitClock() {
  static SteadyWaitClock clock;
  return clock;
}

}  // namespace quellix::updater

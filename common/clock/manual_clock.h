// A clock for tests: time moves only by a fixed step per reading and by the sleeps asked of it,
// so progress ticks and pauses are exact and cost no real time. Safe to read from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "common/clock/clock.h"

namespace quellix::testing {

class ManualClock : public IClock {
 public:
  explicit ManualClock(uint64_t step_ms_per_reading = 0) : step_ms_(step_ms_per_reading) {}

  uint64_t NowMs() override { return now_ms_.fetch_add(step_ms_) + step_ms_; }

  void SleepFor(std::chrono::milliseconds duration) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sleeps_.push_back(duration);
    now_ms_.fetch_add(static_cast<uint64_t>(duration.count()));
  }

  void Advance(uint64_t ms) { now_ms_.fetch_add(ms); }
  uint64_t Peek() const { return now_ms_.load(); }

  std::vector<std::chrono::milliseconds> Sleeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }

  std::chrono::milliseconds TotalSlept() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::chrono::milliseconds total{0};
    for (const auto sleep : sleeps_) total += sleep;
    return total;
  }

 private:
  const uint64_t step_ms_;
  std::atomic<uint64_t> now_ms_{0};
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace quellix::testing

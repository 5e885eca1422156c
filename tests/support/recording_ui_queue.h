// A UI queue for tests: records every posted message and installs itself while it lives.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "launcher/queue/ui_queue.h"

namespace quellix::testing {

class RecordingUiQueue : public IUiQueue {
 public:
  RecordingUiQueue() { SetUiQueue(this); }
  ~RecordingUiQueue() override { SetUiQueue(nullptr); }

  void Post(int kind, std::string text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.emplace_back(kind, std::move(text));
    changed_.notify_all();
  }

  std::vector<std::pair<int, std::string>> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

  // Waits until a message containing the fragment has arrived; false after the timeout.
  template <typename Duration>
  bool WaitFor(const std::string& fragment, Duration timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const auto& m : messages_) {
        if (m.second.find(fragment) != std::string::npos) return true;
      }
      return false;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<int, std::string>> messages_;
};

}  // namespace quellix::testing

// Platform seam: the UI queue behind PostToUi. Any thread posts (kind, text); the handler runs on
// the UI thread, one message at a time, in the order of posting. On Linux the GLib main context
// wakes the UI thread; on Windows PostMessageW does.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "launcher/queue/ui_queue.h"

namespace quellix {

// The queue must outlive every wake-up it has scheduled; the launcher keeps its one queue for the
// life of the process.
class MainLoopQueue : public IUiQueue {
 public:
  using Handler = std::function<void(int kind, std::string text)>;

  // Set on the UI thread before the first message can arrive.
  void SetHandler(Handler handler) { handler_ = std::move(handler); }

  void Post(int kind, std::string text) override;

  // Runs the handler for every message waiting now (the UI thread's wake-up calls this).
  void Drain();

 private:
  Handler handler_;
  std::mutex mutex_;
  std::deque<std::pair<int, std::string>> pending_;
  bool wake_scheduled_ = false;
};

}  // namespace quellix

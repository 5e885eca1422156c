// Platform seam: the UI queue behind PostToUi. Any thread posts (kind, text); the handler runs on
// the UI thread, one message at a time, in the order of posting. On Linux the GLib main context
// wakes the UI thread; on Windows each message is posted to the main window as WM_BRIDGE_MESSAGE
// and the window procedure hands it to Deliver.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "launcher/queue/ui_queue.h"
#include "launcher/webview/native_handle.h"

namespace quellix {

// The queue must outlive every wake-up it has scheduled; the launcher keeps its one queue for the
// life of the process.
class MainLoopQueue : public IUiQueue {
 public:
  using Handler = std::function<void(int kind, std::string text)>;

  MainLoopQueue() = default;
  ~MainLoopQueue() override;
  MainLoopQueue(const MainLoopQueue&) = delete;
  MainLoopQueue& operator=(const MainLoopQueue&) = delete;

  // Set on the UI thread before the first message can arrive.
  void SetHandler(Handler handler) { handler_ = std::move(handler); }

  void Post(int kind, std::string text) override;

  // Runs the handler for every message waiting, one at a time in posting order (the UI thread's
  // wake-up calls this). A handler may run a nested main loop, which then goes on with the
  // messages behind it.
  void Drain();

#ifdef _WIN32
  // The window whose message queue carries the messages from now on. Messages posted before it
  // existed are posted to it now, in order. No window (as the window's destruction attaches)
  // lets go of the old one: later messages wait in the queue.
  void AttachWindow(NativeHandle window);
  // One message the window procedure took off the window's queue: runs the handler.
  void Deliver(int kind, std::string text);
#endif

 private:
  // Makes sure one wake-up is pending, or withdraws a pending one; the caller holds mutex_.
  void ScheduleWakeLocked();
  void CancelWakeLocked();

  Handler handler_;
  std::mutex mutex_;
  std::deque<std::pair<int, std::string>> pending_;
  bool wake_scheduled_ = false;  // a wake-up is pending and has not started running
  unsigned wake_source_ = 0;
#ifdef _WIN32
  NativeHandle window_;
#endif
};

}  // namespace quellix

#include <windows.h>

#include "launcher/app/bridge_window_message_win.h"
#include "launcher/app/main_loop_queue.h"

namespace quellix {
namespace {

HWND Window(NativeHandle handle) { return static_cast<HWND>(handle.value); }

}  // namespace

MainLoopQueue::~MainLoopQueue() = default;

void MainLoopQueue::Post(int kind, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_) {
    pending_.emplace_back(kind, std::move(text));
    return;
  }
  // The window's own message queue keeps the order; a window already destroyed takes nothing
  // (the launcher is ending) and the text goes with the failed post.
  PostBridgeMessage(Window(window_), kind, text);
}

void MainLoopQueue::AttachWindow(NativeHandle window) {
  std::lock_guard<std::mutex> lock(mutex_);
  window_ = window;
  if (!window_) return;
  while (!pending_.empty()) {
    PostBridgeMessage(Window(window_), pending_.front().first, pending_.front().second);
    pending_.pop_front();
  }
}

void MainLoopQueue::Deliver(int kind, std::string text) {
  if (handler_) handler_(kind, std::move(text));
}

void MainLoopQueue::Drain() {
  // Messages that arrived before any window could carry them.
  for (;;) {
    std::pair<int, std::string> message;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (pending_.empty()) return;
      message = std::move(pending_.front());
      pending_.pop_front();
    }
    Deliver(message.first, std::move(message.second));
  }
}

}  // namespace quellix

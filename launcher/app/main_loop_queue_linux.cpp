#include <glib.h>

#include "launcher/app/main_loop_queue.h"

namespace quellix {
namespace {

gboolean DrainOnUiThread(gpointer queue) {
  static_cast<MainLoopQueue*>(queue)->Drain();
  return G_SOURCE_REMOVE;
}

}  // namespace

MainLoopQueue::~MainLoopQueue() {
  std::lock_guard<std::mutex> lock(mutex_);
  CancelWakeLocked();
}

void MainLoopQueue::Post(int kind, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.emplace_back(kind, std::move(text));
  ScheduleWakeLocked();
}

void MainLoopQueue::ScheduleWakeLocked() {
  // One wake-up serves every message posted before it runs. An idle source (never an immediate
  // call, even on the UI thread) so that a command is never run inside the caller's own handler.
  if (wake_scheduled_) return;
  wake_scheduled_ = true;
  wake_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, DrainOnUiThread, this, nullptr);
}

void MainLoopQueue::CancelWakeLocked() {
  if (!wake_scheduled_) return;
  g_source_remove(wake_source_);
  wake_scheduled_ = false;
}

void MainLoopQueue::Drain() {
  // One message at a time from the front of the queue, never a batch taken aside: a handler may
  // run a nested main loop (a modal box) whose own wake-up drains the queue meanwhile, and it
  // must find the older messages still first in line.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_scheduled_ = false;  // this wake-up is running; later posts need one of their own
  }
  for (;;) {
    std::pair<int, std::string> message;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (pending_.empty()) {
        // A wake-up scheduled for a nested loop that never ran has nothing left to do.
        CancelWakeLocked();
        return;
      }
      message = std::move(pending_.front());
      pending_.pop_front();
      // Should the handler run a nested loop, that loop carries on with the rest in order.
      if (!pending_.empty()) ScheduleWakeLocked();
    }
    if (handler_) handler_(message.first, std::move(message.second));
  }
}

}  // namespace quellix

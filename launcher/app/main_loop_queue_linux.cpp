#include <glib.h>

#include "launcher/app/main_loop_queue.h"

namespace quellix {
namespace {

gboolean DrainOnUiThread(gpointer queue) {
  static_cast<MainLoopQueue*>(queue)->Drain();
  return G_SOURCE_REMOVE;
}

}  // namespace

void MainLoopQueue::Post(int kind, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.emplace_back(kind, std::move(text));
  // One wake-up serves every message posted before it runs. An idle source (never an immediate
  // call, even on the UI thread) so that a command is never run inside the caller's own handler.
  if (!wake_scheduled_) {
    wake_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, DrainOnUiThread, this, nullptr);
  }
}

void MainLoopQueue::Drain() {
  std::deque<std::pair<int, std::string>> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(pending_);
    wake_scheduled_ = false;
  }
  for (auto& [kind, text] : batch) {
    if (handler_) handler_(kind, std::move(text));
  }
}

}  // namespace quellix

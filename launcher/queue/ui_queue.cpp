/*
 * Forwards messages to one global queue, set atomically; without a queue they are dropped.
 */
#include "launcher/queue/ui_queue.h"

#include <atomic>
#include <utility>

namespace quellix {
namespace {
std::atomic<IUiQueue*> g_queue{nullptr};
}  // namespace

void SetUiQueue(IUiQueue* queue) { g_queue.store(queue); }

void PostToUi(int kind, std::string text) {
  if (IUiQueue* queue = g_queue.load()) queue->Post(kind, std::move(text));
}

}  // namespace quellix

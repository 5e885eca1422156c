/*
 * Each observer callback builds its message with the builder for the same event and posts it to
 * the UI queue as BRIDGE_TO_PAGE. The observer has no members, so messages keep the order in which
 * the queue receives them.
 */
#include "launcher/bridge/page_update_observer.h"

#include "launcher/bridge/page_messages.h"
#include "launcher/queue/ui_queue.h"

namespace quellix {

PageUpdateObserver& PageUpdateObserver::Instance() {
  // Allocated once and never deleted, so no destructor runs at exit. Initialising the
  // function-local static is thread-safe under C++11.
  static PageUpdateObserver* instance = new PageUpdateObserver;
  return *instance;
}

void PageUpdateObserver::OnProgress(int32_t percent, double speed_mb, int32_t remaining_seconds,
                                    const std::string& state) {
  PostToUi(BRIDGE_TO_PAGE, BuildProgressMessage(percent, speed_mb, remaining_seconds, state));
}

void PageUpdateObserver::OnError(const std::string& message) {
  PostToUi(BRIDGE_TO_PAGE, BuildErrorMessage(message));
}

void PageUpdateObserver::OnComplete(const std::string& state, bool staging_ready) {
  PostToUi(BRIDGE_TO_PAGE, BuildCompleteMessage(state, staging_ready));
}

void PageUpdateObserver::OnStagingApplied(bool applied, const std::string& engine_version) {
  PostToUi(BRIDGE_TO_PAGE, BuildApplyResultMessage(applied, engine_version));
}

}  // namespace quellix

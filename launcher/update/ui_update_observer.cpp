/*
 * Formats each observer event with the shared message builders and posts the text to the UI queue
 * as a BRIDGE_TO_PAGE message.
 */
#include "launcher/update/ui_update_observer.h"

#include "launcher/queue/ui_queue.h"
#include "launcher/update/update_messages.h"

namespace quellix {

UIUpdateObserver& UIUpdateObserver::Instance() {
  // Allocated once and never deleted, so workers may still call it during static destruction.
  static UIUpdateObserver* instance = new UIUpdateObserver;
  return *instance;
}

void UIUpdateObserver::OnProgress(int32_t percent, double speed_mb, int32_t remaining_seconds,
                                  const std::string& state) {
  PostToUi(BRIDGE_TO_PAGE, BuildProgressMessage(percent, speed_mb, remaining_seconds, state));
}

void UIUpdateObserver::OnError(const std::string& message) {
  PostToUi(BRIDGE_TO_PAGE, BuildErrorMessage(message));
}

void UIUpdateObserver::OnComplete(const std::string& state, bool staging_ready) {
  PostToUi(BRIDGE_TO_PAGE, BuildCompleteMessage(state, staging_ready));
}

}  // namespace quellix

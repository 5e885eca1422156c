// The launcher's IUpdateObserver: turns each event into its JSON message and hands it to the UI
// thread through the UI queue (kind BRIDGE_TO_PAGE); the bridge then forwards it to the page.
// Keeps no state, so any thread may call it; messages arrive in the order of the calls.
#pragma once

#include "launcher/update/update_observers.h"

namespace quellix {

class UIUpdateObserver : public IUpdateObserver {
 public:
  // The one process-wide instance; never destroyed, so a worker still reporting while the
  // process ends finds it alive.
  static UIUpdateObserver& Instance();

  void OnProgress(int32_t percent, double speed_mb, int32_t remaining_seconds,
                  const std::string& state) override;
  void OnError(const std::string& message) override;
  void OnComplete(const std::string& state, bool staging_ready) override;
};

}  // namespace quellix

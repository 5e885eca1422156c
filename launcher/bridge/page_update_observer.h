// The launcher's update and apply observer: turns each event of the update pipeline, and the end
// of an apply task, into its message for the page and hands it to the UI thread through the UI
// queue (kind BRIDGE_TO_PAGE); the bridge then forwards it. Keeps no state, so any thread may call
// it; messages arrive in call order.
#pragma once

#include "launcher/update/update_observers.h"

namespace quellix {

class PageUpdateObserver : public IUpdateObserver, public IApplyObserver {
 public:
  // The one process-wide instance; never destroyed, so a worker still reporting while the
  // process ends finds it alive.
  static PageUpdateObserver& Instance();

  void OnProgress(int32_t percent, double speed_mb, int32_t remaining_seconds,
                  const std::string& state) override;
  void OnError(const std::string& message) override;
  void OnComplete(const std::string& state, bool staging_ready) override;
  void OnStagingApplied(bool applied, const std::string& engine_version) override;
};

}  // namespace quellix

#include "launcher/update/launcher_update_strategy.h"
#include "launcher/update/update_strategy.h"

namespace quellix {

std::unique_ptr<IUpdateStrategy> CreateUpdateStrategy(bool is_launcher, bool is_delta) {
  if (is_launcher) return std::make_unique<LauncherUpdateStrategy>();
  // ENGINE STRATEGIES GO HERE: once launcher/install provides EngineFullUpdateStrategy and
  // EngineDeltaUpdateStrategy, return
  //   is_delta ? EngineDeltaUpdateStrategy : EngineFullUpdateStrategy.
  // Until then no engine update can be started (the caller gets no strategy and starts nothing).
  (void)is_delta;
  return nullptr;
}

}  // namespace quellix

/*
 * Picks the strategy from two flags; the launcher flag is checked first.
 */
#include "launcher/update/engine_delta_strategy.h"
#include "launcher/update/engine_full_strategy.h"
#include "launcher/update/launcher_update_strategy.h"
#include "launcher/update/update_strategy.h"

namespace quellix {

std::unique_ptr<IUpdateStrategy> CreateUpdateStrategy(bool is_launcher, bool is_delta) {
  if (is_launcher) return std::make_unique<LauncherUpdateStrategy>();
  // Neither flag set gives the full engine strategy.
  if (is_delta) return std::make_unique<EngineDeltaUpdateStrategy>();
  return std::make_unique<EngineFullUpdateStrategy>();
}

}  // namespace quellix

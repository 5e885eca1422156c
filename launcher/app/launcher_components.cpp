#include "launcher/app/launcher_components.h"

#include "launcher/bridge/page_update_observer.h"
#include "launcher/engine/engine_launch.h"
#include "launcher/install/staging_swap.h"
#include "launcher/layout/state_files.h"
#include "launcher/probe/environment_report.h"
#include "launcher/update/update_manager.h"
#include "launcher/update/update_strategy.h"

namespace quellix {

bool LauncherComponents::StartUpdate(bool is_launcher, const UpdateRequest& request) {
  return UpdateManager::GetInstance().StartUpdateTask(
      CreateUpdateStrategy(is_launcher, request.is_delta), request.download_url, request.version,
      request.gpu_variant, request.checksum_sha256, request.uncompressed_size,
      &PageUpdateObserver::Instance());
}

bool LauncherComponents::ApplyStagingUpdate() { return quellix::ApplyStagingUpdate(); }

std::string LauncherComponents::ReadEngineVersion() { return quellix::ReadEngineVersion(); }

EnvironmentReport LauncherComponents::GatherEnvironmentReport() {
  return quellix::GatherEnvironmentReport(DefaultEnvironmentProbes());
}

bool LauncherComponents::LaunchEngine(std::string_view command) {
  return quellix::LaunchEngine(command).started;
}

}  // namespace quellix

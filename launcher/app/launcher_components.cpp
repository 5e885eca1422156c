#include "launcher/app/launcher_components.h"

#include "launcher/engine/engine_launch.h"
#include "launcher/install/staging_swap.h"
#include "launcher/layout/state_files.h"
#include "launcher/probe/environment_report.h"
#include "launcher/queue/ui_queue.h"
#include "launcher/update/ui_update_observer.h"
#include "launcher/update/update_manager.h"
#include "launcher/update/update_strategy.h"

namespace quellix {
namespace {

constexpr char kEngineExitedMessage[] =
    "{\"cmd\":\"engineExited\",\"isLaunching\":false,\"engineRunning\":false}";

// Shows the window again and tells the page, from the engine's watcher thread.
void ReportEngineExit(int /*exit_code*/) {
  PostToUi(BRIDGE_TO_PAGE_AND_SHOW, kEngineExitedMessage);
}

}  // namespace

bool LauncherComponents::StartUpdate(bool is_launcher, const UpdateRequest& request) {
  return UpdateManager::GetInstance().StartUpdateTask(
      CreateUpdateStrategy(is_launcher, request.is_delta), request.download_url, request.version,
      request.gpu_variant, request.checksum_sha256, request.uncompressed_size,
      &UIUpdateObserver::Instance());
}

bool LauncherComponents::ApplyStagingUpdate() { return quellix::ApplyStagingUpdate(); }

std::string LauncherComponents::ReadEngineVersion() { return quellix::ReadEngineVersion(); }

std::string LauncherComponents::BuildEnvironmentReport() {
  return quellix::BuildEnvironmentReport();
}

bool LauncherComponents::LaunchEngine(std::string_view command) {
  const Result<EngineLaunch> launched = TheEngineSession().Launch(command, ReportEngineExit);
  // A refused second launch leaves the running engine, the hidden window and the page's
  // "engine running" state as they are; only a failed start is an error for the page.
  return launched.ok() || launched.error().category == ErrorCategory::kBusy;
}

}  // namespace quellix

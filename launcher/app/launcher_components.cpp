#include "launcher/app/launcher_components.h"

#include <functional>
#include <string>

#include "launcher/bridge/page_messages.h"
#include "launcher/bridge/page_update_observer.h"
#include "launcher/engine/engine_launch.h"
#include "launcher/layout/state_files.h"
#include "launcher/probe/environment_report.h"
#include "launcher/queue/ui_queue.h"
#include "launcher/update/update_manager.h"
#include "launcher/update/update_strategy.h"

namespace quellix {
namespace {

// Shows the window again and tells the page, from the engine's watcher thread.
void ReportEngineExit(int /*exit_code*/) {
  PostToUi(BRIDGE_TO_PAGE_AND_SHOW, BuildEngineExitedMessage());
}

}  // namespace

bool LauncherComponents::StartUpdate(bool is_launcher, const UpdateRequest& request) {
  UpdateTaskRequest task;
  task.strategy = CreateUpdateStrategy(is_launcher, request.is_delta);
  task.download_url = request.download_url;
  task.version = request.version;
  task.gpu_variant = request.gpu_variant;
  task.checksum_sha256 = request.checksum_sha256;
  task.uncompressed_size_bytes = request.uncompressed_size;
  task.observer = &PageUpdateObserver::Instance();
  return UpdateManager::GetInstance().StartUpdateTask(std::move(task)).ok();
}

void LauncherComponents::StartApplyStagingUpdate() {
  // A refusal is logged by the manager; the running task answers the page.
  (void)UpdateManager::GetInstance().StartApplyTask(&PageUpdateObserver::Instance());
}

std::string LauncherComponents::ReadEngineVersion() { return quellix::ReadEngineVersion(); }

EnvironmentReport LauncherComponents::GatherEnvironmentReport() {
  EnvironmentProbes probes = DefaultEnvironmentProbes();
  // The removal of a stale staged engine must not pull the folder from under an update or apply.
  probes.staging_removal = [](const std::function<void()>& remove) {
    return UpdateManager::GetInstance().RunIfIdle("Staging removal", remove).ok();
  };
  return quellix::GatherEnvironmentReport(probes);
}

bool LauncherComponents::LaunchEngine(std::string_view command) {
  const Result<EngineLaunch> launched = TheEngineSession().Launch(command, ReportEngineExit);
  // A refused second launch leaves the running engine, the hidden window and the page's
  // "engine running" state as they are; only a failed start is an error for the page.
  return launched.ok() || launched.error().category == ErrorCategory::kBusy;
}

}  // namespace quellix

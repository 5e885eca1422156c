#include "launcher/app/launcher_components.h"

#include <functional>
#include <string>

#include "launcher/bridge/bridge.h"
#include "launcher/engine/engine_launch.h"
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
  UpdateTaskRequest task;
  task.strategy = CreateUpdateStrategy(is_launcher, request.is_delta);
  task.download_url = request.download_url;
  task.version = request.version;
  task.gpu_variant = request.gpu_variant;
  task.checksum_sha256 = request.checksum_sha256;
  task.uncompressed_size_bytes = request.uncompressed_size;
  task.observer = &UIUpdateObserver::Instance();
  return UpdateManager::GetInstance().StartUpdateTask(std::move(task)).ok();
}

namespace {

// Hands the end of an apply task to the UI thread as the page's reply.
class ApplyReplyObserver final : public IApplyObserver {
 public:
  void OnStagingApplied(bool applied, const std::string& engine_version) override {
    PostToUi(BRIDGE_TO_PAGE, BuildApplyReply(applied, engine_version));
  }
};

}  // namespace

void LauncherComponents::StartApplyStagingUpdate() {
  static ApplyReplyObserver observer;  // tasks may outlive any one caller
  // A refusal is logged by the manager; the running task answers the page.
  (void)UpdateManager::GetInstance().StartApplyTask(&observer);
}

std::string LauncherComponents::ReadEngineVersion() { return quellix::ReadEngineVersion(); }

std::string LauncherComponents::BuildEnvironmentReport() {
  EnvironmentProbes probes = DefaultEnvironmentProbes();
  // The removal of a stale staged engine must not pull the folder from under an update or apply.
  probes.staging_removal = [](const std::function<void()>& remove) {
    return UpdateManager::GetInstance().RunIfIdle("Staging removal", remove).ok();
  };
  return quellix::BuildEnvironmentReport(probes);
}

bool LauncherComponents::LaunchEngine(std::string_view command) {
  const Result<EngineLaunch> launched = TheEngineSession().Launch(command, ReportEngineExit);
  // A refused second launch leaves the running engine, the hidden window and the page's
  // "engine running" state as they are; only a failed start is an error for the page.
  return launched.ok() || launched.error().category == ErrorCategory::kBusy;
}

}  // namespace quellix

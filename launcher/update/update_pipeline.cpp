// The steps of one update task, top to bottom, and the apply task. Each step logs with the
// "[UpdateManager] " prefix and reports failures to the observer; the first failure ends the task.
#include <cstdint>
#include <string>

#include "common/text/number_text.h"
#include "launcher/layout/state_files.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/update/downloader.h"
#include "launcher/update/update_task.h"

namespace quellix {
namespace {

void ReportProgress(UpdateTask& task, int32_t percent, const char* state) {
  if (task.observer != nullptr) task.observer->OnProgress(percent, 0.0, 0, state);
}

void ReportError(UpdateTask& task, const std::string& message) {
  if (task.observer != nullptr) task.observer->OnError(message);
}

// Free space on the current directory's volume against the strategy's need. False ends the task.
bool CheckDiskSpace(UpdateTask& task, uint64_t remote_size) {
  const uint64_t required =
      task.strategy->GetRequiredDiskSpace(remote_size, task.uncompressed_size_bytes);
  LogUpdateManager("Required disk space: " + std::to_string(required) + " bytes.");
  uint64_t available = 0;
  if (!task.free_space || !task.free_space(available)) return true;  // unknown: not checked
  if (available >= required) {
    LogUpdateManager("Disk space check passed. Free space: " + std::to_string(available) +
                     " bytes.");
    return true;
  }
  // The page parses the two sizes (MB, one decimal): a dot whatever the process locale is.
  const std::string text =
      "DISK_SPACE_ERROR:" + FormatFixed(static_cast<double>(required) / 1048576.0, 1) + ":" +
      FormatFixed(static_cast<double>(available) / 1048576.0, 1);
  LogUpdateManager("Disk space check failed: " + text);
  ReportError(task, text);
  return false;
}

}  // namespace

// Truncates toward zero like a plain cast, but a value past the int32 range (a stalled speed
// gives remaining times of years) is held at the range's end instead of being undefined.
int32_t TruncateToInt32(double value) {
  if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;  // NaN gives 0
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);
}

int32_t DownloadPercent(uint64_t downloaded_bytes, uint64_t total_bytes) {
  if (total_bytes == 0) return 0;
  return TruncateToInt32(static_cast<double>(downloaded_bytes) / static_cast<double>(total_bytes) *
                         90.0);
}

void UpdateTask::OnDownloadProgress(uint64_t downloaded_bytes, uint64_t total_bytes,
                                    double speed_mbps, double remaining_seconds) {
  if (observer == nullptr) return;
  observer->OnProgress(DownloadPercent(downloaded_bytes, total_bytes), speed_mbps,
                       TruncateToInt32(remaining_seconds), kStateDownloading);
}

void UpdateTask::OnDownloadError(const std::string& message) {
  if (observer != nullptr) observer->OnError(message);
}

void RunPipeline(UpdateTask& task) {
  LogUpdateManager("=== Starting Update Pipeline ===");
  Downloader downloader(&task, task.http_options, task.clock);

  const uint64_t remote_size = downloader.GetRemoteFileSize(task.download_url);
  LogUpdateManager("Remote package size: " + std::to_string(remote_size) + " bytes.");
  if (!CheckDiskSpace(task, remote_size)) return;

  if (const Status prepared = task.strategy->PrepareDestination(); !prepared.ok()) {
    LogUpdateManager("PrepareDestination failed: " + prepared.message());
    ReportError(task, prepared.message());
    return;
  }

  // The downloader has logged the failure and told the observer (the page) already.
  if (const Status downloaded =
          downloader.DownloadFile(task.download_url, task.strategy->GetPackagePath(),
                                  task.checksum_sha256, task.cancel_requested);
      !downloaded.ok()) {
    LogUpdateManager("Download failed.");
    return;
  }

  InstallContext install;
  install.version = task.version;
  install.variant = task.gpu_variant;
  install.checksum_sha256 = task.checksum_sha256;
  install.report_progress = [&task](int32_t percent, const char* state) {
    ReportProgress(task, percent, state);
  };
  if (const Status installed = task.strategy->InstallPackage(install); !installed.ok()) {
    ReportError(task, installed.message());
    return;
  }

  LogUpdateManager("Update succeeded.");
  if (task.observer != nullptr) task.observer->OnComplete(kStateComplete, false);

  SuccessContext success;
  success.clock = task.clock;
  success.close_request = task.close_request;
  task.strategy->OnSucceeded(success);
}

void RunApply(UpdateTask& task) {
  const bool applied = task.swap ? task.swap() : false;
  const std::string version = applied ? ReadEngineVersion() : std::string();
  if (task.apply_observer != nullptr) task.apply_observer->OnStagingApplied(applied, version);
}

}  // namespace quellix

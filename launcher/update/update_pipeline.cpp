// The steps of one update task, top to bottom. Each step logs with the "[UpdateManager] " prefix
// and reports failures to the observer; the first failure ends the task.
#include <cstdint>
#include <system_error>

#include "common/text/number_text.h"
#include "common/text/utf.h"
#include "launcher/install/zip_extract.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/update/downloader.h"
#include "launcher/update/installer_launch.h"
#include "launcher/update/update_task.h"

namespace quellix {
namespace {

constexpr std::chrono::milliseconds kCloseDelay{500};
constexpr char kDeltaValidationFailed[] = "delta_validation_failed";

void ReportProgress(UpdateTask& task, int32_t percent, const char* state) {
  if (task.observer != nullptr) task.observer->OnProgress(percent, 0.0, 0, state);
}

void ReportError(UpdateTask& task, const std::string& message) {
  if (task.observer != nullptr) task.observer->OnError(message);
}

std::filesystem::path Absolute(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute;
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

bool RunInstaller(UpdateTask& task) {
  ReportProgress(task, 95, kStateInstalling);
  const std::filesystem::path setup = Absolute(task.strategy->GetPackagePath());
  LogUpdateManager("Directly executing launcher installer setup: " + PathToUtf8(setup));
  const InstallerLaunch launch = StartLauncherInstaller(setup);
  if (!launch.started) {
    const std::string message = "Failed to execute installer setup package. Error code: " +
                                std::to_string(launch.error_code);
    LogUpdateManager(message);
    ReportError(task, message);
    return false;
  }
  LogUpdateManager("Installer executed successfully.");
  return true;
}

bool UnpackEnginePackage(UpdateTask& task) {
  ReportProgress(task, 90, kStateExtracting);
  const std::filesystem::path package = Absolute(task.strategy->GetPackagePath());
  const std::filesystem::path target = Absolute(task.strategy->GetExtractDirectory());
  LogUpdateManager("Extracting from: " + PathToUtf8(package) + " to: " + PathToUtf8(target));
  const int32_t result = ExtractZipToDirectory(package, target);
  LogUpdateManager("Extraction HRESULT: " + std::to_string(result));
  // Whatever the result: a package that failed to unpack is fetched anew next time.
  std::error_code ec;
  std::filesystem::remove(task.strategy->GetPackagePath(), ec);
  if (result < 0) {
    if (task.strategy->IsDeltaUpdate()) {
      std::filesystem::remove_all(target, ec);
      ReportError(task, kDeltaValidationFailed);
    } else {
      ReportError(task, "Unzip failed with hr=" + std::to_string(result));
    }
    return false;
  }
  ReportProgress(task, 95, kStateExtracting);
  std::string error;
  if (!task.strategy->PostExtract(task.version, task.gpu_variant, error)) {
    LogUpdateManager("PostExtract failed: " + error);
    ReportError(task, error);
    return false;
  }
  return true;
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

  std::string error;
  if (!task.strategy->PrepareDestination(error)) {
    LogUpdateManager("PrepareDestination failed: " + error);
    ReportError(task, error);
    return;
  }

  if (!downloader.DownloadFile(task.download_url, task.strategy->GetPackagePath(),
                               task.checksum_sha256, task.cancel_requested)) {
    LogUpdateManager("Download failed.");
    return;
  }

  const bool installed =
      task.strategy->IsLauncherUpdate() ? RunInstaller(task) : UnpackEnginePackage(task);
  if (!installed) return;

  LogUpdateManager("Update succeeded.");
  if (task.observer != nullptr) task.observer->OnComplete(kStateComplete, false);

  if (task.strategy->IsLauncherUpdate()) {
    LogUpdateManager(
        "Launcher update completed. Posting WM_DESTROY in 500ms to exit and allow installer to "
        "replace files.");
    task.clock->SleepFor(kCloseDelay);
    if (task.close_request) task.close_request();
  }
}

}  // namespace quellix

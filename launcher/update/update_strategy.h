// What differs between a launcher update and a full or delta engine update. The update manager
// runs one pipeline (space check, prepare, download, install, after success) and hands each step
// that differs to the strategy. The launcher strategy runs its installer; the engine strategies
// share one base (engine_update_strategy.h) and differ only in its hooks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/clock/clock.h"
#include "common/result/result.h"

namespace quellix {

// What a strategy may use while it installs the downloaded package.
struct InstallContext {
  std::string version;
  std::string variant;
  // The package's expected digest (empty: none), for a package that is checked again as it is used.
  std::string checksum_sha256;
  // Overall progress for the page (percent and one of the state words of update_observers.h).
  std::function<void(int32_t percent, const char* state)> report_progress;
};

// What a strategy may use after the page has been told of the success.
struct SuccessContext {
  IClock* clock = nullptr;
  std::function<void()> close_request;  // asks the shell to close the main window; may be empty
};

class IUpdateStrategy {
 public:
  virtual ~IUpdateStrategy() = default;

  // Full local path of the file the download goes to.
  virtual std::filesystem::path GetPackagePath() const = 0;
  // Bytes that must be free before the download starts.
  virtual uint64_t GetRequiredDiskSpace(uint64_t package_size,
                                        uint64_t uncompressed_size) const = 0;
  // Makes the destination ready before the download. An error stops the task; its message is
  // what the page is told.
  virtual Status PrepareDestination() = 0;
  // Installs the downloaded, verified package. An error stops the task; its message is what the
  // page is told.
  virtual Status InstallPackage(const InstallContext& context) = 0;
  // Runs on the worker after the page was told the update is complete.
  virtual void OnSucceeded(const SuccessContext& context) = 0;
};

// isLauncher wins over isDelta.
std::unique_ptr<IUpdateStrategy> CreateUpdateStrategy(bool is_launcher, bool is_delta);

}  // namespace quellix

#include "launcher/install/staging_swap.h"

#include <string>
#include <thread>

#include "common/text/utf.h"
#include "launcher/install/lock_diagnosis.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/diagnostic_log.h"

namespace quellix {
namespace {

std::string CodeText(const Error& error) { return std::to_string(error.code); }

std::string CodeAndMessage(const Error& error) {
  return CodeText(error) + " (" + error.message + ")";
}

// One run of the swap over the three fixed directories.
class StagingSwap {
 public:
  explicit StagingSwap(const StagingSwapOptions& options)
      : options_(options),
        fs_(options.file_system != nullptr ? *options.file_system : RealSwapFileSystem()),
        engine_(GetEngineDirectory()),
        staging_(GetStagingDirectory()),
        backup_(GetBackupDirectory()) {}

  bool Run() {
    bool staging_exists = false;
    if (!Query(staging_, staging_exists)) return false;
    if (!staging_exists) {
      LogUpdatePaths("Error: Staging directory does not exist: " + PathToUtf8(staging_));
      return false;
    }

    LogUpdatePaths("Waiting 3 seconds for background file scanners to release locks...");
    Sleep(options_.grace);

    if (!RemoveStaleBackup()) return false;

    bool engine_exists = false;
    if (!Query(engine_, engine_exists)) return false;
    if (engine_exists && !BackUpEngine()) return false;

    if (!MoveStagingToEngine()) {
      RollBack();
      return false;
    }

    CleanUpBackup();
    LogUpdatePaths("Staging update applied successfully.");
    return true;
  }

 private:
  // Existence test for the entry checks, before anything has moved. A failed query (other than
  // "not found") ends the swap with false: guessing could move a tree onto an unknown state.
  bool Query(const std::filesystem::path& path, bool& exists) {
    const Result<bool> queried = fs_.Exists(path);
    exists = queried.ok() && *queried;
    if (queried.ok()) return true;
    LogUpdatePaths("Error: Cannot query " + PathToUtf8(path) +
                   ". Error: " + CodeAndMessage(queried.error()));
    return false;
  }

  // Inside retry loops a failed query counts as "still there".
  bool StillExists(const std::filesystem::path& path) {
    const Result<bool> queried = fs_.Exists(path);
    return !queried.ok() || *queried;
  }

  // Removal succeeds when it reports no error, or when the directory is gone anyway.
  bool TryRemove(const std::filesystem::path& path, Status& removal) {
    removal = fs_.RemoveAll(path);
    return removal.ok() || !StillExists(path);
  }

  // False only when the backup folder's state cannot be read; a backup that survives every
  // attempt is a warning, and the backup rename that follows then fails on the occupied name.
  bool RemoveStaleBackup() {
    bool backup_exists = false;
    if (!Query(backup_, backup_exists)) return false;
    if (!backup_exists) return true;

    LogUpdatePaths("Removing existing old backup folder: " + PathToUtf8(backup_));
    for (int attempt = 1; attempt <= options_.attempts; ++attempt) {
      Status removal;
      if (TryRemove(backup_, removal)) break;
      LogUpdatePaths("Attempt " + std::to_string(attempt) +
                     " to remove old folder failed. Error: " + CodeText(removal.error()));
      Sleep(options_.retry_pause);
    }
    if (StillExists(backup_)) {
      LogUpdatePaths("Warning: old backup folder still exists after deletion attempts.");
      Diagnose(backup_);
    }
    return true;
  }

  bool BackUpEngine() {
    LogUpdatePaths("Backing up current engine: " + PathToUtf8(engine_) + " -> " +
                   PathToUtf8(backup_));
    if (RenameWithRetries(engine_, backup_, "backup engine folder")) return true;
    LogUpdatePaths("Fatal: Failed to backup current engine folder.");
    Diagnose(engine_);
    Diagnose(backup_);
    return false;
  }

  bool MoveStagingToEngine() {
    LogUpdatePaths("Moving staging to engine: " + PathToUtf8(staging_) + " -> " +
                   PathToUtf8(engine_));
    if (RenameWithRetries(staging_, engine_, "move staging folder")) return true;
    LogUpdatePaths("Error: Failed to move staging folder to engine folder. Diagnosing locks...");
    Diagnose(staging_);
    Diagnose(engine_);
    return false;
  }

  bool RenameWithRetries(const std::filesystem::path& from, const std::filesystem::path& to,
                         const std::string& what) {
    for (int attempt = 1; attempt <= options_.attempts; ++attempt) {
      const Status renamed = fs_.Rename(from, to);
      if (renamed.ok()) return true;
      LogUpdatePaths("Attempt " + std::to_string(attempt) + " to " + what +
                     " failed. Error: " + CodeAndMessage(renamed.error()));
      Sleep(options_.retry_pause);
    }
    return false;
  }

  // One attempt, no retry: a rollback that waits could leave the engine missing for longer.
  void RollBack() {
    LogUpdatePaths("Attempting rollback...");
    const Status renamed = fs_.Rename(backup_, engine_);
    if (renamed.ok()) {
      LogUpdatePaths("Rollback succeeded. Engine restored to previous state.");
      return;
    }
    LogUpdatePaths("Fatal: Rollback failed! Error: " + CodeText(renamed.error()));
    Diagnose(backup_);
  }

  // The new engine is in place whatever happens here; a leftover backup is removed by the next
  // swap. A backup whose state cannot be read is left alone for the same reason.
  void CleanUpBackup() {
    const Result<bool> queried = fs_.Exists(backup_);
    if (!queried.ok() || !*queried) return;
    LogUpdatePaths("Cleaning up backup folder: " + PathToUtf8(backup_));
    for (int attempt = 1; attempt <= options_.attempts; ++attempt) {
      Status removal;
      if (TryRemove(backup_, removal)) return;
      Sleep(options_.retry_pause);
    }
  }

  void Sleep(std::chrono::milliseconds duration) {
    if (options_.sleep) {
      options_.sleep(duration);
    } else {
      std::this_thread::sleep_for(duration);
    }
  }

  void Diagnose(const std::filesystem::path& path) {
    if (options_.diagnose_locks) options_.diagnose_locks(path);
  }

  const StagingSwapOptions& options_;
  ISwapFileSystem& fs_;
  const std::filesystem::path engine_;
  const std::filesystem::path staging_;
  const std::filesystem::path backup_;
};

}  // namespace

StagingSwapOptions DefaultStagingSwapOptions() {
  StagingSwapOptions options;
  options.sleep = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
  options.file_system = &RealSwapFileSystem();
  options.diagnose_locks = [](const std::filesystem::path& path) { DiagnoseLocks(path); };
  return options;
}

bool ApplyStagingUpdate() { return ApplyStagingUpdate(DefaultStagingSwapOptions()); }

bool ApplyStagingUpdate(const StagingSwapOptions& options) { return StagingSwap(options).Run(); }

}  // namespace quellix

// Replaces the installed engine ("engine") with the prepared one ("engine_staging") by renaming
// whole directories, keeping the previous tree as "engine_old" until the new one is in place and
// putting it back when the new one cannot take the engine's name. Every step is retried; the
// whole operation starts with a grace period for background scanners and a closing engine.
//
// Callable from any thread (the update worker after an update, the UI thread for the page's
// "applyEngineUpdate"); it takes no lock, so callers must not run two swaps at once. Blocks for
// the grace period plus up to 15 s per step that has to retry.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "launcher/install/staging_swap_file_system.h"

namespace quellix {

struct StagingSwapOptions {
  std::chrono::milliseconds grace{3000};
  std::chrono::milliseconds retry_pause{1000};
  int attempts = 15;
  // Every wait of the swap goes through here.
  std::function<void(std::chrono::milliseconds)> sleep;
  ISwapFileSystem* file_system = nullptr;
  // Writes the processes holding a directory to the log after a step gave up.
  std::function<void(const std::filesystem::path&)> diagnose_locks;
};

// The production settings: 3000 ms grace, 15 attempts 1000 ms apart, the real clock, the real
// file system and the lock diagnosis.
StagingSwapOptions DefaultStagingSwapOptions();

// True when the staging tree is now the engine directory. On false the engine directory holds
// the previous tree whenever it could be kept or restored; the staging tree stays for a retry.
bool ApplyStagingUpdate();
bool ApplyStagingUpdate(const StagingSwapOptions& options);

}  // namespace quellix

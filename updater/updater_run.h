// One run of the updater: wait for the launcher, verify the staging folder, copy it over the
// installation, record the version, start the new launcher. Everything goes to "updater.log".
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/clock/clock.h"
#include "updater/updater_log.h"

namespace quellix::updater {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// The launcher program in the destination folder: "QuellixLauncher" plus the platform's suffix.
std::string LauncherProgramName();

// What a run depends on besides its arguments and the files. The defaults are production's; tests
// shorten the waits, pass a clock and put the log into a folder of their own.
struct UpdaterSettings {
  std::filesystem::path log_path{kUpdaterLogFileName};
  std::chrono::milliseconds target_wait_timeout{30000};
  std::chrono::milliseconds target_poll_interval{50};
  // Lets the launcher's files settle after its process has gone.
  std::chrono::milliseconds pause_before_verify{500};
  IClock* clock = nullptr;  // nothing: the system clock
};

// args as the program received them, its own path first. Returns the exit code: 0 when the
// launcher-mode path ran to its end (even if the new launcher could not be started), 1 for missing
// arguments, failed verification, an unsupported mode or a failed copy.
int RunUpdater(const std::vector<std::string>& args, const UpdaterSettings& settings);

}  // namespace quellix::updater

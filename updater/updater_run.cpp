#include "updater/updater_run.h"

#include <exception>
#include <memory>

#include "common/process/process.h"
#include "common/text/utf.h"
#include "updater/launcher_replacement.h"
#include "updater/staging_verify.h"
#include "updater/updater_arguments.h"

namespace quellix::updater {
namespace {

constexpr std::string_view kLaunchMode = "launcher";

void WaitForTarget(const UpdaterArguments& arguments, const UpdaterSettings& settings,
                   IClock& clock, const UpdaterLog& log) {
  const int32_t pid = ParseTargetPid(arguments.target_pid);
  if (pid == 0) return;  // nothing to wait for, and nothing to say about it
  const std::unique_ptr<ProcessWatch> target = WatchProcess(pid);
  if (!target) {
    log.Write("Failed to open target process or already exited.");
    return;
  }
  log.Write("Waiting for target process " + arguments.target_pid + " to exit...");
  // Exit or time-out, the update goes on: a launcher still holding its files makes the copy fail.
  WaitForExit(*target, settings.target_wait_timeout, settings.target_poll_interval, clock);
  log.Write("Target process exited or wait timeout reached.");
}

// Copy, version file, start. Returns false only for a failed copy.
bool ExecuteLauncherUpdate(const UpdaterArguments& arguments, const UpdaterLog& log) {
  const std::filesystem::path staging_dir = PathFromUtf8(arguments.staging_dir);
  const std::filesystem::path dest_dir = PathFromUtf8(arguments.dest_dir);

  std::string copy_error;
  if (!CopyStagingOverInstall(staging_dir, dest_dir, &copy_error)) {
    log.Write("Error copying files: " + copy_error);
    return false;
  }
  log.Write("Successfully copied new launcher files.");

  if (!arguments.version.empty() && WriteLauncherVersionFile(dest_dir, arguments.version)) {
    log.Write("Successfully wrote launcher version " + arguments.version + " to " +
              std::string(kLauncherVersionFileName));
  }

  const std::string launcher_name = LauncherProgramName();
  const Status started = StartDetachedProgram(dest_dir / PathFromUtf8(launcher_name));
  if (started.ok()) {
    log.Write("Successfully launched new " + launcher_name);
  } else {
    log.Write("Failed to launch new launcher. Error: " + std::to_string(started.error().code));
  }
  return true;
}

}  // namespace

std::string LauncherProgramName() { return "QuellixLauncher" + std::string(ExecutableSuffix()); }

int RunUpdater(const std::vector<std::string>& args, const UpdaterSettings& settings) {
  IClock& clock = settings.clock != nullptr ? *settings.clock : SystemClock();
  const UpdaterLog log(settings.log_path);
  const UpdaterArguments arguments = ParseUpdaterArguments(args);

  log.Write("--- Quellix Updater Started ---");
  log.Write("Mode: " + arguments.mode);
  log.Write("Target PID: " + arguments.target_pid);
  log.Write("Staging Dir: " + arguments.staging_dir);
  log.Write("Dest Dir: " + arguments.dest_dir);
  if (!arguments.HasRequiredValues()) {
    log.Write("Error: Missing required arguments.");
    return kExitFailure;
  }

  WaitForTarget(arguments, settings, clock, log);
  clock.SleepFor(settings.pause_before_verify);

  log.Write("Verifying staging files integrity...");
  if (!VerifyStagingFiles(PathFromUtf8(arguments.staging_dir), log)) {
    log.Write("Error: Integrity check failed. Aborting update.");
    return kExitFailure;
  }
  log.Write("Integrity check passed.");
  // The mode is checked only after verification, so a bad mode still reports the staging state.
  if (arguments.mode != kLaunchMode) {
    log.Write("Error: Unsupported update mode: " + arguments.mode);
    return kExitFailure;
  }

  log.Write("Executing launcher update...");
  try {
    if (!ExecuteLauncherUpdate(arguments, log)) return kExitFailure;
  } catch (const std::exception& e) {
    // The file and process steps report errors as values; this catches what the library itself
    // may throw (allocation, path conversion) so that the run still ends with its closing line.
    log.Write("Exception during launcher update: " + TextFromSystemBytes(e.what()));
  }
  log.Write("--- Quellix Updater Finished ---");
  return kExitSuccess;
}

}  // namespace quellix::updater

#include "launcher/app/replace_job.h"

#include <system_error>

#include "common/text/utf.h"
#include "launcher/layout/install_layout.h"
#include "launcher/layout/state_files.h"

namespace quellix {
namespace {

#ifdef _WIN32
constexpr char kSeparators[] = "\\/";
#else
constexpr char kSeparators[] = "/";
#endif

// Copies beside the target and renames over it, so an interrupted copy never leaves a half-written
// launcher behind; the copy keeps the source's permissions (the execute bit).
bool CopyOver(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::filesystem::path partial = target;
  partial += ".replacing";
  std::error_code ec;
  if (!std::filesystem::copy_file(source, partial,
                                  std::filesystem::copy_options::overwrite_existing, ec)) {
    std::filesystem::remove(partial, ec);
    return false;
  }
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return false;
  }
  return true;
}

}  // namespace

ReplaceJobSystem RealReplaceJobSystem() {
  ReplaceJobSystem system;
  system.wait_for_process = [](ProcessId pid, std::chrono::milliseconds limit) {
    WaitForProcess(pid, limit);
  };
  system.sleep = [](std::chrono::milliseconds pause) { SystemClock().SleepFor(pause); };
  system.start = [](const SpawnRequest& request) { return SpawnProcess(request).ok(); };
  return system;
}

ReplaceOutcome RunReplaceJob(const ReplaceJob& job, const std::filesystem::path& source_program,
                             const ReplaceJobSystem& system) {
  // Ids 0 and below name no single process here (0 is "no number" in the argument).
  if (job.pid > 0) system.wait_for_process(job.pid, kReplaceWaitLimit);
  system.sleep(kReplacePause);

  const std::filesystem::path old_path = PathFromUtf8(job.old_path);
  if (!CopyOver(source_program, old_path)) return ReplaceOutcome::kCopyFailed;

  const size_t separator = job.old_path.find_last_of(kSeparators);
  if (separator != std::string::npos) {
    const std::string folder = job.old_path.substr(0, separator + 1);
    WriteStateFile(PathFromUtf8(folder + kLauncherVersionFileName), job.version);
  }

  SpawnRequest request;
  request.program = old_path;
  return system.start(request) ? ReplaceOutcome::kStarted : ReplaceOutcome::kStartFailed;
}

}  // namespace quellix

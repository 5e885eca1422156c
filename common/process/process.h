// Platform seam: starting programs and waiting for processes, for the launcher, the updater and the
// tools alike. Linux: posix_spawn / fork + exec, pidfd where the kernel offers it, waitpid and
// signal probes where it does not. Windows: CreateProcessW / OpenProcess / WaitForSingleObject.
// No system header here, so that each backend brings its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock/clock.h"
#include "common/result/result.h"

namespace quellix {

using ProcessId = int64_t;

struct SpawnRequest {
  std::filesystem::path program;
  std::vector<std::string> arguments;       // not including the program itself
  std::filesystem::path working_directory;  // empty: inherit
};

// Our own programs carry ".exe" on Windows and no suffix elsewhere.
std::string_view ExecutableSuffix();

// Starts the program as a child of this process. Its standard streams are inherited. The error
// is a system error whose code is the system's error number.
Result<ProcessId> SpawnProcess(const SpawnRequest& request);

// Starts the program with no arguments, this process's environment and current directory, and
// none of its handles, detached so that it outlives this process (not our child, not in our
// session). A system error when it could not be started.
Status StartDetachedProgram(const std::filesystem::path& program);

enum class WaitOutcome { kExited, kTimedOut, kNoSuchProcess, kFailed };

struct WaitResult {
  WaitOutcome outcome = WaitOutcome::kFailed;
  int exit_code = -1;  // for our own children that exited; -1 otherwise
};

// How often a wait looks again where the system cannot tell us about the end of a process.
inline constexpr std::chrono::milliseconds kProcessPollInterval{50};

// Waits for any process to end, at most `timeout` (negative: forever). For a child of ours the
// exit code is collected (and the child reaped). Where the system offers no way to be told of the
// end, the wait polls on `clock`.
WaitResult WaitForProcess(ProcessId pid, std::chrono::milliseconds timeout,
                          IClock& clock = SystemClock());

// A process being watched without waiting: the updater's view of the launcher it replaces.
class ProcessWatch {
 public:
  virtual ~ProcessWatch() = default;
  // Does not block and does not reap. Where the system can tell, a process that has ended counts
  // as exited even before its parent reaps it.
  virtual bool HasExited() = 0;
};

// Nothing when the process cannot be watched: it does not exist (or has already gone), or the pid
// is not a positive number (0 and negative values name process groups on POSIX).
std::unique_ptr<ProcessWatch> WatchProcess(ProcessId pid);

// Looks at the process every poll_interval until it has exited or timeout has passed. True when
// it exited in time.
bool WaitForExit(ProcessWatch& process, std::chrono::milliseconds timeout,
                 std::chrono::milliseconds poll_interval, IClock& clock);

// A program file held open, so that what is checked is what is started: whoever replaces the
// path afterwards changes nothing for this file.
class ProgramFile {
 public:
  ProgramFile() = default;
  ~ProgramFile();
  ProgramFile(ProgramFile&& other) noexcept;
  ProgramFile& operator=(ProgramFile&& other) noexcept;
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The backend's handle (a descriptor on POSIX); -1 when closed.
  int64_t handle() const { return handle_; }

 private:
  friend Result<ProgramFile> OpenProgramFile(const std::filesystem::path& path);
  ProgramFile(std::filesystem::path path, int64_t handle);

  std::filesystem::path path_;
  int64_t handle_ = -1;
};

// Opens a regular file for reading and starting; a symbolic link in the last place is refused.
Result<ProgramFile> OpenProgramFile(const std::filesystem::path& path);

// Reads from the file's current position; 0 at the end.
Result<size_t> ReadProgramFile(ProgramFile& file, char* buffer, size_t size);

// Adds the execute permission a downloaded program needs on POSIX; a no-op on Windows.
Status MakeExecutable(const std::filesystem::path& program);
Status MakeExecutable(ProgramFile& file);

// Starts the open file (not whatever its path names now) as SpawnProcess does.
// request.program becomes the program's own name (its first argument).
Result<ProcessId> SpawnProcess(const ProgramFile& file, const SpawnRequest& request);

// The system's text for an error number, e.g. "No such file or directory".
std::string SystemErrorMessage(int error_code);

}  // namespace quellix

// Platform seam: starting programs and waiting for processes (posix_spawn and pidfd on Linux,
// CreateProcessW / OpenProcess / WaitForSingleObject on Windows).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quellix {

using ProcessId = int64_t;

struct SpawnRequest {
  std::filesystem::path program;
  std::vector<std::string> arguments;       // not including the program itself
  std::filesystem::path working_directory;  // empty: inherit
};

struct SpawnResult {
  bool started = false;
  ProcessId pid = 0;
  int error_code = 0;  // the system's error number when not started
};

// Starts the program. Its standard streams are inherited.
SpawnResult SpawnProcess(const SpawnRequest& request);

enum class WaitOutcome { kExited, kTimedOut, kNoSuchProcess, kFailed };

struct WaitResult {
  WaitOutcome outcome = WaitOutcome::kFailed;
  int exit_code = -1;  // for our own children that exited; -1 otherwise
};

// Waits for any process to end, at most `timeout` (negative: forever). For a child of ours the
// exit code is collected (and the child reaped).
WaitResult WaitForProcess(ProcessId pid, std::chrono::milliseconds timeout);

// The system's text for an error number, e.g. "No such file or directory".
std::string SystemErrorMessage(int error_code);

// Adds the execute permission a downloaded program needs on POSIX; a no-op on Windows.
bool MakeExecutable(const std::filesystem::path& program, std::string& error);

}  // namespace quellix

// The replace job: a new copy of the launcher, started by an outside caller with
// "--replace-old OLD PID VERSION", waits for the old process, copies itself over OLD, records the
// version beside it and starts OLD. The process does nothing else and exits 0.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "common/process/process.h"
#include "launcher/app/command_line.h"

namespace quellix {

inline constexpr std::chrono::milliseconds kReplaceWaitLimit{15000};
inline constexpr std::chrono::milliseconds kReplacePause{500};

// The job's contact with the system, replaceable in tests.
struct ReplaceJobSystem {
  std::function<void(ProcessId, std::chrono::milliseconds)> wait_for_process;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<bool(const SpawnRequest&)> start;
};

ReplaceJobSystem RealReplaceJobSystem();

enum class ReplaceOutcome { kStarted, kCopyFailed, kStartFailed };

// source_program is the running program's own file.
ReplaceOutcome RunReplaceJob(const ReplaceJob& job, const std::filesystem::path& source_program,
                             const ReplaceJobSystem& system);

}  // namespace quellix

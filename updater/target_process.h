// The process the updater waits for (the launcher it replaces). Backends: target_process_linux.cpp
// (pidfd, or kill(pid, 0) where pidfd is unavailable); on Windows a SYNCHRONIZE handle.
#pragma once

#include <cstdint>
#include <memory>

namespace quellix::updater {

class TargetProcess {
 public:
  virtual ~TargetProcess() = default;
  // Does not block. A process that has ended counts as exited even before its parent reaps it.
  virtual bool HasExited() = 0;
};

// Nothing when the process cannot be opened: it does not exist (or has already gone), or the pid
// is not a positive number (0 and negative values name process groups on POSIX, never one process).
std::unique_ptr<TargetProcess> OpenTargetProcess(int32_t pid);

}  // namespace quellix::updater

// The two ways the Linux backend watches a process, open to tests so the fallback is exercised on
// kernels that have pidfd too.
#pragma once

#include <cstdint>
#include <memory>

#include "updater/target_process.h"

namespace quellix::updater {

// A pidfd: exact, immune to pid reuse, sees a zombie as exited. Nothing when the process does
// not exist or the kernel refuses pidfds.
std::unique_ptr<TargetProcess> OpenTargetProcessByPidfd(int32_t pid);

// kill(pid, 0) probing, for kernels without pidfd: a process that exists but belongs to another
// user (EPERM) is still watched. A zombie still counts as running here.
std::unique_ptr<TargetProcess> OpenTargetProcessBySignalProbe(int32_t pid);

}  // namespace quellix::updater

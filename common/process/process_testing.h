// Test switches for the process backend: the paths a system without pidfd takes (older kernels,
// seccomp profiles of containers and sandboxes) can then be run on one that has it.
#pragma once

namespace quellix {

// From now on pidfd_open fails with `error` (ENOSYS, EPERM, ...); 0 restores the real call.
void SetPidfdOpenFailureForTesting(int error);

}  // namespace quellix

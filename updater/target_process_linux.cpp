#include "updater/target_process_linux.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quellix::updater {
namespace {

class PidfdTargetProcess final : public TargetProcess {
 public:
  explicit PidfdTargetProcess(int pidfd) : pidfd_(pidfd) {}
  ~PidfdTargetProcess() override { close(pidfd_); }
  PidfdTargetProcess(const PidfdTargetProcess&) = delete;
  PidfdTargetProcess& operator=(const PidfdTargetProcess&) = delete;

  bool HasExited() override {
    pollfd entry{pidfd_, POLLIN, 0};
    int ready;
    do {
      ready = poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // The descriptor turns readable when the process terminates. A failed poll is taken as
    // "gone" so that a broken descriptor cannot hold the update up until the time-out.
    return ready != 0;
  }

 private:
  int pidfd_;
};

// The pidfd, or -1 with the reason in *error.
int OpenPidfd(int32_t pid, int* error) {
  const long pidfd = syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  *error = pidfd < 0 ? errno : 0;
  return static_cast<int>(pidfd);
}

bool ProcessExists(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

class SignalProbeTargetProcess final : public TargetProcess {
 public:
  explicit SignalProbeTargetProcess(pid_t pid) : pid_(pid) {}
  bool HasExited() override { return !ProcessExists(pid_); }

 private:
  pid_t pid_;
};

}  // namespace

std::unique_ptr<TargetProcess> OpenTargetProcessByPidfd(int32_t pid) {
  if (pid <= 0) return nullptr;
  int error = 0;
  const int pidfd = OpenPidfd(pid, &error);
  if (pidfd < 0) return nullptr;
  return std::make_unique<PidfdTargetProcess>(pidfd);
}

std::unique_ptr<TargetProcess> OpenTargetProcessBySignalProbe(int32_t pid) {
  if (pid <= 0 || !ProcessExists(pid)) return nullptr;
  return std::make_unique<SignalProbeTargetProcess>(pid);
}

std::unique_ptr<TargetProcess> OpenTargetProcess(int32_t pid) {
  if (pid <= 0) return nullptr;
  int error = 0;
  const int pidfd = OpenPidfd(pid, &error);
  if (pidfd >= 0) return std::make_unique<PidfdTargetProcess>(pidfd);
  // ESRCH: the process is gone, which is the answer. Anything else (ENOSYS on old kernels, EPERM
  // under a seccomp filter) means pidfds are not available here.
  if (error == ESRCH) return nullptr;
  return OpenTargetProcessBySignalProbe(pid);
}

}  // namespace quellix::updater

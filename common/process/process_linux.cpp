// Waiting for and watching processes on Linux. A pidfd tells exactly when a process ends and is
// immune to pid reuse; where pidfd_open is refused (ENOSYS on older kernels, EPERM under seccomp
// filters) our own children are waited for with waitpid and other processes are probed with
// kill(pid, 0) on the injected clock.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "common/process/process.h"
#include "common/process/process_testing.h"

namespace quellix {
namespace {

std::atomic<int> g_pidfd_open_failure{0};

// The pidfd, or -1 with errno set.
int PidfdOpen(pid_t pid) {
  const int forced = g_pidfd_open_failure.load();
  if (forced != 0) {
    errno = forced;
    return -1;
  }
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Collects the exit code of a child of ours that has ended; -1 if it is not our child.
int ReapIfChild(pid_t pid) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  return got == pid ? ExitCodeOf(status) : -1;
}

// A process that exists, even one of another user (EPERM). A zombie still counts as running.
bool ProcessExists(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

WaitResult Outcome(WaitOutcome outcome, int exit_code = -1) {
  WaitResult result;
  result.outcome = outcome;
  result.exit_code = exit_code;
  return result;
}

// What is left of the time-out on the clock; negative: forever.
class Deadline {
 public:
  Deadline(std::chrono::milliseconds timeout, IClock& clock)
      : forever_(timeout.count() < 0),
        end_ms_(clock.NowMs() + static_cast<uint64_t>(std::max<int64_t>(timeout.count(), 0))),
        clock_(clock) {}

  bool Passed() { return !forever_ && clock_.NowMs() >= end_ms_; }

  // Sleeps one poll step, never past the end.
  void Sleep() {
    std::chrono::milliseconds step = kProcessPollInterval;
    if (!forever_) {
      const uint64_t now = clock_.NowMs();
      const uint64_t left = end_ms_ > now ? end_ms_ - now : 0;
      step = std::min(step, std::chrono::milliseconds(std::max<uint64_t>(left, 1)));
    }
    clock_.SleepFor(step);
  }

 private:
  bool forever_;
  uint64_t end_ms_;
  IClock& clock_;
};

// Without pidfd: waitpid for a child of ours (which also collects its exit code), else probing.
WaitResult WaitWithoutPidfd(pid_t pid, std::chrono::milliseconds timeout, IClock& clock) {
  Deadline deadline(timeout, clock);
  if (timeout.count() < 0) {
    // Forever: a child of ours is simply waited for.
    int status = 0;
    pid_t got;
    do {
      got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got == pid) return Outcome(WaitOutcome::kExited, ExitCodeOf(status));
  } else {
    for (;;) {
      int status = 0;
      const pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid) return Outcome(WaitOutcome::kExited, ExitCodeOf(status));
      if (got < 0 && errno != EINTR) break;  // ECHILD: not ours, so probe instead
      if (deadline.Passed()) return Outcome(WaitOutcome::kTimedOut);
      deadline.Sleep();
    }
  }
  if (!ProcessExists(pid)) return Outcome(WaitOutcome::kNoSuchProcess);
  for (;;) {
    if (deadline.Passed()) return Outcome(WaitOutcome::kTimedOut);
    deadline.Sleep();
    if (!ProcessExists(pid)) return Outcome(WaitOutcome::kExited);
  }
}

class PidfdWatch final : public ProcessWatch {
 public:
  explicit PidfdWatch(int pidfd) : pidfd_(pidfd) {}
  ~PidfdWatch() override { close(pidfd_); }
  PidfdWatch(const PidfdWatch&) = delete;
  PidfdWatch& operator=(const PidfdWatch&) = delete;

  bool HasExited() override {
    pollfd entry{pidfd_, POLLIN, 0};
    int ready;
    do {
      ready = poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // The descriptor turns readable when the process terminates. A failed poll is taken as
    // "gone" so that a broken descriptor cannot hold a wait up until its time-out.
    return ready != 0;
  }

 private:
  int pidfd_;
};

class SignalProbeWatch final : public ProcessWatch {
 public:
  explicit SignalProbeWatch(pid_t pid) : pid_(pid) {}
  bool HasExited() override { return !ProcessExists(pid_); }

 private:
  pid_t pid_;
};

bool IsSinglePid(ProcessId pid) { return pid > 0 && pid == static_cast<pid_t>(pid); }

}  // namespace

void SetPidfdOpenFailureForTesting(int error) { g_pidfd_open_failure.store(error); }

WaitResult WaitForProcess(ProcessId pid, std::chrono::milliseconds timeout, IClock& clock) {
  if (!IsSinglePid(pid)) return Outcome(WaitOutcome::kNoSuchProcess);
  const pid_t id = static_cast<pid_t>(pid);
  const int fd = PidfdOpen(id);
  if (fd < 0) {
    if (errno == ESRCH) return Outcome(WaitOutcome::kNoSuchProcess);
    return WaitWithoutPidfd(id, timeout, clock);
  }
  pollfd entry{fd, POLLIN, 0};
  const int wait_ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  int ready;
  do {
    ready = poll(&entry, 1, wait_ms);
  } while (ready < 0 && errno == EINTR);
  close(fd);
  if (ready == 0) return Outcome(WaitOutcome::kTimedOut);
  if (ready < 0) return Outcome(WaitOutcome::kFailed);
  return Outcome(WaitOutcome::kExited, ReapIfChild(id));
}

std::unique_ptr<ProcessWatch> WatchProcess(ProcessId pid) {
  if (!IsSinglePid(pid)) return nullptr;
  const pid_t id = static_cast<pid_t>(pid);
  const int pidfd = PidfdOpen(id);
  if (pidfd >= 0) return std::make_unique<PidfdWatch>(pidfd);
  // ESRCH: the process is gone, which is the answer.
  if (errno == ESRCH || !ProcessExists(id)) return nullptr;
  return std::make_unique<SignalProbeWatch>(id);
}

}  // namespace quellix

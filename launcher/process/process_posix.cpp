/*
 * Starts and waits for processes on POSIX. SpawnProcess runs a program by path with posix_spawn,
 * giving the child an empty signal mask and default handlers, and returns its pid. WaitForProcess
 * polls a pidfd for that pid until the process ends or the timeout passes, and only then reaps it
 * with waitpid, so a process that is not our child can still be waited for, just without an exit
 * code.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/process/process.h"

// The child receives this process's current environment.
extern char** environ;

namespace quellix {
namespace {

// Returns -1 with errno set on failure; WaitForProcess tells ESRCH apart from other errors.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Collects the exit code of a child of ours that has ended; -1 if it is not our child.
int ReapIfChild(pid_t pid) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  // waitpid fails with ECHILD for a process that is not ours, so got differs from pid and -1 is
  // returned.
  if (got != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by a signal reports 128 plus the signal number, e.g. 137 for signal 9, as
  // shells do.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

SpawnResult SpawnProcess(const SpawnRequest& request) {
  SpawnResult result;
  const std::string program = PathToUtf8(request.program);
  std::vector<std::string> argv_storage;
  argv_storage.reserve(request.arguments.size() + 1);
  argv_storage.push_back(program);
  for (const auto& a : request.arguments) argv_storage.push_back(a);
  std::vector<char*> argv;
  // posix_spawn takes non-const pointers; they point into argv_storage, which must outlive the
  // call.
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!request.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, PathToUtf8(request.working_directory).c_str());
  }
  // Children get a fresh signal mask and default handlers, whatever this process changed.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  sigset_t default_signals;
  sigfillset(&default_signals);
  posix_spawnattr_setsigmask(&attributes, &empty_mask);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  // No PATH search is done, so program must be a path; the error number comes back as rc, not in
  // errno.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.error_code = rc;
    return result;
  }
  result.started = true;
  result.pid = pid;
  return result;
}

WaitResult WaitForProcess(ProcessId pid, std::chrono::milliseconds timeout) {
  WaitResult result;
  if (pid <= 0) {
    result.outcome = WaitOutcome::kNoSuchProcess;
    return result;
  }
  const int fd = PidfdOpen(static_cast<pid_t>(pid));
  if (fd < 0) {
    result.outcome = errno == ESRCH ? WaitOutcome::kNoSuchProcess : WaitOutcome::kFailed;
    return result;
  }
  pollfd entry{fd, POLLIN, 0};
  // A negative timeout becomes -1, which poll treats as waiting forever.
  const int wait_ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  int ready;
  do {
    ready = poll(&entry, 1, wait_ms);
  } while (ready < 0 && errno == EINTR);
  close(fd);
  if (ready == 0) {
    result.outcome = WaitOutcome::kTimedOut;
    return result;
  }
  // poll failed for another reason, so the outcome stays kFailed.
  if (ready < 0) return result;
  result.outcome = WaitOutcome::kExited;
  // Reaping frees the pid, so a later wait on the same pid reports kNoSuchProcess.
  result.exit_code = ReapIfChild(static_cast<pid_t>(pid));
  return result;
}

std::string SystemErrorMessage(int error_code) {
  return std::error_code(error_code, std::generic_category()).message();
}

bool MakeExecutable(const std::filesystem::path& program, std::string& error) {
  std::error_code ec;
  std::filesystem::permissions(program,
                               std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  return true;
}

}  // namespace quellix

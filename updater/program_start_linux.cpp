#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "updater/program_start.h"

extern char** environ;

namespace quellix::updater {
namespace {

// Child side only: async-signal-safe calls from here on (the parent may have other threads).
[[noreturn]] void ReportErrorAndExit(int report_fd, int error) {
  ssize_t written;
  do {
    written = write(report_fd, &error, sizeof error);
  } while (written < 0 && errno == EINTR);
  _exit(127);
}

// The new launcher gets none of the updater's descriptors: standard streams go to /dev/null and
// everything else closes on exec (the error pipe included, which is how the parent learns that
// exec succeeded).
void DropInheritedDescriptors() {
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    if (null_fd > STDERR_FILENO) close(null_fd);
  }
  close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
}

[[noreturn]] void RunLauncherChild(const char* program, char* const argv[], int report_fd) {
  // Keep the error pipe clear of the standard stream numbers that are about to be replaced.
  if (report_fd <= STDERR_FILENO) {
    const int moved = fcntl(report_fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) ReportErrorAndExit(report_fd, errno);
    report_fd = moved;
  }
  sigset_t empty;
  sigemptyset(&empty);
  sigprocmask(SIG_SETMASK, &empty, nullptr);
  DropInheritedDescriptors();
  execve(program, argv, environ);
  ReportErrorAndExit(report_fd, errno);
}

// The middle process: a session of its own, then the launcher as its child, then gone, so the
// launcher is adopted by init and is neither the updater's child nor in its terminal session.
[[noreturn]] void RunMiddleChild(const char* program, char* const argv[], int report_fd) {
  setsid();
  const pid_t launcher = fork();
  if (launcher < 0) ReportErrorAndExit(report_fd, errno);
  if (launcher == 0) RunLauncherChild(program, argv, report_fd);
  _exit(0);
}

}  // namespace

std::string_view ExecutableSuffix() { return ""; }

bool StartDetachedProgram(const std::filesystem::path& program, int* error_code) {
  // Everything the children need is made before fork.
  const std::string program_text = program.string();
  std::string argv0 = program_text;
  char* const argv[] = {argv0.data(), nullptr};

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *error_code = errno;
    return false;
  }
  const pid_t middle = fork();
  if (middle < 0) {
    *error_code = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return false;
  }
  if (middle == 0) {
    close(pipe_fds[0]);
    RunMiddleChild(program_text.c_str(), argv, pipe_fds[1]);
  }
  close(pipe_fds[1]);

  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe reaches end of file when exec succeeded (close-on-exec) and carries errno when it
  // did not.
  int child_error = 0;
  ssize_t got;
  do {
    got = read(pipe_fds[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  close(pipe_fds[0]);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    *error_code = child_error;
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // The middle process died before it could report anything.
    *error_code = ECHILD;
    return false;
  }
  return true;
}

}  // namespace quellix::updater

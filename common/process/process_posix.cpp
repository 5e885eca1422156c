// Starting programs on POSIX: posix_spawn for plain children, fork + exec where the child must do
// more than posix_spawn offers (a detached grandchild, a program started from a descriptor).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/process/child_environment.h"
#include "common/process/process.h"
#include "common/text/utf.h"

namespace quellix {
namespace {

// argv for exec: the strings stay in `storage`, which must outlive the pointers.
std::vector<char*> BuildArgv(std::vector<std::string>& storage) {
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

std::vector<std::string> ArgvStrings(const SpawnRequest& request) {
  std::vector<std::string> strings;
  strings.reserve(request.arguments.size() + 1);
  strings.push_back(PathToUtf8(request.program));
  for (const auto& a : request.arguments) strings.push_back(a);
  return strings;
}

Error SpawnError(int code, const std::filesystem::path& program) {
  return SystemError(code, "cannot start " + PathToUtf8(program) + ": " + SystemErrorMessage(code));
}

// Child side only, from here to the exec: async-signal-safe calls alone (the parent may have
// other threads).
[[noreturn]] void ReportErrorAndExit(int report_fd, int error) {
  ssize_t written;
  do {
    written = write(report_fd, &error, sizeof error);
  } while (written < 0 && errno == EINTR);
  _exit(127);
}

// Children get a fresh signal mask and default handlers, whatever this process changed.
void ResetSignals() {
  struct sigaction default_action;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &default_action, nullptr);  // SIGKILL and SIGSTOP refuse: harmless
  }
  sigset_t empty;
  sigemptyset(&empty);
  sigprocmask(SIG_SETMASK, &empty, nullptr);
}

// Moves the error pipe clear of the standard stream numbers a child may replace.
int KeepClearOfStandardStreams(int report_fd) {
  if (report_fd > STDERR_FILENO) return report_fd;
  const int moved = fcntl(report_fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) ReportErrorAndExit(report_fd, errno);
  return moved;
}

// A detached program gets none of our descriptors: standard streams go to /dev/null and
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

// Starts the descriptor's file. A script is run by its interpreter through /dev/fd/N, which
// exists only if the descriptor survives the exec; a compiled program needs no such thing, so the
// descriptor is left to close on exec unless the first attempt shows it is needed.
void ExecDescriptor(int program_fd, char* const argv[]) {
  fexecve(program_fd, argv, EnvironmentForStartedPrograms());
  if (errno != ENOENT) return;
  const int flags = fcntl(program_fd, F_GETFD);
  if (flags < 0 || fcntl(program_fd, F_SETFD, flags & ~FD_CLOEXEC) < 0) return;
  fexecve(program_fd, argv, EnvironmentForStartedPrograms());
}

// Waits for a child to report through the pipe: end of file means its exec succeeded, four bytes
// are the errno of the failure. Closes the read end.
int ReadChildError(int read_fd) {
  int child_error = 0;
  ssize_t got;
  do {
    got = read(read_fd, &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  close(read_fd);
  return got == static_cast<ssize_t>(sizeof child_error) ? child_error : 0;
}

void Reap(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string_view ExecutableSuffix() { return ""; }

Result<ProcessId> SpawnProcess(const SpawnRequest& request) {
  std::vector<std::string> argv_storage = ArgvStrings(request);
  std::vector<char*> argv = BuildArgv(argv_storage);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!request.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, PathToUtf8(request.working_directory).c_str());
  }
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
  const int rc = posix_spawn(&pid, argv_storage[0].c_str(), &actions, &attributes, argv.data(),
                             EnvironmentForStartedPrograms());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return SpawnError(rc, request.program);
  return ProcessId{pid};
}

Result<ProcessId> SpawnProcess(const ProgramFile& file, const SpawnRequest& request) {
  // Everything the child needs is made before fork.
  std::vector<std::string> argv_storage = ArgvStrings(request);
  if (request.program.empty()) argv_storage[0] = PathToUtf8(file.path());
  std::vector<char*> argv = BuildArgv(argv_storage);
  const std::string directory = PathToUtf8(request.working_directory);
  const int program_fd = static_cast<int>(file.handle());

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return SpawnError(errno, file.path());
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return SpawnError(error, file.path());
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    ResetSignals();
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      ReportErrorAndExit(pipe_fds[1], errno);
    }
    ExecDescriptor(program_fd, argv.data());
    ReportErrorAndExit(pipe_fds[1], errno);
  }
  close(pipe_fds[1]);
  const int child_error = ReadChildError(pipe_fds[0]);
  if (child_error != 0) {
    int status = 0;
    Reap(pid, &status);
    return SpawnError(child_error, file.path());
  }
  return ProcessId{pid};
}

Status StartDetachedProgram(const std::filesystem::path& program) {
  // Everything the children need is made before fork.
  const std::string program_text = PathToUtf8(program);
  std::string argv0 = program_text;
  char* const argv[] = {argv0.data(), nullptr};

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return SpawnError(errno, program);
  const pid_t middle = fork();
  if (middle < 0) {
    const int error = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return SpawnError(error, program);
  }
  if (middle == 0) {
    // The middle process: a session of its own, then the program as its child, then gone, so the
    // program is adopted by init and is neither our child nor in our terminal session.
    close(pipe_fds[0]);
    setsid();
    const pid_t grandchild = fork();
    if (grandchild < 0) ReportErrorAndExit(pipe_fds[1], errno);
    if (grandchild == 0) {
      const int report_fd = KeepClearOfStandardStreams(pipe_fds[1]);
      ResetSignals();
      DropInheritedDescriptors();
      execve(program_text.c_str(), argv, EnvironmentForStartedPrograms());
      ReportErrorAndExit(report_fd, errno);
    }
    _exit(0);
  }
  close(pipe_fds[1]);

  int status = 0;
  Reap(middle, &status);
  const int child_error = ReadChildError(pipe_fds[0]);
  if (child_error != 0) return SpawnError(child_error, program);
  // The middle process died before it could report anything.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return SpawnError(ECHILD, program);
  return Status::Ok();
}

ProgramFile::ProgramFile(std::filesystem::path path, int64_t handle)
    : path_(std::move(path)), handle_(handle) {}

ProgramFile::~ProgramFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

ProgramFile::ProgramFile(ProgramFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_) {
  other.handle_ = -1;
}

ProgramFile& ProgramFile::operator=(ProgramFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

Result<ProgramFile> OpenProgramFile(const std::filesystem::path& path) {
  int fd;
  do {
    // Without O_NONBLOCK a named pipe would hold the open until someone writes to it.
    fd = open(PathToUtf8(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    return SystemError(error, "cannot open " + PathToUtf8(path) + ": " + SystemErrorMessage(error));
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
    close(fd);
    return SystemError(error, PathToUtf8(path) + " is not a regular file");
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return ProgramFile(path, fd);
}

Result<size_t> ReadProgramFile(ProgramFile& file, char* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(static_cast<int>(file.handle()), buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    return SystemError(error,
                       "cannot read " + PathToUtf8(file.path()) + ": " + SystemErrorMessage(error));
  }
  return static_cast<size_t>(got);
}

Status MakeExecutable(const std::filesystem::path& program) {
  std::error_code ec;
  std::filesystem::permissions(program,
                               std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add, ec);
  if (ec) return SystemError(ec.value(), ec.message());
  return Status::Ok();
}

Status MakeExecutable(ProgramFile& file) {
  const int fd = static_cast<int>(file.handle());
  struct stat info;
  if (fstat(fd, &info) != 0 ||
      fchmod(fd, (info.st_mode & 07777) | S_IXUSR | S_IXGRP | S_IXOTH) != 0) {
    const int error = errno;
    return SystemError(error, SystemErrorMessage(error));
  }
  return Status::Ok();
}

std::string SystemErrorMessage(int error_code) {
  return std::error_code(error_code, std::generic_category()).message();
}

}  // namespace quellix

// Real processes for tests: a child that sleeps and exits, and a wait for a file that a detached
// process writes.
#pragma once

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "common/process/process.h"
#include "tests/support/temp_dir.h"

namespace quellix::testing {

// Polls for a file written by a detached process (it is not our child, so there is nothing to
// wait on); gives up after the deadline.
inline bool WaitForFileContent(const std::filesystem::path& path, std::string* content,
                               std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    const std::string text = ReadFile(path);
    if (!text.empty() && text.back() == '\n') {
      *content = text;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A process that is not ours: a shell's background job that sleeps 0.3 s. Its pid comes through a
// file in `folder`; the shell waits for it and is ours to wait for.
struct Grandchild {
  ProcessId shell = 0;
  pid_t pid = -1;
};
inline std::optional<Grandchild> StartGrandchild(const std::filesystem::path& folder) {
  const std::string pid_file = (folder / "grandchild.pid").string();
  const Result<ProcessId> shell =
      SpawnProcess({"/bin/sh",
                    {"-c", "sleep 0.3 & echo $! > '" + pid_file + ".tmp'; mv '" + pid_file +
                               ".tmp' '" + pid_file + "'; wait"},
                    {}});
  if (!shell.ok()) return std::nullopt;
  std::string pid_text;
  if (!WaitForFileContent(pid_file, &pid_text)) return std::nullopt;
  return Grandchild{*shell, static_cast<pid_t>(std::stol(pid_text))};
}

// A real child process that sleeps and exits; killed and reaped when the object goes.
class ChildProcess {
 public:
  explicit ChildProcess(std::chrono::milliseconds lifetime) : pid_(fork()) {
    if (pid_ == 0) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(lifetime);
      timespec remaining{static_cast<time_t>(seconds.count()),
                         static_cast<long>((lifetime - seconds).count() * 1000000)};
      while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
      }
      _exit(0);
    }
  }
  ~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Reap();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // True when the process has ended; it is left unreaped so its pid stays taken.
  bool HasEnded() const {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return false;
    }
    return info.si_pid == pid_;
  }
  void Kill() const { kill(pid_, SIGKILL); }
  void Reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

}  // namespace quellix::testing

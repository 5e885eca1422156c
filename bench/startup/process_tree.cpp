/*
 * Starts, watches and stops child process trees on Linux by reading /proc. BecomeSubreaper should
 * run first: orphaned descendants then reparent to this process, and SIGINT or SIGTERM only set a
 * flag that ReadUntil polls. StartProcess forks a silenced child in its own process group,
 * optionally with a pipe on a chosen descriptor that ReadUntil reads until a marker appears.
 * ProcessTree rebuilds descendants from one snapshot of every stat file, MemoryOf and CpuSeconds
 * sample one process, and EndTree and EndAllDescendants stop trees with SIGTERM, then SIGKILL.
 */
#include "bench/startup/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace quellix::bench {
namespace {

// Set by the signal handler and read by Interrupted; atomic so the polling loops see the change.
std::atomic<bool> g_interrupted{false};

void OnStopSignal(int) { g_interrupted = true; }

// /proc/PID/stat split after the command name (which may itself hold spaces and parentheses).
bool ReadStat(pid_t pid, char& state, pid_t& ppid, std::string& after) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The last ')' ends the command name; +2 skips it and the following space, and a line too short
  // for that is rejected.
  const size_t close_paren = line.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 > line.size()) return false;
  std::istringstream fields(line.substr(close_paren + 2));
  if (!(fields >> state >> ppid)) return false;
  std::getline(fields, after);
  return true;
}

bool IsLiving(pid_t pid) {
  char state = '?';
  pid_t ppid = 0;
  std::string after;
  // Zombie ('Z') and dead ('X') entries still have a stat file, so those states count as ended, as
  // does an unreadable stat.
  return ReadStat(pid, state, ppid, after) && state != 'Z' && state != 'X';
}

std::vector<std::pair<pid_t, pid_t>> AllParents() {
  std::vector<std::pair<pid_t, pid_t>> parent_of;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      // Non-numeric entries such as "self" parse to 0 and are skipped; a process that exits before
      // ReadStat is left out.
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid <= 0) continue;
      char state = '?';
      pid_t ppid = 0;
      std::string after;
      if (ReadStat(pid, state, ppid, after)) parent_of.emplace_back(pid, ppid);
    }
    closedir(proc);
  }
  return parent_of;
}

// Collects the orphans this process inherited, without waiting.
void ReapFinished() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace

void BecomeSubreaper() {
  // Orphans of any descendant come here rather than to init, so ProcessTree(getpid()) still finds
  // helpers whose parent died and ReapFinished can collect them.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Writes to a closed pipe then fail with EPIPE instead of killing this process.
  signal(SIGPIPE, SIG_IGN);
}

bool Interrupted() { return g_interrupted.load(); }

Child StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra,
                   int capture_fd, bool own_network) {
  int pipe_fds[2] = {-1, -1};
  // O_CLOEXEC keeps both ends out of the executed program except the copy dup2 installs on
  // capture_fd.
  if (capture_fd >= 0 && pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) {
    if (pipe_fds[0] >= 0) close(pipe_fds[0]);
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    return {};
  }
  if (pid == 0) {
    // A separate process group keeps a terminal SIGINT, sent to the foreground group, from
    // reaching the child directly.
    setpgid(0, 0);
    if (own_network) unshare(CLONE_NEWNET);  // without the right, the shared one will do
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    // The ignored SIGPIPE would survive exec, and until exec the handlers would only set a flag in
    // this copy, so all three go back to default.
    signal(SIGPIPE, SIG_DFL);
    // putenv keeps the pointers; they stay valid because env_extra lives until execvp replaces the
    // image.
    for (const auto& kv : env_extra) putenv(const_cast<char*>(kv.c_str()));
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    // Done after the /dev/null redirection, so a capture_fd of 1 or 2 ends up on the pipe.
    if (capture_fd >= 0) dup2(pipe_fds[1], capture_fd);  // dup2 clears close-on-exec
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 once no process holds the write end, which
  // ReadUntil reports as kEnded.
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

WaitResult ReadUntil(int fd, const std::string& marker, Clock::time_point deadline,
                     std::string& text) {
  char buffer[256];
  // text keeps bytes across calls, so a marker read earlier returns kFound at once.
  while (text.find(marker) == std::string::npos) {
    if (Interrupted()) return WaitResult::kInterrupted;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return WaitResult::kTimedOut;
    pollfd p{fd, POLLIN, 0};
    // Short slices, so an interrupt is seen soon even where poll is restarted.
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (ready < 0 && errno != EINTR) return WaitResult::kEnded;
    if (ready <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return WaitResult::kEnded;
    text.append(buffer, static_cast<size_t>(n));
  }
  return WaitResult::kFound;
}

const char* Describe(WaitResult result) {
  switch (result) {
    case WaitResult::kFound:
      return "found";
    case WaitResult::kEnded:
      return "the process ended first";
    case WaitResult::kTimedOut:
      return "timed out";
    case WaitResult::kInterrupted:
      return "interrupted";
  }
  return "?";
}

std::vector<pid_t> ProcessTree(pid_t root) {
  const auto parent_of = AllParents();
  std::vector<pid_t> tree{root};
  // Breadth-first over one snapshot: tree grows while i walks it, so grandchildren follow their
  // parents; root is first even if it no longer exists.
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, ppid] : parent_of) {
      if (ppid == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

Memory MemoryOf(pid_t pid) {
  Memory memory;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    // smaps_rollup figures are in kB, so "Pss: 20480 kB" gives 20.0 MiB.
    const double mib = std::atof(line.c_str() + line.find(':') + 1) / 1024.0;
    if (line.rfind("Pss:", 0) == 0) memory.pss_mib = mib;
    if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0) {
      memory.private_mib += mib;
    }
  }
  return memory;
}

double CpuSeconds(pid_t pid) {
  char state = '?';
  pid_t ppid = 0;
  std::string after;
  if (!ReadStat(pid, state, ppid, after)) return 0;
  // After state and parent: pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime
  // stime.
  std::istringstream fields(after);
  std::string field;
  double ticks = 0;
  // Fields 10 and 11 are utime and stime in clock ticks; 150 + 50 ticks at 100 ticks per second
  // give 2.0 s.
  for (int i = 1; i <= 11 && fields >> field; ++i) {
    if (i >= 10) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

namespace {

// Ends the processes in `known` (and whatever appears below `root` meanwhile, when root > 0):
// SIGTERM, then SIGKILL to what is still there after grace. Returns those still alive.
std::vector<pid_t> EndProcesses(std::vector<pid_t> known, pid_t root,
                                std::chrono::milliseconds grace) {
  // With root > 0, helpers started after the first snapshot are added so they are signalled too.
  auto refresh = [&known, root] {
    if (root <= 0) return;
    for (pid_t pid : ProcessTree(root)) {
      if (std::find(known.begin(), known.end(), pid) == known.end()) known.push_back(pid);
    }
  };
  // Signals go only to processes still below this one, never to a number some unrelated
  // process may have been given since.
  auto signal_known = [&known](int signal_number) {
    const std::vector<pid_t> mine = ProcessTree(getpid());
    for (pid_t pid : known) {
      if (std::find(mine.begin(), mine.end(), pid) != mine.end()) kill(pid, signal_number);
    }
  };
  auto all_gone = [&known] {
    ReapFinished();
    return std::none_of(known.begin(), known.end(), IsLiving);
  };
  // Politely first: the root ends its helpers itself when it can.
  signal_known(SIGTERM);
  const auto deadline = Clock::now() + grace;
  // Waits up to grace in 20 ms steps, reaping each time so collected zombies stop counting as
  // alive.
  while (!all_gone() && Clock::now() < deadline) {
    refresh();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // At most five SIGKILL rounds 50 ms apart, refreshing first since new descendants may appear
  // between rounds.
  for (int round = 0; round < 5 && !all_gone(); ++round) {
    refresh();
    signal_known(SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ReapFinished();
  std::vector<pid_t> left;
  for (pid_t pid : known) {
    if (IsLiving(pid)) left.push_back(pid);
  }
  return left;
}

}  // namespace

std::vector<pid_t> EndTree(const Child& child, std::chrono::milliseconds grace) {
  // Closing the read end first means a child still writing gets EPIPE or SIGPIPE instead of
  // blocking on a full pipe.
  if (child.out_fd >= 0) close(child.out_fd);
  if (child.pid <= 0) return {};
  // Taken before anything ends: once the root is gone its helpers are no longer below it (they
  // come to this process, the subreaper).
  return EndProcesses(ProcessTree(child.pid), child.pid, grace);
}

std::vector<pid_t> EndAllDescendants(std::chrono::milliseconds grace) {
  // A root of -1 turns off refresh, so only descendants living now are signalled.
  return EndProcesses(LivingDescendants(), -1, grace);
}

std::vector<pid_t> LivingDescendants() {
  ReapFinished();
  std::vector<pid_t> tree = ProcessTree(getpid());
  // ProcessTree puts this process first; only its descendants are returned.
  tree.erase(tree.begin());
  std::erase_if(tree, [](pid_t pid) { return !IsLiving(pid); });
  return tree;
}

}  // namespace quellix::bench

// Launcher start-up benchmark under its own Xvfb:
//   - start to page loaded (the web view's load finished, reported by --report-load), median of N
//     runs against the 1.0 s goal;
//   - proportional memory (PSS) of the launcher's process tree with the page idle, each process
//     listed, against the 300 MiB goal.
// Each run copies the launcher into a fresh install folder; the web-data folder is shared across
// runs (warm, as a user's second start is).
//
//   quellix_startup_bench [runs]     (default 7)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kLoadGoalSeconds = 1.0;
constexpr double kPssGoalMiB = 300.0;

struct Child {
  pid_t pid = -1;
  int out_fd = -1;
};

Child StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra,
                   bool capture_stdout, int extra_fd_target = -1) {
  int pipe_fds[2] = {-1, -1};
  if ((capture_stdout || extra_fd_target >= 0) && pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // its own group, so the whole tree can be ended at once
    for (const auto& kv : env_extra) putenv(const_cast<char*>(kv.c_str()));
    if (capture_stdout) dup2(pipe_fds[1], STDOUT_FILENO);
    if (extra_fd_target >= 0) dup2(pipe_fds[1], extra_fd_target);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDERR_FILENO);
    if (!capture_stdout) dup2(null_fd, STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

// Reads until the text contains `marker` or the stream ends; false when it never appeared.
bool ReadUntil(int fd, const std::string& marker, std::string& text) {
  char buffer[256];
  while (text.find(marker) == std::string::npos) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) return false;
    text.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void EndGroup(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(20000);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::vector<pid_t> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parent_of;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t close_paren = line.rfind(')');
      if (close_paren == std::string::npos) continue;
      std::istringstream rest(line.substr(close_paren + 2));
      char state;
      pid_t ppid;
      rest >> state >> ppid;
      parent_of.emplace_back(pid, ppid);
    }
    closedir(proc);
  }
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, ppid] : parent_of) {
      if (ppid == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

double PssMiB(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::atof(line.c_str() + 4) / 1024.0;
  }
  return 0;
}

// User + system CPU seconds the process has used so far.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close_paren = line.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::istringstream rest(line.substr(close_paren + 2));
  std::string field;
  double ticks = 0;
  // Fields 14 and 15 of the line (utime, stime) are the 12th and 13th after the name.
  for (int i = 1; i <= 13 && rest >> field; ++i) {
    if (i >= 12) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("quellix-startup-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "cache");

  // Xvfb picks a free display and writes its number to fd 3.
  Child xvfb =
      StartProcess({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                   {}, false, 3);
  std::string display_text;
  if (xvfb.pid < 0 || !ReadUntil(xvfb.out_fd, "\n", display_text)) {
    std::fprintf(stderr, "cannot start Xvfb\n");
    return 1;
  }
  const std::string display = ":" + display_text.substr(0, display_text.find('\n'));
  const std::vector<std::string> env = {"DISPLAY=" + display,
                                        "XDG_CACHE_HOME=" + (root / "cache").string(),
                                        "MESA_SHADER_CACHE_DISABLE=true"};

  std::vector<double> seconds;
  std::vector<double> cpu_seconds;
  double total_pss = 0;
  std::vector<std::pair<std::string, double>> processes;
  for (int run = 0; run < runs; ++run) {
    const auto install = root / ("install-" + std::to_string(run));
    std::filesystem::create_directories(install);
    std::filesystem::copy_file(QUELLIX_LAUNCHER_PATH, install / "QuellixLauncher");
    const auto start = Clock::now();
    Child launcher =
        StartProcess({(install / "QuellixLauncher").string(), "--report-load"}, env, true);
    std::string out;
    if (!ReadUntil(launcher.out_fd, "page loaded", out)) {
      std::fprintf(stderr, "run %d: the launcher ended before its page loaded\n", run);
      EndGroup(launcher.pid);
      EndGroup(xvfb.pid);
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    // CPU used by the whole tree up to the load: the part of start-up that does not depend on how
    // busy the machine is.
    double cpu = 0;
    for (pid_t pid : Descendants(launcher.pid)) cpu += CpuSeconds(pid);
    cpu_seconds.push_back(cpu);
    if (run == runs - 1) {
      sleep(3);  // the page idle
      for (pid_t pid : Descendants(launcher.pid)) {
        const double pss = PssMiB(pid);
        processes.emplace_back(ProcessName(pid) + " (" + std::to_string(pid) + ")", pss);
        total_pss += pss;
      }
    }
    close(launcher.out_fd);
    EndGroup(launcher.pid);
  }
  EndGroup(xvfb.pid);
  std::filesystem::remove_all(root);

  std::vector<double> sorted = seconds;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  std::printf("start to page loaded, %d runs: median %.3f s (min %.3f, max %.3f)\n", runs, median,
              sorted.front(), sorted.back());
  std::printf("  ratio to the %.1f s goal: %.2f\n", kLoadGoalSeconds, median / kLoadGoalSeconds);
  std::sort(cpu_seconds.begin(), cpu_seconds.end());
  double load1 = 0;
  std::ifstream("/proc/loadavg") >> load1;
  std::printf(
      "  CPU time of the process tree to page loaded: median %.3f s (load average %.2f on %ld "
      "cores while measuring)\n",
      cpu_seconds[cpu_seconds.size() / 2], load1, sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("PSS of the process tree with the page idle: %.1f MiB\n", total_pss);
  for (const auto& [name, pss] : processes) std::printf("  %-40s %8.1f MiB\n", name.c_str(), pss);
  std::printf("  ratio to the %.0f MiB goal: %.2f\n", kPssGoalMiB, total_pss / kPssGoalMiB);
  return 0;
}

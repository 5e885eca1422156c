// Launcher start-up benchmark under its own Xvfb. Each run copies the launcher into a fresh
// install folder and starts it with --report-load (a developer switch: build with the
// release-bench preset, see bench/startup/run.sh); the web-data folder is shared across runs
// (warm, as a user's second start is). Named measures, all by default:
//   load    start to page loaded, median of the runs, and the tree's CPU time to that point;
//   memory  proportional memory (PSS) of the launcher's process tree with the page idle, after
//           the last run, each process listed.
// Every wait has a time-out; on any failure the launcher's whole tree and Xvfb are ended and the
// benchmark says whether anything was left behind.
//
//   quellix_startup_bench [--runs N] [--timeout S] [--idle-seconds S] [--launcher PATH]
//                         [measure...]
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/startup/process_tree.h"
#include "bench/startup/tree_pages.h"

namespace {

using quellix::bench::Child;
using quellix::bench::Clock;
using quellix::bench::WaitResult;

constexpr double kLoadGoalSeconds = 0.4;
constexpr double kPssGoalMiB = 200.0;

struct Options {
  int runs = 7;
  double timeout_seconds = 30;  // for each wait
  double idle_seconds = 3;
  std::string launcher = QUELLIX_LAUNCHER_PATH;
  std::vector<std::string> measures;
};

// One launcher whose page has just loaded; its tree is still running.
struct LoadedRun {
  pid_t root = -1;
  int index = 0;
  bool last = false;
  double load_seconds = 0;
};

// Waits with the page idle; false when the benchmark was interrupted meanwhile.
bool IdleFor(double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    if (quellix::bench::Interrupted()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class Measure {
 public:
  virtual ~Measure() = default;
  // Called once each run's page has loaded; false ends the benchmark as failed.
  virtual bool AfterLoad(const LoadedRun& run) = 0;
  virtual void Print() const = 0;
};

class LoadMeasure : public Measure {
 public:
  bool AfterLoad(const LoadedRun& run) override {
    seconds_.push_back(run.load_seconds);
    // CPU used by the whole tree up to the load: the part of start-up that does not depend on
    // how busy the machine is.
    double cpu = 0;
    for (pid_t pid : quellix::bench::ProcessTree(run.root)) cpu += quellix::bench::CpuSeconds(pid);
    cpu_seconds_.push_back(cpu);
    return true;
  }

  void Print() const override {
    std::vector<double> sorted = seconds_;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::printf("start to page loaded, %zu runs: median %.3f s (min %.3f, max %.3f)\n",
                sorted.size(), median, sorted.front(), sorted.back());
    std::printf("  ratio to the %.1f s goal: %.2f\n", kLoadGoalSeconds, median / kLoadGoalSeconds);
    std::vector<double> cpu = cpu_seconds_;
    std::sort(cpu.begin(), cpu.end());
    double load1 = 0;
    std::ifstream("/proc/loadavg") >> load1;
    std::printf(
        "  CPU time of the process tree to page loaded: median %.3f s (load average %.2f on %ld "
        "cores while measuring)\n",
        cpu[cpu.size() / 2], load1, sysconf(_SC_NPROCESSORS_ONLN));
  }

 private:
  std::vector<double> seconds_;
  std::vector<double> cpu_seconds_;
};

class MemoryMeasure : public Measure {
 public:
  explicit MemoryMeasure(double idle_seconds) : idle_seconds_(idle_seconds) {}

  bool AfterLoad(const LoadedRun& run) override {
    if (!run.last) return true;
    if (!IdleFor(idle_seconds_)) return false;
    const std::vector<pid_t> tree = quellix::bench::ProcessTree(run.root);
    alone_mib_ = quellix::bench::DistinctResidentMib(tree);
    for (pid_t pid : tree) {
      const auto memory = quellix::bench::MemoryOf(pid);
      processes_.emplace_back(quellix::bench::ProcessName(pid) + " (" + std::to_string(pid) + ")",
                              memory);
      total_.pss_mib += memory.pss_mib;
      total_.private_mib += memory.private_mib;
    }
    return true;
  }

  void Print() const override {
    std::printf("PSS of the process tree with the page idle %.0f s: %.1f MiB (private %.1f MiB)\n",
                idle_seconds_, total_.pss_mib, total_.private_mib);
    for (const auto& [name, memory] : processes_) {
      std::printf("  %-40s %8.1f MiB (private %.1f MiB)\n", name.c_str(), memory.pss_mib,
                  memory.private_mib);
    }
    std::printf("  ratio to the %.0f MiB goal: %.2f\n", kPssGoalMiB, total_.pss_mib / kPssGoalMiB);
    if (alone_mib_) {
      std::printf("  the tree on a machine of its own (its resident pages, each once): %.1f MiB\n",
                  *alone_mib_);
    }
  }

 private:
  double idle_seconds_;
  std::optional<double> alone_mib_;
  quellix::bench::Memory total_;
  std::vector<std::pair<std::string, quellix::bench::Memory>> processes_;
};

struct NamedMeasure {
  std::string name;
  std::unique_ptr<Measure> measure;
};

// The measures by name; a new measure is one more class above and one more entry here.
std::unique_ptr<Measure> MakeMeasure(const std::string& name, const Options& options) {
  if (name == "load") return std::make_unique<LoadMeasure>();
  if (name == "memory") return std::make_unique<MemoryMeasure>(options.idle_seconds);
  return nullptr;
}
constexpr const char* kAllMeasures[] = {"load", "memory"};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--runs" && has_value) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--timeout" && has_value) {
      options.timeout_seconds = std::atof(argv[++i]);
    } else if (arg == "--idle-seconds" && has_value) {
      options.idle_seconds = std::atof(argv[++i]);
    } else if (arg == "--launcher" && has_value) {
      options.launcher = argv[++i];
    } else if (!arg.empty() && std::all_of(arg.begin(), arg.end(),
                                           [](unsigned char c) { return std::isdigit(c) != 0; })) {
      options.runs = std::max(1, std::atoi(arg.c_str()));  // the older form: a bare run count
    } else if (!arg.empty() && arg[0] != '-') {
      options.measures.push_back(arg);
    } else {
      return false;
    }
  }
  if (options.measures.empty())
    options.measures.assign(std::begin(kAllMeasures), std::end(kAllMeasures));
  return true;
}

Clock::time_point Deadline(const Options& options) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(options.timeout_seconds));
}

// Ends one tree and says so when anything of it outlived the attempt.
bool EndAndCheck(const Child& child, const char* what) {
  const auto left = quellix::bench::EndTree(child, std::chrono::milliseconds(1000));
  for (pid_t pid : left) {
    std::fprintf(stderr, "%s: process %d (%s) is still running\n", what, pid,
                 quellix::bench::ProcessName(pid).c_str());
  }
  return left.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: quellix_startup_bench [--runs N] [--timeout S] [--idle-seconds S] "
                 "[--launcher PATH] [load] [memory]\n");
    return 2;
  }
  std::vector<NamedMeasure> measures;
  for (const auto& name : options.measures) {
    auto measure = MakeMeasure(name, options);
    if (!measure) {
      std::fprintf(stderr, "unknown measure: %s\n", name.c_str());
      return 2;
    }
    measures.push_back({name, std::move(measure)});
  }
  quellix::bench::BecomeSubreaper();

  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("quellix-startup-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "cache");
  Child xvfb;
  Child launcher;
  // Every way out goes through here: nothing this benchmark started may outlive it.
  auto finish = [&](bool ok) {
    bool clean = EndAndCheck(launcher, "launcher");
    clean = EndAndCheck(xvfb, "Xvfb") && clean;
    // A helper still starting while its parent ended is below nobody but this process now.
    const auto stray = quellix::bench::LivingDescendants();
    for (pid_t pid : stray) {
      std::fprintf(stderr, "ending stray process %d (%s)\n", pid,
                   quellix::bench::ProcessName(pid).c_str());
    }
    for (pid_t pid : quellix::bench::EndAllDescendants(std::chrono::milliseconds(1000))) {
      std::fprintf(stderr, "left behind: process %d (%s)\n", pid,
                   quellix::bench::ProcessName(pid).c_str());
      clean = false;
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (!ok) std::fprintf(stderr, "processes left behind: %s\n", clean ? "none" : "SOME");
    return ok && clean ? 0 : 1;
  };

  // Xvfb picks a free display and writes its number to descriptor 3.
  xvfb = quellix::bench::StartProcess(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {}, 3);
  std::string display_text;
  const WaitResult display_wait =
      xvfb.pid < 0 ? WaitResult::kEnded
                   : quellix::bench::ReadUntil(xvfb.out_fd, "\n", Deadline(options), display_text);
  if (display_wait != WaitResult::kFound) {
    std::fprintf(stderr, "Xvfb gave no display: %s\n", quellix::bench::Describe(display_wait));
    return finish(false);
  }
  const std::string display = ":" + display_text.substr(0, display_text.find('\n'));
  // GTK prefers a Wayland session it finds in the environment over DISPLAY: the launcher would
  // open on the desktop the benchmark runs from, not on its own X server.
  const std::vector<std::string> env = {"DISPLAY=" + display, "GDK_BACKEND=x11",
                                        "XDG_CACHE_HOME=" + (root / "cache").string(),
                                        "MESA_SHADER_CACHE_DISABLE=true"};

  for (int run = 0; run < options.runs; ++run) {
    const auto install = root / ("install-" + std::to_string(run));
    std::filesystem::create_directories(install);
    std::error_code copy_error;
    std::filesystem::copy_file(options.launcher, install / "QuellixLauncher", copy_error);
    if (copy_error) {
      std::fprintf(stderr, "cannot copy %s: %s\n", options.launcher.c_str(),
                   copy_error.message().c_str());
      return finish(false);
    }
    const auto start = Clock::now();
    launcher = quellix::bench::StartProcess(
        {(install / "QuellixLauncher").string(), "--report-load"}, env, 1, /*own_network=*/true);
    std::string out;
    const WaitResult loaded =
        launcher.pid < 0
            ? WaitResult::kEnded
            : quellix::bench::ReadUntil(launcher.out_fd, "page loaded", Deadline(options), out);
    if (loaded != WaitResult::kFound) {
      std::fprintf(stderr,
                   "run %d: no \"page loaded\" within %.1f s: %s (a launcher without the developer "
                   "switches never reports it)\n",
                   run, options.timeout_seconds, quellix::bench::Describe(loaded));
      return finish(false);
    }
    LoadedRun loaded_run{launcher.pid, run, run == options.runs - 1,
                         std::chrono::duration<double>(Clock::now() - start).count()};
    for (auto& named : measures) {
      if (!named.measure->AfterLoad(loaded_run)) {
        std::fprintf(stderr, "run %d: measure %s failed\n", run, named.name.c_str());
        return finish(false);
      }
    }
    const bool ended = EndAndCheck(launcher, "launcher");
    launcher = {};
    if (!ended) return finish(false);
  }

  const int status = finish(true);
  for (const auto& named : measures) named.measure->Print();
  return status;
}

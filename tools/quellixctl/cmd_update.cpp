// quellixctl update: runs one update task of the launcher's update manager on the install rooted
// at --base and prints every message the page would receive, one JSON text per line.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/layout/install_layout.h"
#include "launcher/queue/ui_queue.h"
#include "launcher/update/ui_update_observer.h"
#include "launcher/update/update_manager.h"
#include "launcher/update/update_strategy.h"
#include "tools/quellixctl/command_table.h"

namespace quellix::ctl {
namespace {

std::atomic<bool> g_interrupted{false};
extern "C" void InterruptOnSignal(int) { g_interrupted.store(true); }

// Stands in for the page: prints each message as it arrives and remembers whether the task
// completed.
class PrintingQueue : public IUiQueue {
 public:
  void Post(int /*kind*/, std::string text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    if (text.find("\"updateProgress\":100,") != std::string::npos) completed_ = true;
  }
  bool completed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return completed_;
  }

 private:
  std::mutex mutex_;
  bool completed_ = false;
};

struct UpdateArguments {
  std::string base, url, version, variant, sha256;
  uint64_t size = 0;
  bool delta = false;
  bool launcher = false;
  std::string ca_file;
};

bool ParseArguments(const std::vector<std::string>& args, UpdateArguments& out,
                    std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& target) {
      if (i + 1 >= args.size()) return false;
      target = args[++i];
      return true;
    };
    bool ok = true;
    if (a == "--base") {
      ok = value(out.base);
    } else if (a == "--url") {
      ok = value(out.url);
    } else if (a == "--version") {
      ok = value(out.version);
    } else if (a == "--variant") {
      ok = value(out.variant);
    } else if (a == "--sha256") {
      ok = value(out.sha256);
    } else if (a == "--ca-file") {
      ok = value(out.ca_file);
    } else if (a == "--size") {
      std::string text;
      ok =
          value(text) && !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
      if (ok) out.size = std::stoull(text);
    } else if (a == "--delta") {
      out.delta = true;
    } else if (a == "--launcher") {
      out.launcher = true;
    } else {
      error = "unknown argument " + a;
      return false;
    }
    if (!ok) {
      error = "missing or bad value for " + a;
      return false;
    }
  }
  if (out.base.empty() || out.url.empty() || out.version.empty()) {
    error = "--base, --url and --version are required";
    return false;
  }
  if (out.delta && out.launcher) {
    error = "--delta and --launcher exclude each other";
    return false;
  }
  return true;
}

int RunUpdate(const std::vector<std::string>& args) {
  UpdateArguments a;
  std::string error;
  if (!ParseArguments(args, a, error)) return UsageError("update", error);

  // The install at --base is the launcher's folder for this run: layout, log and free-space
  // check all follow it, as they follow the program's folder in the launcher.
  const std::filesystem::path base = std::filesystem::absolute(PathFromUtf8(a.base));
  SetBaseDirectoryOverride(base);
  PrepareBaseDirectories();  // as the launcher's start-up does: base, tmp, engine, current dir
  std::error_code ec;
  if (!std::filesystem::equivalent(std::filesystem::current_path(), base, ec) || ec) {
    std::fprintf(stderr, "quellixctl: cannot use %s as the install folder\n", a.base.c_str());
    return kExitFailed;
  }

  std::unique_ptr<IUpdateStrategy> strategy = CreateUpdateStrategy(a.launcher, a.delta);
  if (!strategy) {
    std::fprintf(stderr, "quellixctl: no update strategy for this kind of package\n");
    return kExitFailed;
  }
  const std::string variant = a.launcher ? kLauncherVariant : a.variant;

  PrintingQueue queue;
  SetUiQueue(&queue);
  std::signal(SIGINT, InterruptOnSignal);
  std::signal(SIGTERM, InterruptOnSignal);
  {
    UpdateManager manager;
    if (!a.ca_file.empty()) {
      HttpOptions options;
      options.ca_file = PathFromUtf8(a.ca_file);
      manager.SetHttpOptions(options);
    }
    manager.SetCloseRequestHandler(
        [] { std::fprintf(stderr, "quellixctl: the launcher would close now\n"); });
    UpdateTaskRequest request;
    request.strategy = std::move(strategy);
    request.download_url = a.url;
    request.version = a.version;
    request.gpu_variant = variant;
    request.checksum_sha256 = a.sha256;
    request.uncompressed_size_bytes = a.size;
    request.observer = &UIUpdateObserver::Instance();
    if (!manager.StartUpdateTask(std::move(request)).ok()) {
      std::fprintf(stderr, "quellixctl: the update task could not be started\n");
      SetUiQueue(nullptr);
      return kExitFailed;
    }
    // Destroying the manager on Ctrl-C cancels the task at its next chunk.
    while (!manager.WaitUntilIdle(std::chrono::milliseconds(100)) && !g_interrupted.load()) {
    }
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  SetUiQueue(nullptr);
  return queue.completed() ? kExitOk : kExitFailed;
}

const Registration kRegistration(
    {"update",
     "update --base DIR --url URL --version V [--variant NAME] --sha256 HEX [--size BYTES] "
     "[--delta | --launcher] [--ca-file PEM]",
     "run one update task on the install at DIR, printing the page's messages as JSON lines",
     RunUpdate});

}  // namespace
}  // namespace quellix::ctl

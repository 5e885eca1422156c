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
#include "launcher/bridge/page_update_observer.h"
#include "launcher/layout/install_layout.h"
#include "launcher/queue/ui_queue.h"
#include "launcher/update/update_manager.h"
#include "launcher/update/update_strategy.h"
#include "tools/quellixctl/command_table.h"
#include "tools/quellixctl/install_folder.h"
#include "tools/quellixctl/options.h"

namespace quellix::ctl {
namespace {

// Set from the signal handler and polled by the wait loop in RunUpdate. It is an atomic bool, so
// the handler's store and the loop's load do not race.
std::atomic<bool> g_interrupted{false};
extern "C" void InterruptOnSignal(int) { g_interrupted.store(true); }

// Stands in for the page: prints each message as it arrives and remembers whether the task
// completed.
class PrintingQueue : public IUiQueue {
 public:
  // The mutex keeps each printed line whole and guards completed_ against a concurrent completed()
  // call. fflush makes each message visible at once, even when standard output is a pipe.
  void Post(int /*kind*/, std::string text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    // Completion is recognised by the text alone: any message holding "updateProgress":100
    // followed by a comma marks the task done, and the flag never goes back to false.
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

// Filled by ParseArguments. Empty strings mean an option was not given, and size stays 0 without
// --size.
struct UpdateArguments {
  std::string base, url, version, variant, sha256;
  uint64_t size = 0;
  bool delta = false;
  bool launcher = false;
  std::string ca_file;
};

Result<UpdateArguments> ParseArguments(const std::vector<std::string>& args) {
  const Result<ParsedOptions> parsed = ParseOptions(args, {{"--base", true},
                                                           {"--url", true},
                                                           {"--version", true},
                                                           {"--variant", true},
                                                           {"--sha256", true},
                                                           {"--ca-file", true},
                                                           {"--size", true},
                                                           {"--delta", false},
                                                           {"--launcher", false}});
  if (!parsed.ok()) return parsed.error();
  UpdateArguments out;
  out.base = parsed->Value("--base");
  out.url = parsed->Value("--url");
  out.version = parsed->Value("--version");
  out.variant = parsed->Value("--variant");
  out.sha256 = parsed->Value("--sha256");
  out.ca_file = parsed->Value("--ca-file");
  out.delta = parsed->Has("--delta");
  out.launcher = parsed->Has("--launcher");
  if (parsed->Has("--size")) {
    const std::string text = parsed->Value("--size");
    // At most 19 digits: the largest, 9999999999999999999, is below 2^64 (about 1.8e19), so
    // std::stoull cannot overflow. Signs and spaces are refused.
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      return MakeError(ErrorCategory::kInvalidInput, "--size takes a number of bytes");
    }
    out.size = std::stoull(text);
  }
  // Checked after all parsing, so a bad --size is reported before any missing option.
  if (out.base.empty() || out.url.empty() || out.version.empty()) {
    return MakeError(ErrorCategory::kInvalidInput, "--base, --url and --version are required");
  }
  if (out.delta && out.launcher) {
    return MakeError(ErrorCategory::kInvalidInput, "--delta and --launcher exclude each other");
  }
  return out;
}

int RunUpdate(const std::vector<std::string>& args) {
  const Result<UpdateArguments> parsed = ParseArguments(args);
  if (!parsed.ok()) return UsageError("update", parsed.message());
  const UpdateArguments& a = *parsed;

  // The install at --base is the launcher's folder for this run: layout, log and free-space
  // check all follow it, as they follow the program's folder in the launcher. It is made as the
  // launcher's start-up makes it: base, tmp, engine.
  Result<ScopedInstallFolder> folder = ScopedInstallFolder::Enter(a.base, true);
  if (!folder.ok()) {
    std::fprintf(stderr, "quellixctl: %s\n", folder.message().c_str());
    return kExitFailed;
  }

  // A null strategy means CreateUpdateStrategy has none for this pair of flags.
  std::unique_ptr<IUpdateStrategy> strategy = CreateUpdateStrategy(a.launcher, a.delta);
  if (!strategy) {
    std::fprintf(stderr, "quellixctl: no update strategy for this kind of package\n");
    return kExitFailed;
  }
  // A launcher package always uses kLauncherVariant; --variant only counts for engine packages.
  const std::string variant = a.launcher ? kLauncherVariant : a.variant;

  PrintingQueue queue;
  // Messages for the page now go to this queue. It is cleared before every return below, since the
  // queue is a local that dies with the function.
  SetUiQueue(&queue);
  std::signal(SIGINT, InterruptOnSignal);
  std::signal(SIGTERM, InterruptOnSignal);
  {
    // Scoped so that the manager, and with it any running task, is gone before the signal handlers
    // are reset and the queue is cleared.
    UpdateManager manager;
    if (!a.ca_file.empty()) {
      HttpOptions options;
      options.ca_file = PathFromUtf8(a.ca_file);
      manager.SetHttpOptions(options);
    }
    // Reports the close request instead of closing anything.
    manager.SetCloseRequestHandler(
        [] { std::fprintf(stderr, "quellixctl: the launcher would close now\n"); });
    UpdateTaskRequest request;
    request.strategy = std::move(strategy);
    request.download_url = a.url;
    request.version = a.version;
    request.gpu_variant = variant;
    request.checksum_sha256 = a.sha256;
    request.uncompressed_size_bytes = a.size;
    request.observer = &PageUpdateObserver::Instance();
    // If the task cannot start, the function returns at once, and the manager is destroyed on the
    // way out.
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
  // Success only if a completion message was seen; an interrupted or failed task exits with
  // kExitFailed.
  return queue.completed() ? kExitOk : kExitFailed;
}

const Registration kRegistration(
    {"update",
     "update --base DIR --url URL --version V [--variant NAME] [--sha256 HEX] [--size BYTES] "
     "[--delta | --launcher] [--ca-file PEM]",
     "run one update task on the install at DIR, printing the page's messages as JSON lines",
     RunUpdate});

}  // namespace
}  // namespace quellix::ctl

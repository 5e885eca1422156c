// Runs one full engine update into an install folder, as the launcher's "startUpdate" does, and
// prints how long it took. The grace period of the swap can be shortened (--grace-ms), so the
// benchmark measures the work and the reliability run reaches the swap quickly.
//
//   bench_install_update --base DIR --url URL --sha256 HEX --version V [--variant X] [--grace-ms N]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "common/text/utf.h"
#include "launcher/install/staging_swap.h"
#include "launcher/layout/install_layout.h"
#include "launcher/update/engine_full_strategy.h"
#include "launcher/update/update_manager.h"

namespace {

// Prints to stderr when each reported state is first seen, in milliseconds since the start, so a
// run shows where its time goes.
class PrintingObserver final : public quellix::IUpdateObserver {
 public:
  void OnProgress(int32_t, double, int32_t, const std::string& state) override {
    if (state == last_state_) return;
    last_state_ = state;
    std::fprintf(stderr, "%8.1f ms %s\n", ElapsedMs(), state.c_str());
  }
  void OnError(const std::string& message) override {
    error = message;
    std::fprintf(stderr, "error: %s\n", message.c_str());
  }
  void OnComplete(const std::string&, bool) override { completed = true; }
  double ElapsedMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }
  std::string error;
  bool completed = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

 private:
  std::string last_state_;
};

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args{{"--variant", "bench"}, {"--grace-ms", "3000"}};
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--base", "--url", "--version"}) {
    if (args.count(required) == 0) {
      std::fprintf(stderr,
                   "usage: bench_install_update --base DIR --url URL --sha256 HEX --version V "
                   "[--variant X] [--grace-ms N]\n");
      return 2;
    }
  }
  const std::filesystem::path base =
      std::filesystem::absolute(quellix::PathFromUtf8(args["--base"]));
  std::filesystem::create_directories(base / quellix::kTempFolderName);
  quellix::SetBaseDirectoryOverride(base);
  std::filesystem::current_path(base);

  const auto grace = std::chrono::milliseconds(std::stol(args["--grace-ms"]));
  auto swap = [grace] {
    quellix::StagingSwapOptions options = quellix::DefaultStagingSwapOptions();
    options.grace = grace;
    return quellix::ApplyStagingUpdate(options);
  };

  PrintingObserver observer;
  quellix::UpdateManager manager;
  observer.start = std::chrono::steady_clock::now();
  quellix::UpdateTaskRequest request;
  request.strategy = std::make_unique<quellix::EngineFullUpdateStrategy>(swap);
  request.download_url = args["--url"];
  request.version = args["--version"];
  request.gpu_variant = args["--variant"];
  request.checksum_sha256 = args["--sha256"];
  request.observer = &observer;
  if (!manager.StartUpdateTask(std::move(request)).ok()) {
    std::fprintf(stderr, "the update task could not be started\n");
    return 1;
  }
  manager.WaitUntilIdle(std::chrono::hours(1));
  const double elapsed_ms = observer.ElapsedMs();
  std::printf("elapsed_ms=%.1f result=%s\n", elapsed_ms, observer.completed ? "ok" : "failed");
  return observer.completed ? 0 : 1;
}

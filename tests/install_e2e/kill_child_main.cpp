// The child of the kill tests: runs one engine update in an install, with the real update
// manager, downloader, extractor, strategy and swap, and can die by SIGKILL at a chosen step of
// the swap's file-system work. The parent kills it at the other phases from outside.
//
// usage: quellix_install_kill_child BASE URL SHA256 VERSION full|delta GRACE_MS KILL_STEP
//   KILL_STEP: 0 never; N dies before the swap's N-th file-system call; -N dies half-way
//   through it (a removal that has removed part of the tree).
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/staging_swap.h"
#include "launcher/layout/install_layout.h"
#include "launcher/update/engine_delta_strategy.h"
#include "launcher/update/engine_full_strategy.h"
#include "launcher/update/update_manager.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Die() {
  raise(SIGKILL);
  std::abort();
}

// Removes about half of the regular files below path, as a removal cut off part way would.
void RemoveHalf(const fs::path& path) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error)) files.push_back(it->path());
  }
  for (size_t i = 0; i < files.size() / 2; ++i) fs::remove(files[i], error);
}

class KillingFileSystem final : public quellix::ISwapFileSystem {
 public:
  explicit KillingFileSystem(int kill_step) : kill_step_(kill_step) {}

  bool Exists(const fs::path& path, std::error_code& error) override {
    Step(path, false);
    return quellix::RealSwapFileSystem().Exists(path, error);
  }
  std::error_code RemoveAll(const fs::path& path) override {
    Step(path, true);
    return quellix::RealSwapFileSystem().RemoveAll(path);
  }
  std::error_code Rename(const fs::path& from, const fs::path& to) override {
    Step(from, false);
    return quellix::RealSwapFileSystem().Rename(from, to);
  }

 private:
  void Step(const fs::path& path, bool removal) {
    ++steps_;
    if (steps_ == kill_step_) Die();
    if (steps_ == -kill_step_) {
      if (removal) RemoveHalf(path);
      Die();
    }
  }

  int kill_step_;
  int steps_ = 0;
};

class CompletionObserver final : public quellix::IUpdateObserver {
 public:
  void OnProgress(int32_t, double, int32_t, const std::string&) override {}
  void OnError(const std::string& message) override {
    std::fprintf(stderr, "update error: %s\n", message.c_str());
  }
  void OnComplete(const std::string&, bool) override { completed = true; }
  bool completed = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: quellix_install_kill_child BASE URL SHA256 VERSION full|delta GRACE_MS "
                 "KILL_STEP\n");
    return 2;
  }
  const fs::path base = quellix::PathFromUtf8(argv[1]);
  quellix::SetBaseDirectoryOverride(base);
  fs::current_path(base);
  const bool delta = std::string(argv[5]) == "delta";
  const std::chrono::milliseconds grace(std::atol(argv[6]));
  KillingFileSystem file_system(std::atoi(argv[7]));

  auto swap = [&] {
    quellix::StagingSwapOptions options = quellix::DefaultStagingSwapOptions();
    options.grace = grace;
    options.retry_pause = std::chrono::milliseconds(0);
    options.file_system = &file_system;
    return quellix::ApplyStagingUpdate(options);
  };
  CompletionObserver observer;
  quellix::UpdateTaskRequest request;
  if (delta) {
    request.strategy = std::make_unique<quellix::EngineDeltaUpdateStrategy>(swap);
  } else {
    request.strategy = std::make_unique<quellix::EngineFullUpdateStrategy>(swap);
  }
  request.download_url = argv[2];
  request.checksum_sha256 = argv[3];
  request.version = argv[4];
  request.gpu_variant = "cuda12";
  request.observer = &observer;
  quellix::UpdateManager manager;
  if (!manager.StartUpdateTask(std::move(request)).ok()) return 1;
  manager.WaitUntilIdle(std::chrono::hours(1));
  return observer.completed ? 0 : 1;
}

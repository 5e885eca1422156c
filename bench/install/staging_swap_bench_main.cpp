// The staging swap renames whole folders, so swapping a 10-file engine and a 10,000-file engine
// must take the same time. Prints, for both sizes, the median time the engine folder is away
// (from the backup rename until the staging rename has finished) and the median time of the
// whole operation without its grace period, which also deletes the previous tree and so grows
// with the number of files; then the ratios 10,000 : 10.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/install/staging_swap.h"
#include "launcher/layout/install_layout.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times the renames: the first rename starts the window, the one onto the engine name ends it.
class TimedFileSystem final : public quellix::ISwapFileSystem {
 public:
  Clock::time_point window_start, window_end;
  quellix::Result<bool> Exists(const fs::path& path) override {
    return quellix::RealSwapFileSystem().Exists(path);
  }
  quellix::Status RemoveAll(const fs::path& path) override {
    return quellix::RealSwapFileSystem().RemoveAll(path);
  }
  quellix::Status Rename(const fs::path& from, const fs::path& to) override {
    if (from.filename() == quellix::kEngineFolderName) window_start = Clock::now();
    quellix::Status renamed = quellix::RealSwapFileSystem().Rename(from, to);
    if (to.filename() == quellix::kEngineFolderName) window_end = Clock::now();
    return renamed;
  }
};

void WriteTree(const fs::path& root, int files) {
  for (int i = 0; i < files; ++i) {
    // Names built by appending: GCC 12 at -O3 warns falsely on "literal" + std::string.
    std::string folder = "d";
    folder += std::to_string(i / 100);
    std::string file = "f";
    file += std::to_string(i);
    file += ".bin";
    const fs::path dir = root / folder;
    fs::create_directories(dir);
    std::ofstream(dir / file) << "engine file " << i;
  }
}

struct Sample {
  double window_ms;
  double total_ms;
};

Sample SwapOnce(const fs::path& base, int files) {
  fs::remove_all(base);
  WriteTree(base / quellix::kEngineFolderName, files);
  WriteTree(base / quellix::kStagingFolderName, files);
  TimedFileSystem timed;
  quellix::StagingSwapOptions options = quellix::DefaultStagingSwapOptions();
  options.grace = std::chrono::milliseconds(0);
  options.file_system = &timed;
  const Clock::time_point start = Clock::now();
  if (!quellix::ApplyStagingUpdate(options)) {
    std::fprintf(stderr, "swap failed\n");
    std::exit(1);
  }
  const Clock::time_point end = Clock::now();
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  return {ms(timed.window_end - timed.window_start), ms(end - start)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::string leaf = "quellix-swap-bench-";
  leaf += std::to_string(getpid());
  const fs::path base = fs::temp_directory_path() / leaf;
  quellix::SetBaseDirectoryOverride(base);
  const int kRuns = 7;
  double window[2], total[2];
  const int sizes[2] = {10, 10000};
  for (int s = 0; s < 2; ++s) {
    std::vector<double> windows, totals;
    for (int run = 0; run < kRuns; ++run) {
      fs::create_directories(base);
      fs::current_path(base);  // the swap's log lines land in the bench folder
      const Sample sample = SwapOnce(base, sizes[s]);
      windows.push_back(sample.window_ms);
      totals.push_back(sample.total_ms);
    }
    window[s] = Median(windows);
    total[s] = Median(totals);
    std::printf("%5d files: engine away %.3f ms, whole swap without grace %.3f ms (median of %d)\n",
                sizes[s], window[s], total[s], kRuns);
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(base);
  std::printf("ratio 10000:10  engine away %.2f  whole swap %.2f\n", window[1] / window[0],
              total[1] / total[0]);
  return 0;
}

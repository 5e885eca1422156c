// Extracts ZIP into DEST (emptied before each run) and prints the best time of RUNS runs:
//
//   quellix_extract_bench ZIP DEST [RUNS]     (default 3)
//
// Output, one line: "seconds=<best>". bench/run_foundation.sh times `unzip -o -q` of the same
// archive into an empty folder and prints the ratio.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/text/utf.h"
#include "launcher/install/zip_extract.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: quellix_extract_bench ZIP DEST [RUNS]\n");
    return 2;
  }
  const std::filesystem::path zip = quellix::PathFromUtf8(argv[1]);
  const std::filesystem::path dest = quellix::PathFromUtf8(argv[2]);
  const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    std::error_code ec;
    std::filesystem::remove_all(dest, ec);
    sync();  // the previous run's dirty pages are not this run's cost
    const auto start = std::chrono::steady_clock::now();
    const quellix::Status result = quellix::ExtractZipToDirectory(zip, dest);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!result.ok()) {
      std::fprintf(stderr, "extraction failed: %s\n", quellix::Describe(result.error()).c_str());
      return 1;
    }
    best = std::min(best, took.count());
  }
  std::printf("seconds=%.6f\n", best);
  return 0;
}

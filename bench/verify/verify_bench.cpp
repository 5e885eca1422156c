// Runs VerifyChecksums over DIR and prints the median time of RUNS runs (after one warm-up):
//
//   quellix_verify_bench DIR full|fast [RUNS]     (default 11)
//
// Output, one line: "seconds=<median> best=<shortest> passed=<0|1>". bench/run_foundation.sh
// compares the fast (metadata) mode with its 20 ms budget and the full mode with `openssl dgst
// -sha256`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/checksum_manifest.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 ||
      (std::strcmp(argv[2], "full") != 0 && std::strcmp(argv[2], "fast") != 0)) {
    std::fprintf(stderr, "usage: quellix_verify_bench DIR full|fast [RUNS]\n");
    return 2;
  }
  const std::filesystem::path dir = quellix::PathFromUtf8(argv[1]);
  const bool full = std::strcmp(argv[2], "full") == 0;
  const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 11;
  bool passed = quellix::VerifyChecksums(dir, full);  // warm-up: the tree's metadata is cached
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    passed = quellix::VerifyChecksums(dir, full) && passed;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  std::printf("seconds=%.6f best=%.6f passed=%d\n", times[times.size() / 2], times.front(),
              passed ? 1 : 0);
  return passed ? 0 : 1;
}

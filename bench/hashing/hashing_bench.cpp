// Hashes one file with ComputeFileSha256 and prints the best time of RUNS runs:
//
//   quellix_hashing_bench FILE [RUNS]     (default 3)
//
// Output, one line: "seconds=<best> bytes=<size> digest=<hex>". bench/run_foundation.sh times
// `openssl dgst -sha256` on the same file and prints the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/hash/sha256.h"
#include "common/text/utf.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: quellix_hashing_bench FILE [RUNS]\n");
    return 2;
  }
  const std::filesystem::path file = quellix::PathFromUtf8(argv[1]);
  const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  double best = 1e30;
  std::string digest;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    digest = quellix::ComputeFileSha256(file);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  if (digest.empty()) return 1;
  std::printf("seconds=%.6f bytes=%ju digest=%s\n", best, static_cast<uintmax_t>(size),
              digest.c_str());
  return 0;
}

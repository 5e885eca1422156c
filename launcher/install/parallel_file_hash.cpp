#include "launcher/install/parallel_file_hash.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <system_error>
#include <thread>

#include "common/hash/sha256.h"

namespace quellix {
namespace {

// More workers than cores only add switching; a machine with very many cores runs out of disk
// bandwidth first.
constexpr unsigned kMostWorkers = 8;

}  // namespace

unsigned DefaultHashWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, kMostWorkers);
}

std::vector<std::string> ComputeFileSha256s(const std::vector<std::filesystem::path>& files,
                                            unsigned workers) {
  std::vector<std::string> digests(files.size());
  if (workers == 0) workers = DefaultHashWorkers();
  workers = static_cast<unsigned>(std::min<size_t>(workers, files.size()));
  if (workers <= 1) {
    for (size_t i = 0; i < files.size(); ++i) digests[i] = ComputeFileSha256(files[i]);
    return digests;
  }

  std::vector<uint64_t> sizes(files.size(), 0);
  for (size_t i = 0; i < files.size(); ++i) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(files[i], ec);
    if (!ec) sizes[i] = size;
  }
  std::vector<size_t> order(files.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });

  // Each worker takes the next file in that order; every slot of digests is written by exactly
  // one worker and read only after all have been joined.
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t taken = next.fetch_add(1); taken < order.size(); taken = next.fetch_add(1)) {
      digests[order[taken]] = ComputeFileSha256(files[order[taken]]);
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < workers; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the workers already running share the rest
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return digests;
}

}  // namespace quellix

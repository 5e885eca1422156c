/*
 * Gives the shared engine helpers (package path, disk-space estimate, state files) and the full
 * engine update strategy. The full strategy unpacks into a freshly cleared staging folder, then in
 * PostExtract applies deletions, verifies checksums, writes the version and variant files, and
 * calls the swap function. The delta strategy reuses EnginePackagePath, EngineRequiredDiskSpace
 * and WriteStagingStateFiles.
 */
#include "launcher/install/engine_full_strategy.h"

#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "launcher/install/checksum_manifest.h"
#include "launcher/install/deletions.h"
#include "launcher/install/staging_swap.h"
#include "launcher/layout/install_layout.h"
#include "launcher/layout/state_files.h"

namespace quellix {
namespace {

constexpr uint64_t kMaxSize = std::numeric_limits<uint64_t>::max();

// Clamps at the maximum rather than wrapping: for a = max - 1 and b = 5, max - 5 < a, so the
// result is max.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > kMaxSize - b ? kMaxSize : a + b; }

// Truncates toward zero; values beyond the 64-bit range saturate rather than being undefined.
uint64_t TruncateToSize(double value) {
  // Written as !(value > 0) so that NaN, zero and negative values all give 0.
  if (!(value > 0)) return 0;
  // This literal rounds to 2^64 as a double, so any value at or above it saturates before the cast
  // could overflow.
  if (value >= 18446744073709551615.0) return kMaxSize;
  return static_cast<uint64_t>(value);
}

}  // namespace

std::filesystem::path EnginePackagePath() { return GetTempDirectory() / kEnginePackageFileName; }

// Walks the tree with an explicit stack instead of recursion. Folder links are not entered, but
// status() follows links, so a link to a file counts its target's size.
uint64_t TotalRegularFileSize(const std::filesystem::path& directory) {
  uint64_t total = 0;
  std::vector<std::filesystem::path> pending{directory};
  while (!pending.empty()) {
    const std::filesystem::path folder = std::move(pending.back());
    pending.pop_back();
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    const std::filesystem::directory_iterator end;
    // A folder that cannot be listed, or stops listing part way, keeps what was counted so far.
    while (!error && it != end) {
      std::error_code entry_error;
      const std::filesystem::file_status status = it->status(entry_error);
      if (std::filesystem::is_regular_file(status)) {
        const uint64_t size = std::filesystem::file_size(it->path(), entry_error);
        // A file whose size cannot be read is skipped; the rest of the total still counts.
        if (!entry_error) total = SaturatingAdd(total, size);
      } else if (std::filesystem::is_directory(status) && !it->is_symlink(entry_error)) {
        pending.push_back(it->path());
      }
      // An error while moving to the next entry ends this folder's loop; folders already queued
      // are still counted.
      it.increment(error);
    }
  }
  return total;
}

// With package 100, uncompressed 0 and an engine of 1000 bytes, the estimate is 350 and the result
// is 100 + 1000 + 350 = 1450; with uncompressed 400 it becomes 1500.
uint64_t EngineRequiredDiskSpace(uint64_t package_size, uint64_t uncompressed_size) {
  const double estimate = uncompressed_size != 0 ? static_cast<double>(uncompressed_size)
                                                 : static_cast<double>(package_size) * 3.5;
  const uint64_t engine_size = TotalRegularFileSize(GetEngineDirectory());
  return SaturatingAdd(SaturatingAdd(package_size, engine_size), TruncateToSize(estimate));
}

// The default swap is ApplyStagingUpdate; the injected one replaces it in tests.
EngineFullUpdateStrategy::EngineFullUpdateStrategy()
    : EngineFullUpdateStrategy([] { return ApplyStagingUpdate(); }) {}

EngineFullUpdateStrategy::EngineFullUpdateStrategy(StagingSwapFunction swap)
    : swap_(std::move(swap)) {}

std::filesystem::path EngineFullUpdateStrategy::GetPackagePath() const {
  return EnginePackagePath();
}

std::filesystem::path EngineFullUpdateStrategy::GetExtractDirectory() const {
  return GetStagingDirectory();
}

uint64_t EngineFullUpdateStrategy::GetRequiredDiskSpace(uint64_t package_size,
                                                        uint64_t uncompressed_size) const {
  return EngineRequiredDiskSpace(package_size, uncompressed_size);
}

bool EngineFullUpdateStrategy::PrepareDestination(std::string& error) {
  const std::filesystem::path staging = GetExtractDirectory();
  std::error_code ec;
  // Whatever an earlier attempt left goes; a part that cannot be removed is reused.
  if (std::filesystem::exists(std::filesystem::status(staging, ec))) {
    std::filesystem::remove_all(staging, ec);
  }
  // Clears any error from the status or removal steps, so that only the creation result below
  // decides success.
  ec.clear();
  std::filesystem::create_directories(staging, ec);
  if (ec) {
    error = "Failed to create staging directory for engine update.";
    return false;
  }
  return true;
}

// The version file is written first, and the function stops at the first write that fails, leaving
// its message in error.
bool WriteStagingStateFiles(const std::filesystem::path& staging, const std::string& version,
                            const std::string& variant, std::string& error) {
  if (!WriteVersionFile(staging, version)) {
    error = "Failed to write engine version file.";
    return false;
  }
  if (!WriteVariantFile(staging, variant)) {
    error = "Failed to write engine variant file.";
    return false;
  }
  return true;
}

bool EngineFullUpdateStrategy::PostExtract(const std::string& version, const std::string& variant,
                                           std::string& error) {
  const std::filesystem::path staging = GetExtractDirectory();
  // Deletions run before verification, so files the list removes are not counted against the
  // manifest.
  ApplyDeletions(staging);
  if (!VerifyChecksums(staging, true)) {
    error = "Extracted files failed checksum verification.";
    return false;
  }
  if (!WriteStagingStateFiles(staging, version, variant, error)) return false;
  // Swapping happens only after the checksums match and the state files have been written.
  if (!swap_()) {
    error = "Failed to apply engine staging update: directory swap failed.";
    return false;
  }
  return true;
}

}  // namespace quellix

// Download progress figures: at most one report per 500 ms, with the speed averaged over a window
// that restarts once it is 2 s old, so each figure covers the last 0.5 to about 2.5 seconds.
#pragma once

#include <cstdint>
#include <optional>

namespace quellix {

inline constexpr uint64_t kProgressIntervalMs = 500;
inline constexpr uint64_t kSpeedWindowMs = 2000;
inline constexpr double kBytesPerMegabyte = 1048576.0;

struct ProgressReport {
  uint64_t downloaded_bytes = 0;
  uint64_t total_bytes = 0;
  double speed_mbps = 0.0;
  double remaining_seconds = 0.0;
};

class ProgressMeter {
 public:
  // The stream starts at start_ms with `offset` bytes already on disk, `total` expected in all.
  ProgressMeter(uint64_t start_ms, uint64_t offset, uint64_t total);

  // Counts a chunk that arrived at now_ms; returns a report when one is due.
  std::optional<ProgressReport> OnChunk(uint64_t now_ms, uint64_t bytes);

  uint64_t downloaded() const { return downloaded_; }

 private:
  uint64_t total_;
  uint64_t downloaded_;
  uint64_t last_report_ms_;
  uint64_t window_start_ms_;
  uint64_t window_bytes_ = 0;
};

}  // namespace quellix

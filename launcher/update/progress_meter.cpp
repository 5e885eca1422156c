/*
 * Adds each chunk to the running total and to the current speed window, and builds a report only
 * once the report interval has passed since the last one.
 */
#include "launcher/update/progress_meter.h"

namespace quellix {

ProgressMeter::ProgressMeter(uint64_t start_ms, uint64_t offset, uint64_t total)
    : total_(total), downloaded_(offset), last_report_ms_(start_ms), window_start_ms_(start_ms) {}

std::optional<ProgressReport> ProgressMeter::OnChunk(uint64_t now_ms, uint64_t bytes) {
  downloaded_ += bytes;
  window_bytes_ += bytes;
  if (now_ms - last_report_ms_ < kProgressIntervalMs) return std::nullopt;

  ProgressReport report;
  report.downloaded_bytes = downloaded_;
  report.total_bytes = total_;
  const uint64_t elapsed_ms = now_ms - window_start_ms_;
  if (elapsed_ms > 0) {
    report.speed_mbps = (static_cast<double>(window_bytes_) / kBytesPerMegabyte) /
                        (static_cast<double>(elapsed_ms) / 1000.0);
  }
  // A speed of 0, or a total that is reached, exceeded or unknown (0), leaves remaining_seconds at
  // 0.
  if (report.speed_mbps > 0.0 && downloaded_ < total_) {
    report.remaining_seconds =
        (static_cast<double>(total_ - downloaded_) / kBytesPerMegabyte) / report.speed_mbps;
  }
  last_report_ms_ = now_ms;
  // For example, 10 MiB between 0 and 2000 ms gives 5 MiB/s, and then the window restarts.
  if (now_ms - window_start_ms_ >= kSpeedWindowMs) {
    window_start_ms_ = now_ms;
    window_bytes_ = 0;
  }
  return report;
}

}  // namespace quellix

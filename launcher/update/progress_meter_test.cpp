#include "launcher/update/progress_meter.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

constexpr uint64_t kMiB = 1048576;

TEST(ProgressMeterTest, ReportsAtMostEvery500Ms) {
  ProgressMeter meter(/*start_ms=*/1000, /*offset=*/0, /*total=*/100 * kMiB);
  struct Step {
    uint64_t at_ms;
    bool reports;
  };
  const Step steps[] = {{1100, false}, {1499, false}, {1500, true}, {1700, false},
                        {1999, false}, {2000, true},  {2600, true}};
  for (const Step& step : steps) {
    EXPECT_EQ(meter.OnChunk(step.at_ms, 1024).has_value(), step.reports) << step.at_ms;
  }
}

TEST(ProgressMeterTest, SteadyTwoMebibytesPerSecondForThreeSeconds) {
  const uint64_t total = 64 * kMiB;
  ProgressMeter meter(0, 0, total);
  std::optional<ProgressReport> last;
  // 2 MiB/s as 64 KiB chunks every 31.25 ms, rounded to whole milliseconds.
  const uint64_t chunk = 64 * 1024;
  for (uint64_t i = 1; i * 32 <= 3000; ++i) {
    if (auto report = meter.OnChunk(i * 32, chunk)) last = report;
  }
  ASSERT_TRUE(last.has_value());
  // 64 KiB per 32 ms is 1.953125 MiB/s exactly.
  EXPECT_NEAR(last->speed_mbps, 1.953125, 1e-9);
  const double expected_remaining =
      static_cast<double>(total - last->downloaded_bytes) / kMiB / last->speed_mbps;
  EXPECT_DOUBLE_EQ(last->remaining_seconds, expected_remaining);
  EXPECT_EQ(last->total_bytes, total);
}

TEST(ProgressMeterTest, WindowRestartsOnceTwoSecondsOld) {
  ProgressMeter meter(0, 0, 1000 * kMiB);
  // 10 MiB in the first two seconds, then 1 MiB per half second.
  ASSERT_TRUE(meter.OnChunk(2000, 10 * kMiB).has_value());  // window 0..2000: 5 MiB/s, restarts
  auto report = meter.OnChunk(2500, kMiB);                  // window 2000..2500
  ASSERT_TRUE(report.has_value());
  EXPECT_DOUBLE_EQ(report->speed_mbps, 2.0);
}

TEST(ProgressMeterTest, ResumeOffsetCountsInDownloadedAndNoRemainingWhenDone) {
  struct Case {
    uint64_t offset;
    uint64_t total;
    uint64_t chunk;
    uint64_t expected_downloaded;
    bool expect_remaining;
  };
  const Case cases[] = {
      {5 * kMiB, 10 * kMiB, kMiB, 6 * kMiB, true},
      {9 * kMiB, 10 * kMiB, kMiB, 10 * kMiB, false},
      {9 * kMiB, 10 * kMiB, 2 * kMiB, 11 * kMiB, false},  // more than announced
      {0, 0, kMiB, kMiB, false},                          // unknown total
  };
  for (const Case& c : cases) {
    ProgressMeter meter(0, c.offset, c.total);
    auto report = meter.OnChunk(1000, c.chunk);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->downloaded_bytes, c.expected_downloaded);
    EXPECT_EQ(report->remaining_seconds > 0.0, c.expect_remaining) << c.offset;
    EXPECT_DOUBLE_EQ(report->speed_mbps, static_cast<double>(c.chunk) / kMiB);
  }
}

}  // namespace
}  // namespace quellix

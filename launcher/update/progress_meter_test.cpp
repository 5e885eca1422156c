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
  // Reports at 512, 1024, 1536, 2048 (the window restarts there) and 2560 ms: the last one has 80
  // chunks (5 MiB) behind it and its window holds 16 chunks (1 MiB) over 512 ms, 1.953125 MiB/s.
  EXPECT_EQ(last->downloaded_bytes, 5242880u);
  EXPECT_DOUBLE_EQ(last->speed_mbps, 1.953125);
  // 59 MiB still to come at 1.953125 MiB/s.
  EXPECT_DOUBLE_EQ(last->remaining_seconds, 30.208);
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
    double expected_speed;      // MiB/s over the one second since the start
    double expected_remaining;  // seconds
  };
  const Case cases[] = {
      {5 * kMiB, 10 * kMiB, kMiB, 6 * kMiB, 1.0, 4.0},
      {9 * kMiB, 10 * kMiB, kMiB, 10 * kMiB, 1.0, 0.0},
      {9 * kMiB, 10 * kMiB, 2 * kMiB, 11 * kMiB, 2.0, 0.0},  // more than announced
      {0, 0, kMiB, kMiB, 1.0, 0.0},                          // unknown total
  };
  for (const Case& c : cases) {
    ProgressMeter meter(0, c.offset, c.total);
    auto report = meter.OnChunk(1000, c.chunk);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->downloaded_bytes, c.expected_downloaded);
    EXPECT_DOUBLE_EQ(report->remaining_seconds, c.expected_remaining) << c.offset;
    EXPECT_DOUBLE_EQ(report->speed_mbps, c.expected_speed) << c.offset;
  }
}

}  // namespace
}  // namespace quellix

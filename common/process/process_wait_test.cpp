/*
 * Drives WaitForExit with a fake process that counts how often it is asked and a manual clock that
 * records each requested sleep, so the exact sleep sequence can be checked. For a timeout of 120
 * ms and a 50 ms step, the waits are 50, 50, then only the 20 ms left, and the fourth query lands
 * on the deadline.
 */
#include <gtest/gtest.h>

#include "common/clock/manual_clock.h"
#include "common/process/process.h"
#include "tests/support/named_case.h"

namespace quellix {
namespace {

using testing::PrintTo;

using std::chrono::milliseconds;

// Exits once it has been asked a given number of times (never, when that number is negative).
class CountdownProcess final : public ProcessWatch {
 public:
  // Zero behaves like one: the first query already satisfies queries_ >= 0.
  explicit CountdownProcess(int exits_on_query) : exits_on_query_(exits_on_query) {}
  bool HasExited() override {
    ++queries_;
    // A negative count never reports an exit, so the wait can only end at the deadline.
    return exits_on_query_ >= 0 && queries_ >= exits_on_query_;
  }
  int queries() const { return queries_; }

 private:
  int exits_on_query_;
  int queries_ = 0;
};

struct WaitCase {
  const char* name;
  int exits_on_query;  // negative: never
  milliseconds timeout;
  milliseconds poll_interval;
  bool exited;
  std::vector<milliseconds> sleeps;
};

class WaitForExitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitForExitTest, PollsUntilExitOrDeadline) {
  const WaitCase& c = GetParam();
  CountdownProcess target(c.exits_on_query);
  testing::ManualClock clock;

  EXPECT_EQ(WaitForExit(target, c.timeout, c.poll_interval, clock), c.exited);
  // ManualClock only records the sleeps, so the test runs instantly whatever the timeout.
  EXPECT_EQ(clock.Sleeps(), c.sleeps);
  // One query before each sleep, and one that ends the wait.
  EXPECT_EQ(target.queries(), static_cast<int>(c.sleeps.size()) + 1);
}

const milliseconds k50(50);

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitForExitTest,
    ::testing::Values(
        WaitCase{"AlreadyGone", 1, milliseconds(30000), k50, true, {}},
        WaitCase{"ExitsOnThirdLook", 3, milliseconds(30000), k50, true, {k50, k50}},
        WaitCase{"LastSleepStopsAtTheDeadline",
                 -1,
                 milliseconds(120),
                 k50,
                 false,
                 {k50, k50, milliseconds(20)}},
        WaitCase{
            "ExitSeenAtTheDeadline", 4, milliseconds(120), k50, true, {k50, k50, milliseconds(20)}},
        WaitCase{"ZeroTimeoutLooksOnce", -1, milliseconds(0), k50, false, {}},
        WaitCase{"ZeroIntervalStillSleeps",
                 -1,
                 milliseconds(3),
                 milliseconds(0),
                 false,
                 {milliseconds(1), milliseconds(1), milliseconds(1)}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// 30000 ms in 50 ms steps divides evenly, so there are 600 full sleeps and no shortened last one.
TEST(WaitForExitTest, ThirtySecondLimitEndsAfterExactlyThirtySeconds) {
  CountdownProcess never(-1);
  testing::ManualClock clock;
  EXPECT_FALSE(WaitForExit(never, milliseconds(30000), k50, clock));
  EXPECT_EQ(clock.TotalSlept(), milliseconds(30000));
  EXPECT_EQ(clock.Sleeps().size(), 600u);
}

}  // namespace
}  // namespace quellix

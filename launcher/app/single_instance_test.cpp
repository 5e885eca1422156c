#include "launcher/app/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace quellix {
namespace {

// A name of its own per test run, so the tests never meet a launcher running on this machine.
std::string TestName(const char* suffix) {
  return std::string("QuellixLauncherMutex-test-") + std::to_string(getpid()) + "-" + suffix;
}

bool Readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN);
}

TEST(SingleInstanceTest, FirstHoldsSecondWakesFirst) {
  SingleInstance first(TestName("a"));
  ASSERT_EQ(first.Acquire(), InstanceRole::kFirst);
  ASSERT_GE(first.WakeFd(), 0);
  EXPECT_FALSE(first.TakeWakeRequests());

  SingleInstance second(TestName("a"));
  EXPECT_EQ(second.Acquire(), InstanceRole::kSecond);
  EXPECT_EQ(second.WakeFd(), -1);
  ASSERT_TRUE(Readable(first.WakeFd(), 5000));
  EXPECT_TRUE(first.TakeWakeRequests());
  EXPECT_FALSE(first.TakeWakeRequests());
}

TEST(SingleInstanceTest, LockIsFreedWithItsHolder) {
  {
    SingleInstance first(TestName("b"));
    ASSERT_EQ(first.Acquire(), InstanceRole::kFirst);
  }
  SingleInstance next(TestName("b"));
  EXPECT_EQ(next.Acquire(), InstanceRole::kFirst);
}

TEST(SingleInstanceTest, SeveralRequestsAreTakenTogether) {
  SingleInstance first(TestName("c"));
  ASSERT_EQ(first.Acquire(), InstanceRole::kFirst);
  for (int i = 0; i < 3; ++i) {
    SingleInstance other(TestName("c"));
    EXPECT_EQ(other.Acquire(), InstanceRole::kSecond);
  }
  ASSERT_TRUE(Readable(first.WakeFd(), 5000));
  EXPECT_TRUE(first.TakeWakeRequests());
  EXPECT_FALSE(Readable(first.WakeFd(), 0));
}

TEST(SingleInstanceTest, DistinctNamesDoNotMeet) {
  SingleInstance a(TestName("d1"));
  SingleInstance b(TestName("d2"));
  EXPECT_EQ(a.Acquire(), InstanceRole::kFirst);
  EXPECT_EQ(b.Acquire(), InstanceRole::kFirst);
}

}  // namespace
}  // namespace quellix

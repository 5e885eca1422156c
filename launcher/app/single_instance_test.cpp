#include "launcher/app/single_instance.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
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

TEST(SingleInstanceTest, TheNameBelongsToOneUser) {
  EXPECT_EQ(SingleInstance::AddressFor("QuellixLauncherMutex", 1000), "QuellixLauncherMutex-1000");
  EXPECT_NE(SingleInstance::AddressFor("L", 1000), SingleInstance::AddressFor("L", 1001));
}

// Another user's process, for the tests below: `body` runs in a child that dropped to "nobody".
// The child writes one byte to `ready` when it has done its part and then waits for `release`.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

class OtherUserProcess {
 public:
  explicit OtherUserProcess(const std::function<bool()>& body) {
    if (pipe(ready_) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) return;
    const bool dropped = setgroups(0, nullptr) == 0 &&
                         setresgid(kNoGroup, kNoGroup, kNoGroup) == 0 &&
                         setresuid(kNobody, kNobody, kNobody) == 0;
    const char status = dropped && body() ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = write(ready_[1], &status, 1);
    char wait = 0;
    n = read(release_[0], &wait, 1);
    _exit(0);
  }
  ~OtherUserProcess() {
    if (pid_ <= 0) return;
    const char go = 'g';
    [[maybe_unused]] const ssize_t n = write(release_[1], &go, 1);
    int status = 0;
    waitpid(pid_, &status, 0);
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) close(fd);
  }
  // True when the child did its part as the other user.
  bool Succeeded() {
    char status = 0;
    return pid_ > 0 && read(ready_[0], &status, 1) == 1 && status == 'y';
  }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
};

bool CanActAsAnotherUser() { return geteuid() == 0; }

// Another user started a launcher first: this user's launcher still gets a lock of its own.
TEST(SingleInstanceTest, AnotherUsersLauncherDoesNotHoldOurs) {
  if (!CanActAsAnotherUser()) GTEST_SKIP() << "needs root to start a process as another user";
  const std::string name = TestName("u1");
  OtherUserProcess other([&name] {
    static SingleInstance theirs(name);  // held until the child exits
    return theirs.Acquire() == InstanceRole::kFirst;
  });
  ASSERT_TRUE(other.Succeeded());
  SingleInstance ours(name);
  EXPECT_EQ(ours.Acquire(), InstanceRole::kFirst);
}

// Another user bound this user's own name: that is not our launcher, so this one runs (without
// the lock) instead of exiting.
TEST(SingleInstanceTest, AnotherUserSquattingOurNameDoesNotStopUs) {
  if (!CanActAsAnotherUser()) GTEST_SKIP() << "needs root to start a process as another user";
  const std::string address = SingleInstance::AddressFor(TestName("u2"), geteuid());
  OtherUserProcess squatter([&address] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path + 1, address.data(), address.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
    return fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&where), length) == 0 &&
           listen(fd, 8) == 0;
  });
  ASSERT_TRUE(squatter.Succeeded());
  SingleInstance ours(TestName("u2"));
  EXPECT_EQ(ours.Acquire(), InstanceRole::kUnlocked);
}

// Anyone can connect to an abstract name; only this user's launchers may raise the window.
TEST(SingleInstanceTest, WakeRequestsFromAnotherUserAreIgnored) {
  if (!CanActAsAnotherUser()) GTEST_SKIP() << "needs root to start a process as another user";
  const std::string name = TestName("u3");
  SingleInstance first(name);
  ASSERT_EQ(first.Acquire(), InstanceRole::kFirst);
  const std::string address = SingleInstance::AddressFor(name, geteuid());
  OtherUserProcess intruder([&address] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path + 1, address.data(), address.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
    const char request = 'R';
    return fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&where), length) == 0 &&
           send(fd, &request, 1, MSG_NOSIGNAL) == 1;
  });
  ASSERT_TRUE(intruder.Succeeded());
  ASSERT_TRUE(Readable(first.WakeFd(), 5000));
  EXPECT_FALSE(first.TakeWakeRequests());

  SingleInstance second(name);
  EXPECT_EQ(second.Acquire(), InstanceRole::kSecond);
  ASSERT_TRUE(Readable(first.WakeFd(), 5000));
  EXPECT_TRUE(first.TakeWakeRequests());
}

}  // namespace
}  // namespace quellix

#include "updater/target_process_linux.h"

#include <gtest/gtest.h>

#include "updater/updater_test_fixtures.h"

namespace quellix::updater {
namespace {

using testing::PrintTo;

using std::chrono::milliseconds;
using testing::ChildProcess;

struct Backend {
  const char* name;
  std::unique_ptr<TargetProcess> (*open)(int32_t pid);
  bool sees_unreaped_exit;  // whether a zombie already counts as exited
};

class TargetProcessTest : public ::testing::TestWithParam<Backend> {};

TEST_P(TargetProcessTest, RunningProcessHasNotExited) {
  ChildProcess child(milliseconds(60000));
  const auto target = GetParam().open(child.pid());
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(target->HasExited());
  EXPECT_FALSE(target->HasExited());
}

TEST_P(TargetProcessTest, ExitIsSeen) {
  ChildProcess child(milliseconds(60000));
  const auto target = GetParam().open(child.pid());
  ASSERT_NE(target, nullptr);
  child.Kill();
  // Until the parent reaps it the process is a zombie; pidfd reports that as the end.
  if (GetParam().sees_unreaped_exit) {
    while (!child.HasEnded()) std::this_thread::yield();
    EXPECT_TRUE(target->HasExited());
  }
  child.Reap();
  EXPECT_TRUE(target->HasExited());
}

TEST_P(TargetProcessTest, GoneProcessCannotBeOpened) {
  pid_t gone;
  {
    ChildProcess child(milliseconds(0));
    gone = child.pid();
    child.Reap();
  }
  EXPECT_EQ(GetParam().open(gone), nullptr);
}

TEST_P(TargetProcessTest, ZeroAndNegativePidsAreNeverOpened) {
  // 0 and negative values mean process groups (and -1 every process) to kill(); never probe them.
  for (const int32_t pid : {0, -1, -getpid(), std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(GetParam().open(pid), nullptr) << pid;
  }
}

TEST_P(TargetProcessTest, ProcessThatIsNotOurChildCanBeWatched) {
  // pid 1 exists on every system (or container) and is never our child.
  const auto target = GetParam().open(1);
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(target->HasExited());
}

INSTANTIATE_TEST_SUITE_P(Backends, TargetProcessTest,
                         ::testing::Values(Backend{"Chosen", OpenTargetProcess, true},
                                           Backend{"Pidfd", OpenTargetProcessByPidfd, true},
                                           Backend{"SignalProbe", OpenTargetProcessBySignalProbe,
                                                   false}),
                         testing::CaseName());

}  // namespace
}  // namespace quellix::updater

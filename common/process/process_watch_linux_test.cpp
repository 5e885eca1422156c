#include <errno.h>
#include <gtest/gtest.h>

#include <limits>

#include "common/process/process.h"
#include "common/process/process_testing.h"
#include "tests/support/child_process.h"
#include "tests/support/named_case.h"

namespace quellix {
namespace {

using testing::PrintTo;

using std::chrono::milliseconds;
using testing::ChildProcess;

// The system as the watch finds it: pidfd_open working, or refused the ways kernels and seccomp
// filters refuse it.
struct Backend {
  const char* name;
  int pidfd_open_failure;   // 0: the real call
  bool sees_unreaped_exit;  // whether a zombie already counts as exited
};

class ProcessWatchTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { SetPidfdOpenFailureForTesting(GetParam().pidfd_open_failure); }
  void TearDown() override { SetPidfdOpenFailureForTesting(0); }
  std::unique_ptr<ProcessWatch> Open(ProcessId pid) { return WatchProcess(pid); }
};

TEST_P(ProcessWatchTest, RunningProcessHasNotExited) {
  ChildProcess child(milliseconds(60000));
  const auto target = Open(child.pid());
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(target->HasExited());
  EXPECT_FALSE(target->HasExited());
}

TEST_P(ProcessWatchTest, ExitIsSeen) {
  ChildProcess child(milliseconds(60000));
  const auto target = Open(child.pid());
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

TEST_P(ProcessWatchTest, GoneProcessCannotBeOpened) {
  pid_t gone;
  {
    ChildProcess child(milliseconds(0));
    gone = child.pid();
    child.Reap();
  }
  EXPECT_EQ(Open(gone), nullptr);
}

TEST_P(ProcessWatchTest, ZeroAndNegativePidsAreNeverOpened) {
  // 0 and negative values mean process groups (and -1 every process) to kill(); never probe them.
  for (const ProcessId pid : {ProcessId{0}, ProcessId{-1}, ProcessId{-getpid()},
                              ProcessId{std::numeric_limits<int32_t>::min()},
                              ProcessId{std::numeric_limits<int64_t>::max()}}) {
    EXPECT_EQ(Open(pid), nullptr) << pid;
  }
}

TEST_P(ProcessWatchTest, ProcessThatIsNotOurChildCanBeWatched) {
  // pid 1 exists on every system (or container) and is never our child.
  const auto target = Open(1);
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(target->HasExited());
}

INSTANTIATE_TEST_SUITE_P(Backends, ProcessWatchTest,
                         ::testing::Values(Backend{"Pidfd", 0, true},
                                           Backend{"NoPidfdSyscall", ENOSYS, false},
                                           Backend{"PidfdForbidden", EPERM, false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace quellix

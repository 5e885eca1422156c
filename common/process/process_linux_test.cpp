/*
 * Linux tests for the process backend: spawning with arguments and a working directory, error
 * numbers for programs that cannot start, waits with time-outs, and opening a program file without
 * blocking on a pipe. A further suite runs once for each refusal of pidfd_open, covering the
 * waitpid and probing paths. That refusal is forced through SetPidfdOpenFailureForTesting in SetUp
 * and cleared in TearDown, so the other tests use the real call. ManualClock records sleeps, which
 * lets the fallback tests check the exact poll steps.
 */
#include "common/process/process.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "common/clock/manual_clock.h"
#include "common/process/process_testing.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(Process, StartsWithSeparateArgumentsAndWorkingDirectory) {
  TempDir dir;
  const auto script = dir / "record.sh";
  WriteFile(
      script,
      "#!/bin/sh\npwd > out.txt\nfor a in \"$@\"; do echo \"[$a]\" >> out.txt; done\nexit 7\n");
  ASSERT_TRUE(MakeExecutable(script).ok());

  // The arguments hold a space, quotes and an empty string, all of which must arrive unchanged.
  // The script brackets each one, so the empty argument shows up as "[]". Its pwd line checks the
  // working directory, and exit 7 checks the exit code.
  const Result<ProcessId> spawned =
      SpawnProcess({script, {"--dir=a b", "\"quoted\"", ""}, dir.path()});
  ASSERT_TRUE(spawned.ok()) << spawned.message();
  const WaitResult waited = WaitForProcess(*spawned, 10s);
  EXPECT_EQ(waited.outcome, WaitOutcome::kExited);
  EXPECT_EQ(waited.exit_code, 7);
  EXPECT_EQ(ReadFile(dir / "out.txt"), dir.path().string() + "\n[--dir=a b]\n[\"quoted\"]\n[]\n");
}

TEST(Process, MissingOrNonExecutableProgramsReportTheSystemError) {
  TempDir dir;
  const Result<ProcessId> missing = SpawnProcess({dir / "nope", {}, {}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ENOENT);
  WriteFile(dir / "plain", "not a program");
  const Result<ProcessId> plain = SpawnProcess({dir / "plain", {}, {}});
  ASSERT_FALSE(plain.ok());
  // A file without the execute permission fails with EACCES, even though its contents are not a
  // program.
  EXPECT_EQ(plain.error().code, EACCES);
  EXPECT_EQ(SystemErrorMessage(ENOENT), "No such file or directory");
}

TEST(Process, WaitTimesOutOnALiveProcessAndKnowsUnknownOnes) {
  const Result<ProcessId> sleeper = SpawnProcess({"/bin/sleep", {"0.3"}, {}});
  ASSERT_TRUE(sleeper.ok());
  // A 20ms wait ends before the 0.3s sleep does. The 10s wait then collects the exit and reaps the
  // child.
  EXPECT_EQ(WaitForProcess(*sleeper, 20ms).outcome, WaitOutcome::kTimedOut);
  EXPECT_EQ(WaitForProcess(*sleeper, 10s).outcome, WaitOutcome::kExited);
  // Once reaped, the pid names no process, so another wait reports kNoSuchProcess.
  EXPECT_EQ(WaitForProcess(*sleeper, 10ms).outcome, WaitOutcome::kNoSuchProcess);
  // 0 is refused before any system call, because it names a process group.
  EXPECT_EQ(WaitForProcess(0, 10ms).outcome, WaitOutcome::kNoSuchProcess);
}

TEST(Process, AVeryLongTimeOutStillWaitsForTheEnd) {
  const Result<ProcessId> sleeper = SpawnProcess({"/bin/sleep", {"0.2"}, {}});
  ASSERT_TRUE(sleeper.ok());
  // 2^32 ms, about fifty days: more than a system wait takes in one call.
  const WaitResult waited = WaitForProcess(*sleeper, std::chrono::milliseconds(int64_t{1} << 32));
  EXPECT_EQ(waited.outcome, WaitOutcome::kExited);
  EXPECT_EQ(waited.exit_code, 0);
}

TEST(Process, ProgramFileRefusesAPipeWithoutWaitingForAWriter) {
  TempDir dir;
  const std::filesystem::path fifo = dir / "setup";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0700), 0);
  // OpenProgramFile runs on another thread so that a blocking open cannot hang the test. If it
  // misses the 5s limit, a writer is opened to release it.
  auto opened = std::async(std::launch::async, [&] { return OpenProgramFile(fifo); });
  const bool answered = opened.wait_for(5s) == std::future_status::ready;
  if (!answered) {
    // Lets the blocked open return, so the test ends either way.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  EXPECT_TRUE(answered) << "opening a pipe waited for a writer";
  EXPECT_FALSE(opened.get().ok());
}

// Where pidfd_open is refused, waits fall back to waitpid for our children and to probing for
// other processes; they must neither report a running process as ended nor leave a child unreaped.
class ProcessWaitWithoutPidfdTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { SetPidfdOpenFailureForTesting(GetParam()); }
  void TearDown() override { SetPidfdOpenFailureForTesting(0); }
};

TEST_P(ProcessWaitWithoutPidfdTest, RunningChildTimesOutOnTheClock) {
  testing::ChildProcess child(600s);
  testing::ManualClock clock;
  // The WNOHANG loop sleeps through Deadline. With a clock that advances by each sleep, the steps
  // are 50, 50 and 20ms, because the last step is capped at the time left, which adds up to 120.
  const WaitResult waited = WaitForProcess(child.pid(), 120ms, clock);
  EXPECT_EQ(waited.outcome, WaitOutcome::kTimedOut);
  EXPECT_EQ(clock.TotalSlept(), 120ms);
  // Timing out neither ends the child nor reaps it.
  EXPECT_FALSE(child.HasEnded());
}

TEST_P(ProcessWaitWithoutPidfdTest, ChildIsWaitedForAndReaped) {
  const Result<ProcessId> child = SpawnProcess({"/bin/sh", {"-c", "sleep 0.2; exit 5"}, {}});
  ASSERT_TRUE(child.ok()) << child.message();
  // A negative time-out takes the blocking waitpid branch.
  const WaitResult waited = WaitForProcess(*child, -1ms);
  EXPECT_EQ(waited.outcome, WaitOutcome::kExited);
  EXPECT_EQ(waited.exit_code, 5);
  int status = 0;
  // The wait already reaped the child, so waitpid now fails with ECHILD.
  EXPECT_EQ(waitpid(static_cast<pid_t>(*child), &status, WNOHANG), -1) << "left a zombie";
  EXPECT_EQ(errno, ECHILD);
}

TEST_P(ProcessWaitWithoutPidfdTest, ChildExitSeenWithinATimeOut) {
  const Result<ProcessId> child = SpawnProcess({"/bin/sh", {"-c", "exit 3"}, {}});
  ASSERT_TRUE(child.ok()) << child.message();
  // With a time-out, the WNOHANG loop sees the exit and still collects the code.
  const WaitResult waited = WaitForProcess(*child, 600s);
  EXPECT_EQ(waited.outcome, WaitOutcome::kExited);
  EXPECT_EQ(waited.exit_code, 3);
}

TEST_P(ProcessWaitWithoutPidfdTest, OtherProcessIsProbedOnTheClock) {
  // pid 1 exists on every system (or container) and is never our child.
  testing::ManualClock clock;
  // waitpid on pid 1 fails with ECHILD before any sleep, so the wait switches to probing. It then
  // sleeps at 0, 50, 100 and 150ms, and at 200ms the deadline has passed: four full poll steps.
  EXPECT_EQ(WaitForProcess(1, 200ms, clock).outcome, WaitOutcome::kTimedOut);
  EXPECT_EQ(clock.Sleeps(), std::vector<std::chrono::milliseconds>(4, kProcessPollInterval));
}

TEST_P(ProcessWaitWithoutPidfdTest, OtherProcessEndIsSeen) {
  // A grandchild: the shell, not we, is its parent.
  TempDir dir;
  const std::optional<testing::Grandchild> started = testing::StartGrandchild(dir.path());
  ASSERT_TRUE(started.has_value());
  const ProcessId grandchild = started->pid;
  // The grandchild is not ours, so waitpid fails and the wait probes with kill on the system
  // clock. Its end is reported without an exit code.
  const WaitResult waited = WaitForProcess(grandchild, -1ms);
  EXPECT_EQ(waited.outcome, WaitOutcome::kExited);
  EXPECT_EQ(waited.exit_code, -1) << "not ours: no exit code";
  // The shell is our child and is reaped here.
  EXPECT_EQ(WaitForProcess(started->shell, 600s).outcome, WaitOutcome::kExited);
}

TEST_P(ProcessWaitWithoutPidfdTest, UnknownProcessIsNoSuchProcess) {
  testing::ManualClock clock;
  pid_t gone;
  {
    // The child is reaped before its pid is used, so waitpid fails with ECHILD and the kill probe
    // finds no process. The wait returns at once, without sleeping.
    testing::ChildProcess child(0ms);
    gone = child.pid();
    child.Reap();
  }
  EXPECT_EQ(WaitForProcess(gone, 100ms, clock).outcome, WaitOutcome::kNoSuchProcess);
}

// ENOSYS and EPERM are the two refusals the backend falls back on, and each names its own
// instance.
INSTANTIATE_TEST_SUITE_P(Refusals, ProcessWaitWithoutPidfdTest, ::testing::Values(ENOSYS, EPERM),
                         [](const auto& case_info) {
                           return std::string(case_info.param == ENOSYS ? "NoSyscall"
                                                                        : "Forbidden");
                         });

}  // namespace
}  // namespace quellix

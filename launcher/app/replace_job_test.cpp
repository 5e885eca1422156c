/*
 * Tests RunReplaceJob on real files in a temporary folder while recording the wait and pause calls
 * instead of making them. The fixture writes a shell script as the new launcher. It keeps the real
 * start, so each successful job really runs the copied script, which leaves a "started" file
 * beside itself for WaitForMarker to find. The last two tests restore the real wait and check that
 * the job blocks until the old process has ended.
 */
#include "launcher/app/replace_job.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/process/process_testing.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using namespace std::chrono_literals;

// The "new launcher": when started, it leaves a marker beside itself.
constexpr char kNewLauncher[] =
    "#!/bin/sh\n"
    "touch \"$(dirname \"$0\")/started\" 2>/dev/null\n";

class ReplaceJobTest : public ::testing::Test {
 protected:
  // Only the wait and the pause are replaced; start stays real, so a kStarted result here means
  // the copied script was actually launched.
  void SetUp() override {
    source = dir / "new" / "QuellixLauncher";
    testing::WriteFile(source, kNewLauncher);
    // The copy at the old path inherits these permissions, so without this the started program
    // could not run.
    ASSERT_TRUE(MakeExecutable(source).ok());
    old_folder = dir / "old";
    std::filesystem::create_directories(old_folder);
    system = RealReplaceJobSystem();
    system.wait_for_process = [this](ProcessId pid, std::chrono::milliseconds limit) {
      waits.emplace_back(pid, limit);
    };
    system.sleep = [this](std::chrono::milliseconds pause) { sleeps.push_back(pause); };
  }

  bool WaitForMarker(const std::filesystem::path& folder) {
    // 500 polls of 10 ms give the script about 5 seconds, since start returns without waiting for
    // the marker to appear.
    for (int i = 0; i < 500; ++i) {
      if (std::filesystem::exists(folder / "started")) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  testing::TempDir dir;
  std::filesystem::path source;
  std::filesystem::path old_folder;
  ReplaceJobSystem system;
  std::vector<std::pair<ProcessId, std::chrono::milliseconds>> waits;
  std::vector<std::chrono::milliseconds> sleeps;
};

TEST_F(ReplaceJobTest, CopiesRecordsVersionAndStartsOldPath) {
  const auto old_path = old_folder / "QuellixLauncher";
  testing::WriteFile(old_path, "old launcher bytes");
  // The old version text is longer than "2.1.0", so the check below also proves the file is
  // replaced whole rather than overwritten only at its start.
  testing::WriteFile(old_folder / "launcher_version.txt", "1.0.0-previous-longer");

  const ReplaceJob job{old_path.string(), 4321, "2.1.0"};
  EXPECT_EQ(RunReplaceJob(job, source, system), ReplaceOutcome::kStarted);

  EXPECT_EQ(waits, (std::vector<std::pair<ProcessId, std::chrono::milliseconds>>{{4321, 15000ms}}));
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>{500ms});
  EXPECT_EQ(testing::ReadFile(old_path), kNewLauncher);
  EXPECT_EQ(testing::ReadFile(old_folder / "launcher_version.txt"), "2.1.0");
  // The ".replacing" file is renamed onto the target on success, so none should remain.
  EXPECT_FALSE(std::filesystem::exists(old_folder / "QuellixLauncher.replacing"));
  EXPECT_TRUE(WaitForMarker(old_folder));
}

TEST_F(ReplaceJobTest, IdsThatNameNoProcessAreNotWaitedFor) {
  // Both ids fail the pid > 0 check, so no wait is recorded, but the fixed pause still happens
  // once.
  for (long long pid : {0LL, -1LL}) {
    waits.clear();
    sleeps.clear();
    const ReplaceJob job{(old_folder / "QuellixLauncher").string(), pid, "1.0"};
    EXPECT_EQ(RunReplaceJob(job, source, system), ReplaceOutcome::kStarted);
    EXPECT_TRUE(waits.empty()) << pid;
    EXPECT_EQ(sleeps.size(), 1u) << pid;
  }
}

// CopyOver creates no folders, so copying into a missing one fails before any version file is
// written or anything is started.
TEST_F(ReplaceJobTest, FailedCopyWritesNothingAndStartsNothing) {
  const auto missing_folder_target = dir / "no-such-folder" / "QuellixLauncher";
  const ReplaceJob job{missing_folder_target.string(), 0, "3.0"};
  EXPECT_EQ(RunReplaceJob(job, source, system), ReplaceOutcome::kCopyFailed);
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
  // The pause comes before the copy, so it is recorded even though the copy fails.
  EXPECT_EQ(sleeps.size(), 1u);
}

TEST_F(ReplaceJobTest, NonAsciiVersionStoredAsLowBytes) {
  const auto old_path = old_folder / "QuellixLauncher";
  // The test expects WriteStateFile to store this two-byte UTF-8 sequence as the single byte
  // below.
  const ReplaceJob job{old_path.string(), 0, "2.0-\xC3\xA9"};  // U+00E9
  EXPECT_EQ(RunReplaceJob(job, source, system), ReplaceOutcome::kStarted);
  EXPECT_EQ(testing::ReadFile(old_folder / "launcher_version.txt"), "2.0-\xE9");
}

TEST_F(ReplaceJobTest, PathWithoutSeparatorWritesNoVersionFile) {
  testing::TempInstall install;  // makes a fresh folder the current directory
  // A bare name has no separator, so find_last_of gives npos and the version step is skipped; the
  // copy still lands in the current folder.
  const ReplaceJob job{"QuellixLauncherCopy", 0, "4.0"};
  EXPECT_EQ(RunReplaceJob(job, source, system), ReplaceOutcome::kStarted);
  EXPECT_EQ(testing::ReadFile(install / "QuellixLauncherCopy"), kNewLauncher);
  EXPECT_FALSE(std::filesystem::exists(install / "launcher_version.txt"));
}

TEST_F(ReplaceJobTest, RealWaitEndsWhenOldProcessEnds) {
  SpawnRequest sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.arguments = {"0.2"};
  const Result<ProcessId> child = SpawnProcess(sleeper);
  ASSERT_TRUE(child.ok());
  ReplaceJobSystem real = RealReplaceJobSystem();
  // A no-op pause keeps the measured time down to the real wait alone.
  real.sleep = [](std::chrono::milliseconds) {};
  const auto start = std::chrono::steady_clock::now();
  const ReplaceJob job{(old_folder / "QuellixLauncher").string(), *child, "1.0"};
  EXPECT_EQ(RunReplaceJob(job, source, real), ReplaceOutcome::kStarted);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The old process sleeps 0.2 s; 150 ms leaves timing slack, and staying under 10 s shows the
  // wait ended with the process, not at its 15 s limit.
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 10s);
}

TEST_F(ReplaceJobTest, RealWaitWithoutPidfdStillWaitsForTheOldProcess) {
  // The old launcher is not our child: a shell's background job stands in for it.
  SetPidfdOpenFailureForTesting(ENOSYS);
  // This process is not the old one's parent, so the wait must work on a process it cannot reap,
  // here with pidfd_open forced to fail.
  const std::optional<testing::Grandchild> started = testing::StartGrandchild(dir.path());
  ASSERT_TRUE(started.has_value());
  const pid_t old_process = started->pid;

  ReplaceJobSystem real = RealReplaceJobSystem();
  real.sleep = [](std::chrono::milliseconds) {};
  const ReplaceJob job{(old_folder / "QuellixLauncher").string(), old_process, "1.0"};
  EXPECT_EQ(RunReplaceJob(job, source, real), ReplaceOutcome::kStarted);
  SetPidfdOpenFailureForTesting(0);
  // Signal 0 only tests whether the process exists; failure means it had ended by the time the job
  // returned.
  EXPECT_NE(kill(old_process, 0), 0) << "the job went on while the old process still ran";
  EXPECT_EQ(WaitForProcess(started->shell, 10s).outcome, WaitOutcome::kExited);
}

}  // namespace
}  // namespace quellix

/*
 * Runs real programs through the process functions on POSIX: argument passing and working
 * directory via a recording shell script, the system errors for missing and non-executable files,
 * and the wait outcomes.
 */
#include "launcher/process/process.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The script writes its working directory and each argument in brackets, so spaces, quotes and an
// empty argument must each arrive as one argument, with no shell splitting.
TEST(Process, StartsWithSeparateArgumentsAndWorkingDirectory) {
  TempDir dir;
  const auto script = dir / "record.sh";
  WriteFile(
      script,
      "#!/bin/sh\npwd > out.txt\nfor a in \"$@\"; do echo \"[$a]\" >> out.txt; done\nexit 7\n");
  std::string error;
  ASSERT_TRUE(MakeExecutable(script, error)) << error;

  const SpawnResult spawned = SpawnProcess({script, {"--dir=a b", "\"quoted\"", ""}, dir.path()});
  ASSERT_TRUE(spawned.started) << SystemErrorMessage(spawned.error_code);
  const WaitResult waited = WaitForProcess(spawned.pid, 10s);
  EXPECT_EQ(waited.outcome, WaitOutcome::kExited);
  EXPECT_EQ(waited.exit_code, 7);
  EXPECT_EQ(ReadFile(dir / "out.txt"), dir.path().string() + "\n[--dir=a b]\n[\"quoted\"]\n[]\n");
}

// A file without the execute bit is refused with EACCES, not ENOENT.
TEST(Process, MissingOrNonExecutableProgramsReportTheSystemError) {
  TempDir dir;
  const SpawnResult missing = SpawnProcess({dir / "nope", {}, {}});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.error_code, ENOENT);
  WriteFile(dir / "plain", "not a program");
  const SpawnResult plain = SpawnProcess({dir / "plain", {}, {}});
  EXPECT_FALSE(plain.started);
  EXPECT_EQ(plain.error_code, EACCES);
  EXPECT_EQ(SystemErrorMessage(ENOENT), "No such file or directory");
}

// The order matters: the first wait times out while sleep runs, the second reaps it, so the third
// finds no such process.
TEST(Process, WaitTimesOutOnALiveProcessAndKnowsUnknownOnes) {
  const SpawnResult sleeper = SpawnProcess({"/bin/sleep", {"0.3"}, {}});
  ASSERT_TRUE(sleeper.started);
  EXPECT_EQ(WaitForProcess(sleeper.pid, 20ms).outcome, WaitOutcome::kTimedOut);
  EXPECT_EQ(WaitForProcess(sleeper.pid, 10s).outcome, WaitOutcome::kExited);
  EXPECT_EQ(WaitForProcess(sleeper.pid, 10ms).outcome, WaitOutcome::kNoSuchProcess);
  EXPECT_EQ(WaitForProcess(0, 10ms).outcome, WaitOutcome::kNoSuchProcess);
}

}  // namespace
}  // namespace quellix

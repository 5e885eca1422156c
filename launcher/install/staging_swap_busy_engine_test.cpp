// The staging swap on Linux against a real process that uses the engine folder the way a running
// engine does. The swap must see the folder as busy: retry, diagnose and leave the engine alone
// while it is used, and go through once it is released.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/lock_diagnosis_query_linux.h"
#include "launcher/install/staging_swap.h"
#include "launcher/install/staging_swap_test_log.h"
#include "launcher/layout/install_layout.h"
#include "tests/support/holding_process.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::HoldingProcess;
using testing::HoldKind;
using testing::ReadFile;
using testing::ReadLogLines;
using testing::TempInstall;
using testing::WriteFile;

// Every TEST_P in this file runs once for each of these four ways of holding the engine folder.
constexpr HoldKind kAllKinds[] = {HoldKind::kWorkingFolder, HoldKind::kOpenFile,
                                  HoldKind::kProgramImage, HoldKind::kMappedFile};

// Names each instantiation after its hold kind, so a failure shows which kind of hold the swap
// mishandled.
std::string KindName(const ::testing::TestParamInfo<HoldKind>& info) {
  return testing::HoldKindName(info.param);
}

// Distinct marker contents let a test tell after the swap whether the engine folder holds the old
// or the new tree.
void PrepareEngineAndStaging() {
  WriteFile(GetEngineDirectory() / "Quellix.exe", "old engine");
  WriteFile(GetStagingDirectory() / "Quellix.exe", "new engine");
}

// The real swap without real waiting; each pause is counted and may run a step of the test.
StagingSwapOptions CountingOptions(int& pauses, std::function<void(int)> on_pause = {}) {
  // Starts from the production options, so the real rename (which refuses a folder in use with
  // EBUSY) and the real lock diagnosis run; only the waiting is replaced.
  StagingSwapOptions options = DefaultStagingSwapOptions();
  options.sleep = [&pauses, on_pause](std::chrono::milliseconds duration) {
    // Zero-length waits, such as the grace period set to 0 below, are not counted, so pauses
    // counts only retry pauses.
    if (duration == std::chrono::milliseconds(0)) return;
    ++pauses;
    if (on_pause) on_pause(pauses);
  };
  options.grace = std::chrono::milliseconds(0);
  options.retry_pause = std::chrono::milliseconds(1);
  return options;
}

class BusyEngineCases : public ::testing::TestWithParam<HoldKind> {};

// Checks the query the Linux rename relies on: exactly the holder's pid is found for the engine
// tree, and a path nobody uses yields no process.
TEST_P(BusyEngineCases, FolderInUseIsReportedBusy) {
  TempInstall install;
  HoldingProcess holder(GetParam(), GetEngineDirectory());
  ASSERT_TRUE(holder.Holding());
  const auto users = ProcessesUsingTree(GetEngineDirectory());
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].pid, static_cast<uint64_t>(holder.pid()));
  EXPECT_TRUE(ProcessesUsingTree(install / "elsewhere").empty());
}

TEST_P(BusyEngineCases, HeldTheWholeTimeTheSwapFailsAndDiagnosesWithTheEngineUntouched) {
  TempInstall install;
  PrepareEngineAndStaging();
  HoldingProcess holder(GetParam(), GetEngineDirectory());
  ASSERT_TRUE(holder.Holding());
  int pauses = 0;

  // The folder stays held, so every one of the 15 backup attempts fails with EBUSY and each is
  // followed by a pause, giving 15.
  EXPECT_FALSE(ApplyStagingUpdate(CountingOptions(pauses)));

  EXPECT_EQ(pauses, 15);
  EXPECT_EQ(ReadFile(GetEngineDirectory() / "Quellix.exe"), "old engine");
  EXPECT_EQ(ReadFile(GetStagingDirectory() / "Quellix.exe"), "new engine");
  // No backup folder appears because the engine rename never went through.
  EXPECT_FALSE(fs::exists(GetBackupDirectory()));

  const std::vector<std::string> lines = ReadLogLines("[UpdatePaths] ");
  // The logged suffix is the system's text for EBUSY, the code the rename returns for a folder in
  // use.
  const std::string busy = " (" + std::error_code(EBUSY, std::system_category()).message() + ")";
  const std::string engine = PathToUtf8(GetEngineDirectory());
  const auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(
      has("Attempt 1 to backup engine folder failed. Error: " + std::to_string(EBUSY) + busy));
  EXPECT_TRUE(
      has("Attempt 15 to backup engine folder failed. Error: " + std::to_string(EBUSY) + busy));
  EXPECT_TRUE(has("Fatal: Failed to backup current engine folder."));
  EXPECT_TRUE(has("  [Diagnostic] Running lock diagnosis for: " + engine));
  // The holder is named, under the folder or under the file it holds open.
  const std::string pid_line = "    - PID: " + std::to_string(holder.pid()) + " | Exe: ";
  bool named = false;
  // Prefix match, because the executable path after "Exe: " differs by hold kind.
  for (const std::string& line : lines) named = named || line.rfind(pid_line, 0) == 0;
  EXPECT_TRUE(named);
}

TEST_P(BusyEngineCases, ReleasedDuringTheRetriesTheSwapSucceeds) {
  TempInstall install;
  PrepareEngineAndStaging();
  HoldingProcess holder(GetParam(), GetEngineDirectory());
  ASSERT_TRUE(holder.Holding());
  int pauses = 0;

  // The holder is released during the third pause, so attempts 1 to 3 fail and attempt 4 succeeds;
  // the staging move and cleanup need no retry, leaving 3 pauses.
  EXPECT_TRUE(ApplyStagingUpdate(CountingOptions(pauses, [&holder](int pause) {
    if (pause == 3) holder.Release();
  })));

  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(ReadFile(GetEngineDirectory() / "Quellix.exe"), "new engine");
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
  EXPECT_FALSE(fs::exists(GetBackupDirectory()));
}

INSTANTIATE_TEST_SUITE_P(Holds, BusyEngineCases, ::testing::ValuesIn(kAllKinds), KindName);

}  // namespace
}  // namespace quellix

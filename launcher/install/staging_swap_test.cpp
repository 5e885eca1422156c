/*
 * Runs ApplyStagingUpdate on the real file system of a temporary install, with FaultyFileSystem in
 * front of it to fail chosen renames, removals and existence queries a set number of times. The
 * harness records every requested wait and every folder handed to lock diagnosis instead of
 * sleeping or diagnosing. A table of cases checks the final state of the engine, staging and
 * backup folders together with those waits and diagnoses. The remaining tests check the log lines
 * written under "[UpdatePaths] " and that the real rename refuses an existing target.
 */
#include "launcher/install/staging_swap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/staging_swap_test_log.h"
#include "launcher/layout/install_layout.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::PrintTo;
using testing::ReadFile;
using testing::ReadLogLines;
using testing::TempInstall;
using testing::WriteFile;

// The real file system, with failures injected on the first N calls of an operation. Renames are
// keyed by the source folder's leaf name ("engine", "engine_staging", "engine_old"); removals and
// queries by the target's.
class FaultyFileSystem final : public ISwapFileSystem {
 public:
  // Each failing call decrements its count; once the count reaches 0, calls on that leaf pass
  // through to the real file system, so {{"engine", 3}} fails the first three renames of the
  // engine folder and lets the fourth through.
  std::map<std::string, int> rename_failures;  // source leaf -> failing calls
  std::map<std::string, int> remove_failures;  // target leaf -> failing calls
  std::map<std::string, int> query_failures;   // target leaf -> failing calls
  int rename_errno = EBUSY;
  // Recorded before the failure check, so failed attempts are listed too: a backup that fails 15
  // times leaves 15 entries.
  std::vector<std::string> renames;  // "from->to" for every call

  Result<bool> Exists(const fs::path& path) override {
    if (Take(query_failures, path)) return SwapFileSystemError(EACCES);
    return RealSwapFileSystem().Exists(path);
  }
  Status RemoveAll(const fs::path& path) override {
    if (Take(remove_failures, path)) return SwapFileSystemError(EBUSY);
    return RealSwapFileSystem().RemoveAll(path);
  }
  Status Rename(const fs::path& from, const fs::path& to) override {
    renames.push_back(from.filename().string() + "->" + to.filename().string());
    if (Take(rename_failures, from)) return SwapFileSystemError(rename_errno);
    return RealSwapFileSystem().Rename(from, to);
  }

 private:
  // Matching is by leaf name only; a missing key or an exhausted count lets the call through
  // untouched.
  static bool Take(std::map<std::string, int>& failures, const fs::path& path) {
    auto it = failures.find(path.filename().string());
    if (it == failures.end() || it->second == 0) return false;
    --it->second;
    return true;
  }
};

// Owns the temporary install and the faulty file system for one test, and collects what the swap
// waited for and which folders it diagnosed.
struct Harness {
  TempInstall install;
  FaultyFileSystem fs;
  std::vector<int64_t> sleeps;
  std::vector<std::string> diagnosed;  // leaf names, in order

  // Built from the member defaults (3000 ms grace, 1000 ms pause, 15 attempts) rather than
  // DefaultStagingSwapOptions, so neither the real clock nor the real lock diagnosis is involved.
  StagingSwapOptions Options() {
    StagingSwapOptions options;
    options.sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(d.count()); };
    options.file_system = &fs;
    options.diagnose_locks = [this](const fs::path& p) {
      diagnosed.push_back(p.filename().string());
    };
    return options;
  }
  // Log lines carry UTF-8 paths under the install base, so expected lines are built the same way.
  std::string Path(const char* leaf) { return PathToUtf8(install.base() / leaf); }
};

std::string EngineMarker() { return ReadFile(GetEngineDirectory() / "Quellix.exe"); }

// Both ends are inclusive: Lines("x", 1, 3) gives "Attempt 1 x", "Attempt 2 x", "Attempt 3 x".
std::vector<std::string> Lines(const std::string& text, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) {
    out.push_back("Attempt " + std::to_string(i) + " " + text);
  }
  return out;
}

// The expected waits are the 3000 ms grace first, then one 1000 ms entry per retry pause:
// GraceThenPauses(2) is {3000, 1000, 1000}, and a run without retries still yields {3000}.
std::vector<int64_t> GraceThenPauses(int pauses) {
  std::vector<int64_t> out{3000};
  out.insert(out.end(), pauses, 1000);
  return out;
}

std::vector<std::string> SwapLines() { return ReadLogLines("[UpdatePaths] "); }

// Whether `expected` appears in `lines` in order (other lines may come between).
bool ContainsInOrder(const std::vector<std::string>& lines,
                     const std::vector<std::string>& expected) {
  // Greedy subsequence match: lines {a, x, b} contain {a, b} but not {b, a}, because each expected
  // line is only looked for after the previous match.
  size_t next = 0;
  for (const std::string& line : lines) {
    if (next < expected.size() && line == expected[next]) ++next;
  }
  return next == expected.size();
}

// One table row: the starting folders, the injected failures, and the expected result, end state,
// number of 1000 ms pauses after the grace wait and the folders diagnosed, in order.
struct SwapCase {
  const char* name;
  bool has_engine;
  bool has_stale_backup;
  std::map<std::string, int> rename_failures;
  std::map<std::string, int> remove_failures;
  bool expected_result;
  const char* expected_engine;  // marker file content; "" when the engine folder must be absent
  bool expect_staging_left;
  bool expect_backup_left;
  int expected_pauses;
  std::vector<std::string> expected_diagnosed;
};

class StagingSwapCases : public ::testing::TestWithParam<SwapCase> {};

TEST_P(StagingSwapCases, EndsInTheExpectedState) {
  const SwapCase& c = GetParam();
  Harness h;
  WriteFile(GetStagingDirectory() / "Quellix.exe", "new");
  // The nested file shows whether the whole staging tree moved or stayed, not just its top level.
  WriteFile(GetStagingDirectory() / "data" / "a.pak", "new data");
  if (c.has_engine) WriteFile(GetEngineDirectory() / "Quellix.exe", "old");
  if (c.has_stale_backup) WriteFile(GetBackupDirectory() / "stale.bin", "stale");
  h.fs.rename_failures = c.rename_failures;
  h.fs.remove_failures = c.remove_failures;

  EXPECT_EQ(ApplyStagingUpdate(h.Options()), c.expected_result);

  if (std::string(c.expected_engine).empty()) {
    EXPECT_FALSE(fs::exists(GetEngineDirectory()));
  } else {
    EXPECT_EQ(EngineMarker(), c.expected_engine);
  }
  // Staging counts as left only while its nested file is still there; after a successful move that
  // file lives under the engine name.
  EXPECT_EQ(fs::exists(GetStagingDirectory() / "data" / "a.pak"), c.expect_staging_left);
  EXPECT_EQ(fs::exists(GetBackupDirectory()), c.expect_backup_left);
  EXPECT_EQ(h.sleeps, GraceThenPauses(c.expected_pauses));
  EXPECT_EQ(h.diagnosed, c.expected_diagnosed);
}

const std::map<std::string, int> kNone;

// StaleBackupStuckBlocksBackup: the stale removal fails 15 times (15 pauses, engine_old
// diagnosed), yet the backup is still tried and fails 15 more times because the occupied name is
// never replaced (30 pauses), and the stale tree survives. In StagingMoveAndRollbackFail a single
// failure on engine_old fails the rollback while the pauses stay at 15, so the rollback rename is
// tried once. CleanupFailureKeepsSuccess returns true since the new engine is already in place.
INSTANTIATE_TEST_SUITE_P(
    Swap, StagingSwapCases,
    ::testing::Values(
        SwapCase{"FirstInstall", false, false, kNone, kNone, true, "new", false, false, 0, {}},
        SwapCase{
            "UpdateOverOldEngine", true, false, kNone, kNone, true, "new", false, false, 0, {}},
        SwapCase{
            "StaleBackupRemovedFirst", true, true, kNone, kNone, true, "new", false, false, 0, {}},
        SwapCase{"LockClearsAfterThreeAttempts",
                 true,
                 false,
                 {{"engine", 3}},
                 kNone,
                 true,
                 "new",
                 false,
                 false,
                 3,
                 {}},
        SwapCase{"BackupFailsEveryTime",
                 true,
                 false,
                 {{"engine", 15}},
                 kNone,
                 false,
                 "old",
                 true,
                 false,
                 15,
                 {"engine", "engine_old"}},
        SwapCase{"StagingMoveFailsThenRollback",
                 true,
                 false,
                 {{"engine_staging", 15}},
                 kNone,
                 false,
                 "old",
                 true,
                 false,
                 15,
                 {"engine_staging", "engine"}},
        SwapCase{"StagingMoveAndRollbackFail",
                 true,
                 false,
                 {{"engine_staging", 15}, {"engine_old", 1}},
                 kNone,
                 false,
                 "",
                 true,
                 true,
                 15,
                 {"engine_staging", "engine", "engine_old"}},
        SwapCase{"FirstInstallWithFailingMove",
                 false,
                 false,
                 {{"engine_staging", 15}},
                 kNone,
                 false,
                 "",
                 true,
                 false,
                 15,
                 {"engine_staging", "engine", "engine_old"}},
        SwapCase{"StaleBackupStuckBlocksBackup",
                 true,
                 true,
                 kNone,
                 {{"engine_old", 15}},
                 false,
                 "old",
                 true,
                 true,
                 30,
                 {"engine_old", "engine", "engine_old"}},
        SwapCase{"CleanupFailureKeepsSuccess",
                 true,
                 false,
                 kNone,
                 {{"engine_old", 15}},
                 true,
                 "new",
                 false,
                 true,
                 15,
                 {}}),
    [](const ::testing::TestParamInfo<SwapCase>& param_info) { return param_info.param.name; });

// A missing staging folder ends the swap before the grace wait and before any rename, leaving the
// engine untouched and a single log line.
TEST(StagingSwap, MissingStagingFailsAtOnceWithOneLine) {
  Harness h;
  WriteFile(GetEngineDirectory() / "Quellix.exe", "old");
  EXPECT_FALSE(ApplyStagingUpdate(h.Options()));
  EXPECT_TRUE(h.sleeps.empty());
  EXPECT_TRUE(h.fs.renames.empty());
  EXPECT_EQ(SwapLines(), std::vector<std::string>{"Error: Staging directory does not exist: " +
                                                  h.Path("engine_staging")});
  EXPECT_EQ(EngineMarker(), "old");
}

// With a stale backup present, every step is logged in this exact order: remove the stale backup,
// back up, move staging, clean up.
TEST(StagingSwap, SuccessfulUpdateLogsEachStep) {
  Harness h;
  WriteFile(GetStagingDirectory() / "Quellix.exe", "new");
  WriteFile(GetEngineDirectory() / "Quellix.exe", "old");
  WriteFile(GetBackupDirectory() / "stale.bin", "stale");
  ASSERT_TRUE(ApplyStagingUpdate(h.Options()));
  const std::vector<std::string> expected{
      "Waiting 3 seconds for background file scanners to release locks...",
      "Removing existing old backup folder: " + h.Path("engine_old"),
      "Backing up current engine: " + h.Path("engine") + " -> " + h.Path("engine_old"),
      "Moving staging to engine: " + h.Path("engine_staging") + " -> " + h.Path("engine"),
      "Cleaning up backup folder: " + h.Path("engine_old"),
      "Staging update applied successfully."};
  EXPECT_EQ(SwapLines(), expected);
  EXPECT_EQ(h.fs.renames,
            (std::vector<std::string>{"engine->engine_old", "engine_staging->engine"}));
}

// With no engine folder there is nothing to back up, so neither a backup step nor a cleanup step
// is logged.
TEST(StagingSwap, FirstInstallMakesNoBackupAndNoCleanup) {
  Harness h;
  WriteFile(GetStagingDirectory() / "Quellix.exe", "new");
  ASSERT_TRUE(ApplyStagingUpdate(h.Options()));
  const std::vector<std::string> expected{
      "Waiting 3 seconds for background file scanners to release locks...",
      "Moving staging to engine: " + h.Path("engine_staging") + " -> " + h.Path("engine"),
      "Staging update applied successfully."};
  EXPECT_EQ(SwapLines(), expected);
}

// Backup failures are numbered 1 to 15 and carry the error code followed by the system's text for
// it, then one fatal line.
TEST(StagingSwap, BackupFailuresAreNumberedWithCodeAndMessage) {
  Harness h;
  WriteFile(GetStagingDirectory() / "Quellix.exe", "new");
  WriteFile(GetEngineDirectory() / "Quellix.exe", "old");
  h.fs.rename_failures = {{"engine", 15}};
  ASSERT_FALSE(ApplyStagingUpdate(h.Options()));
  const std::string reason = "to backup engine folder failed. Error: " + std::to_string(EBUSY) +
                             " (" + std::system_category().message(EBUSY) + ")";
  std::vector<std::string> expected = Lines(reason, 1, 15);
  expected.push_back("Fatal: Failed to backup current engine folder.");
  EXPECT_TRUE(ContainsInOrder(SwapLines(), expected));
  // Only the 15 failed backup attempts reached Rename, so neither a staging move nor a rollback
  // follows a failed backup.
  EXPECT_EQ(h.fs.renames.size(), 15u);  // nothing else was moved
}

// After the staging move gives up, the log shows the diagnosis announcement, the rollback attempt
// and its success, in that order.
TEST(StagingSwap, StagingMoveFailureRollsBackWithLogLines) {
  Harness h;
  WriteFile(GetStagingDirectory() / "Quellix.exe", "new");
  WriteFile(GetEngineDirectory() / "Quellix.exe", "old");
  h.fs.rename_failures = {{"engine_staging", 15}};
  ASSERT_FALSE(ApplyStagingUpdate(h.Options()));
  const std::string reason = "to move staging folder failed. Error: " + std::to_string(EBUSY) +
                             " (" + std::system_category().message(EBUSY) + ")";
  std::vector<std::string> expected = Lines(reason, 1, 15);
  expected.push_back("Error: Failed to move staging folder to engine folder. Diagnosing locks...");
  expected.push_back("Attempting rollback...");
  expected.push_back("Rollback succeeded. Engine restored to previous state.");
  EXPECT_TRUE(ContainsInOrder(SwapLines(), expected));
}

// On a first install there is no backup to rename back, so the rollback fails and its last line
// carries only ENOENT, without a message.
TEST(StagingSwap, RollbackWithoutBackupReportsNotFoundCode) {
  Harness h;
  WriteFile(GetStagingDirectory() / "Quellix.exe", "new");
  h.fs.rename_failures = {{"engine_staging", 15}};
  ASSERT_FALSE(ApplyStagingUpdate(h.Options()));
  EXPECT_EQ(SwapLines().back(), "Fatal: Rollback failed! Error: " + std::to_string(ENOENT));
}

// Unlike renames, failed removals log only the code; the third removal attempt succeeds, so the
// stale backup is gone before the staging move.
TEST(StagingSwap, StaleBackupRemovalFailuresLogCodeOnly) {
  Harness h;
  WriteFile(GetStagingDirectory() / "Quellix.exe", "new");
  WriteFile(GetBackupDirectory() / "stale.bin", "stale");
  h.fs.remove_failures = {{"engine_old", 2}};
  ASSERT_TRUE(ApplyStagingUpdate(h.Options()));
  const std::vector<std::string> expected{
      "Removing existing old backup folder: " + h.Path("engine_old"),
      "Attempt 1 to remove old folder failed. Error: " + std::to_string(EBUSY),
      "Attempt 2 to remove old folder failed. Error: " + std::to_string(EBUSY),
      "Moving staging to engine: " + h.Path("engine_staging") + " -> " + h.Path("engine")};
  EXPECT_TRUE(ContainsInOrder(SwapLines(), expected));
  EXPECT_FALSE(fs::exists(GetBackupDirectory()));
}

TEST(StagingSwap, UnreadableStateEndsBeforeAnythingMoves) {
  // A failing existence query on any of the three folders stops the swap before any rename,
  // logging that path with the code and the system's text.
  for (const char* leaf : {"engine_staging", "engine_old", "engine"}) {
    SCOPED_TRACE(leaf);
    Harness h;
    WriteFile(GetStagingDirectory() / "Quellix.exe", "new");
    WriteFile(GetEngineDirectory() / "Quellix.exe", "old");
    h.fs.query_failures = {{leaf, 1}};
    EXPECT_FALSE(ApplyStagingUpdate(h.Options()));
    EXPECT_TRUE(h.fs.renames.empty());
    EXPECT_EQ(EngineMarker(), "old");
    EXPECT_EQ(SwapLines().back(), "Error: Cannot query " + h.Path(leaf) +
                                      ". Error: " + std::to_string(EACCES) + " (" +
                                      std::system_category().message(EACCES) + ")");
  }
}

TEST(StagingSwap, OccupiedTargetIsNeverReplaced) {
  // Even an empty directory at the backup name blocks the rename, as on Windows.
  TempInstall install;
  fs::create_directories(GetStagingDirectory());
  fs::create_directories(GetBackupDirectory());
  // Calls the platform rename directly; on Linux plain rename(2) would silently replace this empty
  // directory, so this checks the refusal path.
  const Status renamed = RealSwapFileSystem().Rename(GetStagingDirectory(), GetBackupDirectory());
  ASSERT_FALSE(renamed.ok());
#ifdef _WIN32
  EXPECT_EQ(renamed.error().code, 5);  // ERROR_ACCESS_DENIED: a folder is never replaced
#else
  EXPECT_EQ(renamed.error().code, EEXIST);
#endif
  EXPECT_TRUE(fs::exists(GetStagingDirectory()));
}

}  // namespace
}  // namespace quellix

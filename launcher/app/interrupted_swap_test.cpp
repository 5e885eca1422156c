/*
 * Drives RestoreEngineAfterInterruptedSwap through the shapes an engine folder can have after a
 * cut-off swap. It also runs PrepareInstallAtStartUp through a whole start-up that has both a
 * backup and a staged engine. Each case builds its folders under its own TempInstall, runs the
 * code, then checks the engine program's bytes, whether the backup folder is left, and the
 * update-path log lines.
 */
#include "launcher/app/interrupted_swap.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text/utf.h"
#include "launcher/install/staging_swap_test_log.h"
#include "launcher/layout/install_layout.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ReadLogLines;
using testing::TempInstall;
using testing::WriteFile;

// kMissing has no engine folder, kEmptyFolder has the folder alone, kWithoutProgram has data but
// no program, and kInstalled has the program.
enum class EngineState { kMissing, kEmptyFolder, kWithoutProgram, kInstalled };

struct RestoreCase {
  const char* name;
  EngineState engine;
  bool backup_has_engine;
  const char* expected_program;  // the engine program's bytes afterwards; "" for none
  bool expect_backup_left;
  bool expect_log;
};

TEST(InterruptedSwap, RestoresTheBackupOnlyWhenTheEngineIsGone) {
  const RestoreCase cases[] = {
      {"killed between the renames", EngineState::kMissing, true, "old", false, true},
      {"start-up already made an empty engine folder", EngineState::kEmptyFolder, true, "old",
       false, true},
      {"half a tree without its program", EngineState::kWithoutProgram, true, "old", false, true},
      {"new engine in place, old one not yet cleaned up", EngineState::kInstalled, true, "new",
       true, false},
      {"no backup to restore", EngineState::kMissing, false, "", false, false},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempInstall install;
    if (c.engine == EngineState::kEmptyFolder) fs::create_directories(GetEngineDirectory());
    if (c.engine == EngineState::kWithoutProgram) {
      WriteFile(GetEngineDirectory() / "data" / "a.pak", "half");
    }
    if (c.engine == EngineState::kInstalled) WriteFile(GetEngineExecutablePath(), "new");
    // The backup also carries a data file, so the test can see that a restore moves the whole
    // folder, not just the program.
    if (c.backup_has_engine) {
      WriteFile(GetBackupDirectory() / "Quellix.exe", "old");
      WriteFile(GetBackupDirectory() / "data" / "b.pak", "old data");
    }

    // Ok in every case: the early returns and a successful restore all return Ok.
    EXPECT_TRUE(RestoreEngineAfterInterruptedSwap().ok());

    const std::string program =
        fs::exists(GetEngineExecutablePath()) ? ReadFile(GetEngineExecutablePath()) : "";
    EXPECT_EQ(program, c.expected_program);
    EXPECT_EQ(fs::exists(GetBackupDirectory()), c.expect_backup_left);
    // After a restore the half-written a.pak must be gone, because the engine folder is cleared
    // before the rename.
    if (std::string(c.expected_program) == "old") {
      EXPECT_EQ(ReadFile(GetEngineDirectory() / "data" / "b.pak"), "old data");
      EXPECT_FALSE(fs::exists(GetEngineDirectory() / "data" / "a.pak"));
    }
    const auto lines = ReadLogLines("[UpdatePaths] ");
    // Only a restore logs. The kInstalled case and the no-backup case return before the first log
    // line.
    EXPECT_EQ(!lines.empty(), c.expect_log);
    if (c.expect_log) {
      EXPECT_EQ(lines.front(), "Engine folder holds no engine; restoring the previous engine: " +
                                   PathToUtf8(GetBackupDirectory()) + " -> " +
                                   PathToUtf8(GetEngineDirectory()));
      EXPECT_EQ(lines.back(), "Previous engine restored.");
    }
  }
}

// The staged engine must survive: start-up restores the backup and leaves the staging folder
// alone.
TEST(InterruptedSwap, StartUpRestoresBeforeItPreparesTheFolders) {
  TempInstall install;
  WriteFile(GetBackupDirectory() / "Quellix.exe", "old");
  WriteFile(GetStagingDirectory() / "Quellix.exe", "new");
  PrepareInstallAtStartUp();
  EXPECT_EQ(ReadFile(GetEngineExecutablePath()), "old");
  EXPECT_FALSE(fs::exists(GetBackupDirectory()));
  EXPECT_EQ(ReadFile(GetStagingDirectory() / "Quellix.exe"), "new") << "the update stays staged";
  // The later base-folder step has run as well: the temp folder exists afterwards.
  EXPECT_TRUE(fs::is_directory(GetTempDirectory()));
}

}  // namespace
}  // namespace quellix

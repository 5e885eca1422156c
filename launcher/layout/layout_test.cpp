/*
 * Tests for the layout getters, the program-path length rule, the empty-base case, start-up
 * preparation and the state-file readers and writers. Each test holds a TempInstall, whose base
 * GetBaseDirectory returns, as the first test checks. State files are written and read through the
 * same getters the launcher uses, so a wrong location shows up as a wrong default or a missing
 * file.
 */
#include <gtest/gtest.h>

#include <string>

#include "launcher/layout/install_layout.h"
#include "launcher/layout/state_files.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using testing::ReadFile;
using testing::TempInstall;
using testing::WriteFile;

// Each location is the base joined with a fixed folder or file name; the launcher version file
// sits directly in the base, not under engine.
TEST(InstallLayout, LocationsDeriveFromTheBaseFolder) {
  TempInstall install;
  const auto& b = install.base();
  EXPECT_EQ(GetBaseDirectory(), b);
  EXPECT_EQ(GetEngineDirectory(), b / "engine");
  EXPECT_EQ(GetEngineExecutablePath(), b / "engine" / "Quellix.exe");
  EXPECT_EQ(GetEngineVersionFilePath(), b / "engine" / "version.txt");
  EXPECT_EQ(GetEngineVariantFilePath(), b / "engine" / "variant.txt");
  EXPECT_EQ(GetStagingDirectory(), b / "engine_staging");
  EXPECT_EQ(GetStagingExecutablePath(), b / "engine_staging" / "Quellix.exe");
  EXPECT_EQ(GetBackupDirectory(), b / "engine_old");
  EXPECT_EQ(GetTempDirectory(), b / "tmp");
  EXPECT_EQ(GetTempUpdateDirectory(), b / "tmp" / "temp_update");
  EXPECT_EQ(GetLauncherVersionFilePath(), b / "launcher_version.txt");
}

// The limit applies to the full program path, while the result is its parent: the 259-unit path
// yields the 242-unit folder unchanged.
TEST(InstallLayout, BaseIsTheProgramFolderUnlessThePathIsTooLong) {
  EXPECT_EQ(BaseDirectoryFromProgramPath("/opt/quellix/QuellixLauncher"), "/opt/quellix");
  EXPECT_EQ(BaseDirectoryFromProgramPath(""), "");
  const std::string folder = "/" + std::string(240, 'd');
  EXPECT_EQ(BaseDirectoryFromProgramPath(folder + "/" + std::string(17, 'p')), folder);  // 259
  EXPECT_EQ(BaseDirectoryFromProgramPath(folder + "/" + std::string(18, 'p')), "");      // 260
}

// Overriding with an empty path makes the getters return bare relative names, and
// PrepareBaseDirectories must return early instead of creating "engine".
TEST(InstallLayout, EmptyBaseGivesRelativeLocationsAndPreparesNothing) {
  TempInstall install;
  SetBaseDirectoryOverride("");
  EXPECT_EQ(GetEngineDirectory(), "engine");
  EXPECT_EQ(GetTempUpdateDirectory(), std::filesystem::path("tmp") / "temp_update");
  PrepareBaseDirectories();
  EXPECT_FALSE(std::filesystem::exists(install / "engine"));
}

// The current directory is moved elsewhere first, so the final check proves PrepareBaseDirectories
// changed it; the nested base also shows that missing parent folders get created.
TEST(InstallLayout, PrepareCreatesFoldersAndEntersTheBase) {
  testing::TempDir other;
  TempInstall install;
  const auto base = install / "nested" / "launcher";
  SetBaseDirectoryOverride(base);
  std::filesystem::current_path(other.path());
  PrepareBaseDirectories();
  EXPECT_TRUE(std::filesystem::is_directory(base / "tmp"));
  EXPECT_TRUE(std::filesystem::is_directory(base / "engine"));
  EXPECT_EQ(std::filesystem::current_path(), base);
}

TEST(StateFiles, ReadingTakesTheTrimmedFirstLine) {
  TempInstall install;
  struct Case {
    const char* name;
    std::string content;
    std::string expected;
  };
  // Only the first line is taken and only trailing whitespace is trimmed, so leading spaces and an
  // inner tab survive. A first line that trims to nothing gives the default "0.0.0". A byte-order
  // mark is not skipped: each of its bytes comes back as a separate character, as the last test
  // explains.
  const Case cases[] = {
      {"crlf pairs", "1.2.0\r\n\r\n", "1.2.0"},
      {"spaces around", "  1.2.0  ", "  1.2.0"},
      {"tab and text", "1.2.0\tbeta", "1.2.0\tbeta"},
      {"empty first line", "\r\n1.2.0", "0.0.0"},
      {"empty file", "", "0.0.0"},
      {"spaces only", "   ", "0.0.0"},
      {"byte-order mark kept",
       "\xEF\xBB\xBF"
       "1.0",
       "\xEF\xBF\xAF\xEF\xBE\xBB\xEF\xBE\xBF"
       "1.0"},
  };
  for (const Case& c : cases) {
    // The same file is rewritten for each case, so no earlier case's content can leak into the
    // next read.
    WriteFile(GetEngineVersionFilePath(), c.content);
    EXPECT_EQ(ReadEngineVersion(), c.expected) << c.name;
  }
}

TEST(StateFiles, DefaultsForMissingOrEmptyFiles) {
  TempInstall install;
  // Missing files give the engine defaults, while the staging version defaults to empty; an empty
  // variant file counts as missing.
  EXPECT_EQ(ReadEngineVersion(), "0.0.0");
  EXPECT_EQ(ReadEngineVariant(), "unknown");
  EXPECT_EQ(ReadStagingVersion(), "");
  WriteFile(GetEngineVariantFilePath(), "");
  EXPECT_EQ(ReadEngineVariant(), "unknown");
  WriteFile(GetStagingVersionFilePath(), "1.3.0\n");
  EXPECT_EQ(ReadStagingVersion(), "1.3.0");
}

TEST(StateFiles, WritersStoreExactlyTheValue) {
  TempInstall install;
  const auto folder = install / "engine";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(WriteVersionFile(folder, "1.2.0"));
  EXPECT_EQ(ReadFile(folder / "version.txt"), "1.2.0");
  ASSERT_TRUE(WriteVariantFile(folder, "cuda12"));
  EXPECT_EQ(ReadFile(folder / "variant.txt"), "cuda12");
  // Values are stored with no trailing newline. Each successful write appends a line to
  // downloader.log in the current directory, and that log starts with a byte-order mark and ends
  // its lines with CRLF.
  EXPECT_EQ(ReadFile("downloader.log"),
            "\xEF\xBB\xBF[Strategy] Successfully wrote version 1.2.0 to " +
                (folder / "version.txt").string() +
                "\r\n[Strategy] Successfully wrote variant cuda12 to " +
                (folder / "variant.txt").string() + "\r\n");
}

TEST(StateFiles, EmptyValuesDifferBetweenTheWriters) {
  TempInstall install;
  const auto folder = install.base();
  WriteFile(folder / "version.txt", "1.0.0");
  // An empty version is a successful no-op that leaves the existing file untouched, whereas an
  // empty variant fails and is logged.
  EXPECT_TRUE(WriteVersionFile(folder, ""));
  EXPECT_EQ(ReadFile(folder / "version.txt"), "1.0.0");
  EXPECT_FALSE(WriteVariantFile(folder, ""));
  EXPECT_NE(ReadFile("downloader.log")
                .find("[Strategy] WriteVariantFile failed: variant parameter is empty.\r\n"),
            std::string::npos);
  // Writing into a folder that does not exist fails instead of creating it.
  EXPECT_FALSE(WriteVersionFile(install / "missing-folder", "1.0.0"));
}

TEST(StateFiles, NonAsciiRoundTripsThroughLowBytes) {
  TempInstall install;
  // U+00E9 is stored as the single byte 0xE9 and read back as U+FFE9.
  ASSERT_TRUE(WriteStateFile(install / "v.txt", "caf\xC3\xA9"));
  // ReadFile shows the raw stored bytes, while ReadStateFile shows them after decoding.
  EXPECT_EQ(ReadFile(install / "v.txt"), "caf\xE9");
  EXPECT_EQ(ReadStateFile(install / "v.txt", ""), "caf\xEF\xBF\xA9");
}

}  // namespace
}  // namespace quellix

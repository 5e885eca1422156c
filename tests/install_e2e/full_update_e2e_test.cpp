// Full engine packages through the real update manager, downloader, extractor and swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/staging_swap_test_log.h"
#include "launcher/layout/install_layout.h"
#include "launcher/layout/state_files.h"
#include "launcher/update/engine_full_strategy.h"
#include "launcher/update/update_strategy.h"
#include "tests/install_e2e/engine_package.h"
#include "tests/support/named_case.h"
#include "tests/support/zip_builder.h"

namespace quellix {
namespace {

using testing::PrintTo;

namespace fs = std::filesystem;
using namespace quellix::testing;

// old_only.pak is missing from the new engine, so a full update must leave no trace of it.
const FileTree kOldEngine{{"Quellix.exe", "engine 1.0"},
                          {"data/maps/a.pak", "map a 1.0"},
                          {"data/old_only.pak", "gone in 2.0"}};
// The new engine adds a nested folder, a changed map and a new map, all of which the package
// carries.
const FileTree kNewEngine{{"Quellix.exe", "engine 2.0"},
                          {"data/maps/a.pak", "map a 2.0"},
                          {"data/maps/b.pak", "map b"},
                          {"bin/x64/core.dll", "core"}};

// The new engine tree as it must arrive: the package's files, manifest and the stamps.
FileTree Stamped(FileTree tree, const std::string& version, const std::string& variant) {
  tree["checksums.txt"] = ManifestFor(tree);
  tree["version.txt"] = version;
  tree["variant.txt"] = variant;
  return tree;
}

// The full strategy with the swap that skips the grace period and pauses.
std::unique_ptr<IUpdateStrategy> FastFullStrategy() {
  return std::make_unique<EngineFullUpdateStrategy>(FastStagingSwap);
}

// name becomes the test's name; the two flags choose whether an old engine and a leftover backup
// folder exist before the update.
struct FullCase {
  const char* name;
  bool has_old_engine;
  bool has_stale_backup;
};

class FullUpdateCases : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullUpdateCases, InstallsTheWholeNewTree) {
  const FullCase& c = GetParam();
  EngineUpdateHarness h;
  if (c.has_old_engine) InstallEngine(kOldEngine, "1.0.0");
  // A backup folder left from an earlier run must be removed first and logged, and none may remain
  // after the swap.
  if (c.has_stale_backup) WriteFile(GetBackupDirectory() / "stale.pak", "stale");
  const fs::path zip = h.install() / "pkg.zip";
  ASSERT_TRUE(WritePackage({kNewEngine, ManifestFor(kNewEngine), ""}, zip));

  ASSERT_TRUE(h.Run(FastFullStrategy(), zip, "2.0.0", "cuda12"));

  EXPECT_EQ(h.observer.errors(), std::vector<std::string>{});
  EXPECT_EQ(h.observer.completions(), std::vector<std::string>{"complete"});
  EXPECT_EQ(ReadTree(GetEngineDirectory()), Stamped(kNewEngine, "2.0.0", "cuda12"));
  EXPECT_EQ(ReadEngineVersion(), "2.0.0");
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
  EXPECT_FALSE(fs::exists(GetBackupDirectory()));
  // The downloaded package in the temporary folder is deleted once the update is done.
  EXPECT_FALSE(fs::exists(GetTempDirectory() / "Quellix_Update.zip"));
  if (c.has_stale_backup) {
    const std::vector<std::string> lines = ReadLogLines("[UpdatePaths] ");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Removing existing old backup folder: " + PathToUtf8(GetBackupDirectory())),
              lines.end());
  }
}

// Each case is named after its name field, e.g.
// Full/FullUpdateCases.InstallsTheWholeNewTree/StaleBackupRemovedFirst.
INSTANTIATE_TEST_SUITE_P(
    Full, FullUpdateCases,
    ::testing::Values(FullCase{"FirstInstallWithoutEngineFolder", false, false},
                      FullCase{"UpdateOverOldEngine", true, false},
                      FullCase{"StaleBackupRemovedFirst", true, true}),
    [](const ::testing::TestParamInfo<FullCase>& param_info) { return param_info.param.name; });

// The engine folder exists but is empty, as after start-up; the update needs no backup of it, so
// none is left.
TEST(FullUpdate, FirstInstallIntoTheEmptyEngineFolderOfStartUp) {
  EngineUpdateHarness h;
  fs::create_directories(GetEngineDirectory());
  const fs::path zip = h.install() / "pkg.zip";
  ASSERT_TRUE(WritePackage({kNewEngine, ManifestFor(kNewEngine), ""}, zip));
  ASSERT_TRUE(h.Run(FastFullStrategy(), zip, "2.0.0", "cuda12"));
  EXPECT_EQ(ReadTree(GetEngineDirectory()), Stamped(kNewEngine, "2.0.0", "cuda12"));
  EXPECT_FALSE(fs::exists(GetBackupDirectory()));
}

// The package carries a b.pak that does not match the manifest; the checksum error must come out
// both in the observer and in the manager's log, with the old engine intact.
TEST(FullUpdate, ManifestMismatchLeavesTheEngineAndRemovesTheStaging) {
  EngineUpdateHarness h;
  InstallEngine(kOldEngine, "1.0.0");
  FileTree tampered = kNewEngine;
  tampered["data/maps/b.pak"] = "not what the manifest says";
  const fs::path zip = h.install() / "pkg.zip";
  ASSERT_TRUE(WritePackage({tampered, ManifestFor(kNewEngine), ""}, zip));

  ASSERT_TRUE(h.Run(FastFullStrategy(), zip, "2.0.0", "cuda12"));

  EXPECT_EQ(h.observer.errors(),
            std::vector<std::string>{"Extracted files failed checksum verification."});
  EXPECT_TRUE(h.observer.completions().empty());
  FileTree old_installed = kOldEngine;
  old_installed["checksums.txt"] = ManifestFor(kOldEngine);
  old_installed["version.txt"] = "1.0.0";
  old_installed["variant.txt"] = "cuda12";
  EXPECT_EQ(ReadTree(GetEngineDirectory()), old_installed);
  // An unpacked tree that failed its check is worth nothing and may be many times the package.
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
  EXPECT_FALSE(fs::exists(GetTempDirectory() / "Quellix_Update.zip"));
  const std::vector<std::string> lines = ReadLogLines("[UpdateManager] ");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "PostExtract failed: Extracted files failed checksum verification."),
            lines.end());
}

// Extraction fails on the corrupted first entry; only the prefix of the message is checked, since
// the code that follows it comes from the unzip call.
TEST(FullUpdate, CorruptArchiveLeavesTheEngineAndNoStaging) {
  EngineUpdateHarness h;
  InstallEngine(kOldEngine, "1.0.0");
  const fs::path zip = h.install() / "pkg.zip";
  ASSERT_TRUE(WritePackage({kNewEngine, ManifestFor(kNewEngine), ""}, zip));
  ASSERT_TRUE(CorruptZipEntryData(zip, 0));

  ASSERT_TRUE(h.Run(FastFullStrategy(), zip, "2.0.0", "cuda12"));

  ASSERT_EQ(h.observer.errors().size(), 1u);
  EXPECT_EQ(h.observer.errors()[0].rfind("Unzip failed with hr=", 0), 0u);
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
  EXPECT_EQ(ReadEngineVersion(), "1.0.0");
}

// The list has a CRLF line and trailing spaces; "legacy" removes the whole folder with its
// subfolder, and readme-1.0.txt goes as a single file, leaving exactly the new tree.
TEST(FullUpdate, DeletionsRemoveAFolderAndAFileBeforeTheSwap) {
  EngineUpdateHarness h;
  InstallEngine(kOldEngine, "1.0.0");
  // A vendor package carrying leftovers that its list removes again.
  FileTree carried = kNewEngine;
  carried["legacy/old.dll"] = "legacy";
  carried["legacy/sub/more.dll"] = "legacy";
  carried["readme-1.0.txt"] = "old readme";
  const fs::path zip = h.install() / "pkg.zip";
  ASSERT_TRUE(
      WritePackage({carried, ManifestFor(kNewEngine), "legacy\r\nreadme-1.0.txt  \n"}, zip));

  ASSERT_TRUE(h.Run(FastFullStrategy(), zip, "2.0.0", "cuda12"));

  EXPECT_EQ(h.observer.errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadTree(GetEngineDirectory()), Stamped(kNewEngine, "2.0.0", "cuda12"));
  EXPECT_FALSE(fs::exists(GetEngineDirectory() / "legacy"));
  EXPECT_FALSE(fs::exists(GetEngineDirectory() / "deletions.txt"));
}

// An empty variant makes writing variant.txt fail, and the staging folder that already holds the
// extracted files is removed rather than kept half stamped.
TEST(FullUpdate, EmptyVariantFailsAndLeavesNoHalfStampedStaging) {
  EngineUpdateHarness h;
  InstallEngine(kOldEngine, "1.0.0");
  const fs::path zip = h.install() / "pkg.zip";
  ASSERT_TRUE(WritePackage({kNewEngine, ManifestFor(kNewEngine), ""}, zip));

  ASSERT_TRUE(h.Run(FastFullStrategy(), zip, "2.0.0", ""));

  EXPECT_EQ(h.observer.errors(), std::vector<std::string>{"Failed to write engine variant file."});
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
  EXPECT_EQ(ReadEngineVersion(), "1.0.0");
}

// The factory's strategy uses the real grace period; the last distinct progress state reported is
// extracting, and the update still ends complete.
TEST(FullUpdate, ThroughTheStrategyFactoryWithTheRealGracePeriod) {
  EngineUpdateHarness h;
  InstallEngine(kOldEngine, "1.0.0");
  const fs::path zip = h.install() / "pkg.zip";
  ASSERT_TRUE(WritePackage({kNewEngine, ManifestFor(kNewEngine), ""}, zip));

  ASSERT_TRUE(h.Run(CreateUpdateStrategy(false, false), zip, "2.0.0", "cuda12"));

  EXPECT_EQ(h.observer.errors(), std::vector<std::string>{});
  ASSERT_FALSE(h.observer.progress_states().empty());
  EXPECT_EQ(h.observer.progress_states().back(), "extracting");
  EXPECT_EQ(h.observer.completions(), std::vector<std::string>{"complete"});
  EXPECT_EQ(ReadTree(GetEngineDirectory()), Stamped(kNewEngine, "2.0.0", "cuda12"));
}

}  // namespace
}  // namespace quellix

/*
 * Tests the update-strategy factory and the launcher strategy's package path, disk-space rule and
 * destination preparation. Every test here builds a TempInstall, and expected paths are computed
 * from it. The results therefore depend on the install layout pointing at that temporary base.
 * Table-driven tests loop over local Case structs and tag each failure with the case's name or
 * package size.
 */
#include "launcher/update/launcher_update_strategy.h"

#include <gtest/gtest.h>

#include "launcher/layout/install_layout.h"
#include "launcher/update/engine_delta_strategy.h"
#include "launcher/update/engine_full_strategy.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using testing::ReadFile;
using testing::TempInstall;
using testing::WriteFile;

TEST(CreateUpdateStrategyTest, FlagsPickTheStrategyAndLauncherWinsOverDelta) {
  TempInstall install;
  struct Case {
    bool is_launcher;
    bool is_delta;
    bool expect_launcher;
    bool expect_delta;
  };
  // Four flag combinations. The launcher flag yields the launcher strategy even when delta is set.
  // Delta alone yields the delta strategy, and neither flag yields the full engine strategy.
  for (const Case c : {Case{true, false, true, false}, Case{true, true, true, false},
                       Case{false, false, false, false}, Case{false, true, false, true}}) {
    auto strategy = CreateUpdateStrategy(c.is_launcher, c.is_delta);
    ASSERT_NE(strategy, nullptr);
    EXPECT_EQ(dynamic_cast<LauncherUpdateStrategy*>(strategy.get()) != nullptr, c.expect_launcher);
    EXPECT_EQ(dynamic_cast<EngineDeltaUpdateStrategy*>(strategy.get()) != nullptr, c.expect_delta);
    EXPECT_EQ(dynamic_cast<EngineFullUpdateStrategy*>(strategy.get()) != nullptr,
              !c.expect_launcher && !c.expect_delta);
    // Only the launcher strategy uses the installer name; both engine strategies expect the same
    // zip package path.
    EXPECT_EQ(strategy->GetPackagePath(), c.expect_launcher
                                              ? install / "tmp" / "QuellixLauncher_Setup.exe"
                                              : install / "tmp" / "Quellix_Update.zip");
  }
}

TEST(LauncherUpdateStrategyTest, PathsComeFromTheInstallLayout) {
  TempInstall install;
  LauncherUpdateStrategy strategy;
  EXPECT_EQ(strategy.GetPackagePath(), install / "tmp" / "QuellixLauncher_Setup.exe");
}

TEST(LauncherUpdateStrategyTest, RequiresTwiceThePackageWhateverTheUnpackedSize) {
  LauncherUpdateStrategy strategy;
  struct Case {
    uint64_t package, uncompressed, required;
  };
  // The cases cover a large unpacked size that must not matter, a zero package giving zero, and a
  // 1-byte package giving 2.
  const Case cases[] = {
      {50'000'000, 0, 100'000'000}, {50'000'000, 999'999'999, 100'000'000}, {0, 123, 0}, {1, 0, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(strategy.GetRequiredDiskSpace(c.package, c.uncompressed), c.required) << c.package;
  }
}

TEST(LauncherUpdateStrategyTest, PrepareDestinationCases) {
  struct Case {
    const char* name;
    void (*arrange)(const std::filesystem::path& base);
    bool expect_ok;
    bool expect_directory;
    bool expect_kept_file;
    // What must still be at "tmp" afterwards, when something was there before.
    bool (*left_alone)(const std::filesystem::path& tmp);
  };
  // Each case arranges the base before PrepareDestination runs. For an existing non-folder entry
  // at tmp, left_alone confirms it survives unchanged.
  const Case cases[] = {
      {"missing folder is created", [](const std::filesystem::path&) {}, true, true, false,
       nullptr},
      {"existing folder keeps its files",
       [](const std::filesystem::path& base) { WriteFile(base / "tmp" / "old.bin", "keep"); }, true,
       true, true, nullptr},
      {"a file named tmp is left alone",
       [](const std::filesystem::path& base) { WriteFile(base / "tmp", "not a folder"); }, true,
       false, false,
       [](const std::filesystem::path& tmp) { return ReadFile(tmp) == "not a folder"; }},
      {"a dangling link is left alone",
       [](const std::filesystem::path& base) {
         // The link's target does not exist, so following it would report nothing there.
         // PrepareDestination must still treat the entry as present.
         std::filesystem::create_symlink(base / "nowhere", base / "tmp");
       },
       true, false, false,
       [](const std::filesystem::path& tmp) {
         // symlink_status inspects the link itself; following it would fail on the missing target.
         return std::filesystem::is_symlink(std::filesystem::symlink_status(tmp)) &&
                std::filesystem::read_symlink(tmp).filename() == "nowhere";
       }},
  };
  for (const Case& c : cases) {
    // A fresh install for each case keeps one case's tmp entry from affecting the next.
    TempInstall install;
    c.arrange(install.base());
    LauncherUpdateStrategy strategy;
    const Status prepared = strategy.PrepareDestination();
    EXPECT_EQ(prepared.ok(), c.expect_ok) << c.name;
    EXPECT_EQ(std::filesystem::is_directory(install / "tmp"), c.expect_directory) << c.name;
    if (c.expect_kept_file) {
      EXPECT_EQ(ReadFile(install / "tmp" / "old.bin"), "keep") << c.name;
    }
    if (c.left_alone) {
      EXPECT_TRUE(c.left_alone(install / "tmp")) << c.name;
    }
  }
}

TEST(LauncherUpdateStrategyTest, FolderThatCannotBeCreatedIsReported) {
  TempInstall install;
  // The base lies below a regular file, so no folder can be made there, not even by root.
  WriteFile(install / "plain-file", "x");
  // Because a path component is a regular file, create_directories must fail. The test checks the
  // fixed message, not an error number.
  SetBaseDirectoryOverride(install / "plain-file" / "base");
  LauncherUpdateStrategy strategy;
  const Status prepared = strategy.PrepareDestination();
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.message(), "Failed to create temporary folder for launcher update.");
}

}  // namespace
}  // namespace quellix

#include "launcher/update/launcher_update_strategy.h"

#include <gtest/gtest.h>

#include "launcher/layout/install_layout.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using testing::ReadFile;
using testing::TempInstall;
using testing::WriteFile;

TEST(CreateUpdateStrategyTest, LauncherFlagWinsOverDelta) {
  TempInstall install;
  for (bool is_delta : {false, true}) {
    auto strategy = CreateUpdateStrategy(true, is_delta);
    ASSERT_NE(strategy, nullptr);
    EXPECT_TRUE(strategy->IsLauncherUpdate());
    EXPECT_FALSE(strategy->IsDeltaUpdate());
  }
}

TEST(CreateUpdateStrategyTest, EngineFlagsPickFullOrDelta) {
  TempInstall install;
  struct Case {
    bool is_delta;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    auto strategy = CreateUpdateStrategy(false, c.is_delta);
    ASSERT_NE(strategy, nullptr);
    EXPECT_FALSE(strategy->IsLauncherUpdate());
    EXPECT_EQ(strategy->IsDeltaUpdate(), c.is_delta);
    EXPECT_EQ(strategy->GetPackagePath(), install / "tmp" / "Quellix_Update.zip");
    EXPECT_EQ(strategy->GetExtractDirectory(), install / "engine_staging");
  }
}

TEST(LauncherUpdateStrategyTest, PathsComeFromTheInstallLayout) {
  TempInstall install;
  LauncherUpdateStrategy strategy;
  EXPECT_EQ(strategy.GetPackagePath(), install / "tmp" / "QuellixLauncher_Setup.exe");
  EXPECT_EQ(strategy.GetExtractDirectory(), install / "tmp");
  std::string error;
  EXPECT_TRUE(strategy.PostExtract("1.2.0", "launcher", error));
  EXPECT_TRUE(error.empty());
}

TEST(LauncherUpdateStrategyTest, RequiresTwiceThePackageWhateverTheUnpackedSize) {
  LauncherUpdateStrategy strategy;
  struct Case {
    uint64_t package, uncompressed, required;
  };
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
  };
  const Case cases[] = {
      {"missing folder is created", [](const std::filesystem::path&) {}, true, true},
      {"existing folder keeps its files",
       [](const std::filesystem::path& base) { WriteFile(base / "tmp" / "old.bin", "keep"); }, true,
       true},
      {"a file named tmp is left alone",
       [](const std::filesystem::path& base) { WriteFile(base / "tmp", "not a folder"); }, true,
       false},
      {"a dangling link is left alone",
       [](const std::filesystem::path& base) {
         std::filesystem::create_symlink(base / "nowhere", base / "tmp");
       },
       true, false},
  };
  for (const Case& c : cases) {
    TempInstall install;
    c.arrange(install.base());
    LauncherUpdateStrategy strategy;
    std::string error;
    EXPECT_EQ(strategy.PrepareDestination(error), c.expect_ok) << c.name;
    EXPECT_TRUE(error.empty()) << c.name;
    EXPECT_EQ(std::filesystem::is_directory(install / "tmp"), c.expect_directory) << c.name;
    if (std::filesystem::exists(install / "tmp" / "old.bin")) {
      EXPECT_EQ(ReadFile(install / "tmp" / "old.bin"), "keep");
    }
  }
}

TEST(LauncherUpdateStrategyTest, FolderThatCannotBeCreatedIsReported) {
  TempInstall install;
  // The base lies below a regular file, so no folder can be made there, not even by root.
  WriteFile(install / "plain-file", "x");
  SetBaseDirectoryOverride(install / "plain-file" / "base");
  LauncherUpdateStrategy strategy;
  std::string error;
  EXPECT_FALSE(strategy.PrepareDestination(error));
  EXPECT_EQ(error, "Failed to create temporary folder for launcher update.");
}

}  // namespace
}  // namespace quellix

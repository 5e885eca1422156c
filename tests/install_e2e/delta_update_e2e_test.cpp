// Delta engine packages through the real update manager, downloader, extractor and swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/staging_swap_test_log.h"
#include "launcher/layout/install_layout.h"
#include "launcher/layout/state_files.h"
#include "launcher/update/engine_delta_strategy.h"
#include "launcher/update/update_strategy.h"
#include "tests/install_e2e/engine_package.h"
#include "tests/support/zip_builder.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using namespace quellix::testing;

// Besides files that change, the old engine has a nested file that the new manifest does not list
// and a tool that deletions.txt names.
const FileTree kOldEngine{{"Quellix.exe", "engine 1.0"},
                          {"data/maps/a.pak", "map a 1.0"},
                          {"data/maps/b.pak", "map b"},
                          {"data/legacy/deep/gone.pak", "orphan"},
                          {"tools/old_tool.exe", "listed for deletion"}};
// a.pak is unchanged, so the package does not carry it and the update must take it from the old
// engine.
const FileTree kNewEngine{{"Quellix.exe", "engine 1.1"},
                          {"data/maps/a.pak", "map a 1.0"},
                          {"data/maps/b.pak", "map b 1.1"},
                          {"data/maps/c.pak", "map c"}};
// What changed between the two: the package carries only these.
const FileTree kChanged{
    {"Quellix.exe", "engine 1.1"}, {"data/maps/b.pak", "map b 1.1"}, {"data/maps/c.pak", "map c"}};

// The delta strategy with the swap that skips the grace period and pauses.
std::unique_ptr<IUpdateStrategy> FastDeltaStrategy() {
  return std::make_unique<EngineDeltaUpdateStrategy>(FastStagingSwap);
}

// Identical to the tree an installed engine has after a swap: the files, their manifest, the
// version and the variant.
FileTree Installed(FileTree tree, const std::string& version) {
  tree["checksums.txt"] = ManifestFor(tree);
  tree["version.txt"] = version;
  tree["variant.txt"] = "cuda12";
  return tree;
}

// The zip has no checksums.txt, so the delta is refused even though its one file matches the old
// engine; the error is the strategy's code, the engine is untouched and staging is removed.
TEST(DeltaUpdate, PackageWithoutItsOwnManifestIsRefused) {
  EngineUpdateHarness h;
  InstallEngine(kOldEngine, "1.0.0");
  const fs::path zip = h.install() / "delta.zip";
  // Only unchanged content: checked against the old engine's manifest it would pass.
  ASSERT_TRUE(WritePackage({{{"data/maps/b.pak", "map b"}}, "", ""}, zip));

  // True only says the task started and ended in time; whether it succeeded is read from the
  // observer.
  ASSERT_TRUE(h.Run(FastDeltaStrategy(), zip, "1.1.0", "cuda12"));

  EXPECT_EQ(h.observer.errors(), std::vector<std::string>{"delta_validation_failed"});
  EXPECT_TRUE(h.observer.completions().empty());
  EXPECT_EQ(ReadTree(GetEngineDirectory()), Installed(kOldEngine, "1.0.0"));
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
}

// Unchanged a.pak comes from the old engine, changed and new files from the package, gone.pak is
// dropped as absent from the new manifest, and old_tool.exe is removed by deletions.txt.
TEST(DeltaUpdate, BuildsTheNewTreeFromTheOldOne) {
  EngineUpdateHarness h;
  InstallEngine(kOldEngine, "1.0.0");
  const fs::path zip = h.install() / "delta.zip";
  ASSERT_TRUE(WritePackage({kChanged, ManifestFor(kNewEngine), "tools/old_tool.exe\n"}, zip));

  ASSERT_TRUE(h.Run(FastDeltaStrategy(), zip, "1.1.0", "cuda12"));

  EXPECT_EQ(h.observer.errors(), std::vector<std::string>{});
  EXPECT_EQ(h.observer.completions(), std::vector<std::string>{"complete"});
  EXPECT_EQ(ReadTree(GetEngineDirectory()), Installed(kNewEngine, "1.1.0"));
  // Folders emptied by the removals went too, up to the engine folder itself.
  EXPECT_FALSE(fs::exists(GetEngineDirectory() / "data" / "legacy"));
  EXPECT_FALSE(fs::exists(GetEngineDirectory() / "deletions.txt"));
  EXPECT_TRUE(
      fs::is_directory(GetEngineDirectory() / "tools"));  // deletions.txt removes files only
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
  EXPECT_FALSE(fs::exists(GetBackupDirectory()));

  // Only gone.pak is logged as an orphan: old_tool.exe, also absent from the new manifest, was
  // already removed by deletions.txt, and the logged path lies under staging, where the new tree
  // is assembled before the swap.
  std::vector<std::string> removals;
  for (const std::string& line : ReadLogLines("[Strategy] ")) {
    if (line.rfind("Removing orphaned delta file: ", 0) == 0) removals.push_back(line);
  }
  EXPECT_EQ(removals, std::vector<std::string>{
                          "Removing orphaned delta file: " +
                          PathToUtf8(GetStagingDirectory() / "data/legacy/deep/gone.pak")});
}

// The new manifest names a different c.pak than the one carried, so the digest check on the
// assembled tree fails.
TEST(DeltaUpdate, WrongDigestReportsValidationFailureAndDropsStaging) {
  EngineUpdateHarness h;
  InstallEngine(kOldEngine, "1.0.0");
  FileTree lying = kNewEngine;
  lying["data/maps/c.pak"] = "a different map c";
  const fs::path zip = h.install() / "delta.zip";
  ASSERT_TRUE(WritePackage({kChanged, ManifestFor(lying), ""}, zip));

  ASSERT_TRUE(h.Run(FastDeltaStrategy(), zip, "1.1.0", "cuda12"));

  EXPECT_EQ(h.observer.errors(), std::vector<std::string>{"delta_validation_failed"});
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
  EXPECT_EQ(ReadTree(GetEngineDirectory()), Installed(kOldEngine, "1.0.0"));
}

// Corrupting the first entry's data makes extraction fail, which the delta strategy reports with
// the same validation code.
TEST(DeltaUpdate, CorruptArchiveReportsValidationFailureAndDropsStaging) {
  EngineUpdateHarness h;
  InstallEngine(kOldEngine, "1.0.0");
  const fs::path zip = h.install() / "delta.zip";
  ASSERT_TRUE(WritePackage({kChanged, ManifestFor(kNewEngine), ""}, zip));
  ASSERT_TRUE(CorruptZipEntryData(zip, 0));

  ASSERT_TRUE(h.Run(FastDeltaStrategy(), zip, "1.1.0", "cuda12"));

  EXPECT_EQ(h.observer.errors(), std::vector<std::string>{"delta_validation_failed"});
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
  EXPECT_EQ(ReadTree(GetEngineDirectory()), Installed(kOldEngine, "1.0.0"));
}

// Without Quellix.exe there is no engine to patch, so the task fails before the package is
// fetched.
TEST(DeltaUpdate, WithoutAnEngineProgramNothingIsDownloaded) {
  EngineUpdateHarness h;
  FileTree no_program = kOldEngine;
  no_program.erase("Quellix.exe");
  InstallEngine(no_program, "1.0.0");
  const fs::path zip = h.install() / "delta.zip";
  ASSERT_TRUE(WritePackage({kChanged, ManifestFor(kNewEngine), ""}, zip));

  // Through the factory, as the bridge creates it.
  ASSERT_TRUE(h.Run(CreateUpdateStrategy(false, true), zip, "1.1.0", "cuda12"));

  EXPECT_EQ(h.observer.errors(),
            std::vector<std::string>{"Delta package requires an existing engine installation."});
  // Requests other than GET may still reach the server; none of them may fetch the package.
  for (const RecordedRequest& request : h.server().Requests()) {
    EXPECT_NE(request.method, "GET");
  }
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
  // Neither a staging folder nor a downloaded zip in the temporary folder is left behind.
  EXPECT_FALSE(fs::exists(GetTempDirectory() / "Quellix_Update.zip"));
}

// The installed manifest uses the "*" binary marker, a ".\" prefix, backslashes and CRLF, e.g.
// "data/maps/a.pak" becomes "<digest> *.\data\maps\a.pak" plus CRLF; the update must still see
// these as the same paths.
TEST(DeltaUpdate, BackslashAndDotSlashManifestPathsMatch) {
  EngineUpdateHarness h;
  InstallEngine(kOldEngine, "1.0.0");
  // The installed manifest, written by another tool, names the same files differently.
  std::string old_manifest;
  for (const auto& [path, bytes] : kOldEngine) {
    std::string windows_path = path;
    std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
    old_manifest += Sha256Of(bytes) + " *.\\" + windows_path + "\r\n";
  }
  WriteFile(GetEngineDirectory() / "checksums.txt", old_manifest);
  const fs::path zip = h.install() / "delta.zip";
  ASSERT_TRUE(WritePackage({kChanged, ManifestFor(kNewEngine), "tools/old_tool.exe\n"}, zip));

  ASSERT_TRUE(h.Run(FastDeltaStrategy(), zip, "1.1.0", "cuda12"));

  EXPECT_EQ(h.observer.errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadTree(GetEngineDirectory()), Installed(kNewEngine, "1.1.0"));
}

// The old engine has Data.pak and the new one data.pak with the same bytes; the resulting tree
// must hold only the new spelling.
TEST(DeltaUpdate, CaseOnlyDifferenceRemovesTheOldSpelling) {
  EngineUpdateHarness h;
  const FileTree old_engine{{"Quellix.exe", "engine 1.0"}, {"Data.pak", "data"}};
  const FileTree new_engine{{"Quellix.exe", "engine 1.0"}, {"data.pak", "data"}};
  InstallEngine(old_engine, "1.0.0");
  const fs::path zip = h.install() / "delta.zip";
  ASSERT_TRUE(WritePackage({{{"data.pak", "data"}}, ManifestFor(new_engine), ""}, zip));

  ASSERT_TRUE(h.Run(FastDeltaStrategy(), zip, "1.1.0", "cuda12"));

  EXPECT_EQ(h.observer.errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadTree(GetEngineDirectory()), Installed(new_engine, "1.1.0"));
}

}  // namespace
}  // namespace quellix

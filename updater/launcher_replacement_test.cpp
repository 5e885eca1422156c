// Replacing the installation's files, called directly with a file list, so that a file can be
// swapped between the check and the copy.
#include "updater/launcher_replacement.h"

#include <gtest/gtest.h>

#include "updater/updater_test_util.h"

namespace quellix::updater {
namespace {

using testing::DigestOf;
using testing::ReadFile;
using testing::SnapshotTree;
using testing::WriteFile;

// Puts the staging and install folders under one temp dir. Stage writes a file and records its
// digest and manifest line at that moment, so a later change to the file no longer matches the
// list.
class LauncherReplacementTest : public ::testing::Test {
 protected:
  std::filesystem::path staging() const { return dir_ / "staging"; }
  std::filesystem::path dest() const { return dir_ / "install"; }

  void Stage(const std::string& relative, const std::string& content) {
    WriteFile(staging() / relative, content);
    staged_.files.push_back({relative, relative, DigestOf(staging() / relative)});
    // Lines accumulate in staging order; the test at 669 expects checksums.txt to hold exactly
    // these bytes.
    staged_.manifest_bytes += ManifestLineFor(relative);
  }
  std::string ManifestLineFor(const std::string& relative) const {
    return testing::ManifestLine(DigestOf(staging() / relative), relative);
  }

  testing::TempDir dir_;
  StagedFileList staged_;
};

// The staged files replace or add their counterparts, "lib" is created as a folder, and
// settings.ini, which was never staged, stays.
TEST_F(LauncherReplacementTest, ReplacesListedFilesAndWritesTheManifestAsRead) {
  Stage("QuellixLauncher", "new launcher");
  Stage("lib/libpage.so", "new library");
  WriteFile(dest() / "QuellixLauncher", "old launcher");
  WriteFile(dest() / "settings.ini", "user's");

  ASSERT_TRUE(ReplaceLauncherFiles(staging(), dest(), staged_).ok());
  EXPECT_EQ(SnapshotTree(dest()),
            (std::map<std::string, std::string>{{"QuellixLauncher", "new launcher"},
                                                {"lib", "<dir>"},
                                                {"lib/libpage.so", "new library"},
                                                {"settings.ini", "user's"},
                                                {"checksums.txt", staged_.manifest_bytes}}));
}

// The staged mode 0750 must survive onto the installed file, so an executable stays executable.
TEST_F(LauncherReplacementTest, KeepsTheStagedPermissionBits) {
  Stage("QuellixLauncher", "#!/bin/sh\n");
  std::filesystem::permissions(staging() / "QuellixLauncher", std::filesystem::perms(0750));
  ASSERT_TRUE(ReplaceLauncherFiles(staging(), dest(), staged_).ok());
  EXPECT_EQ(std::filesystem::status(dest() / "QuellixLauncher").permissions(),
            std::filesystem::perms(0750));
}

// b.dat is rewritten after its digest was listed. The whole call fails, and even a.dat, which
// still matches, keeps its old content.
TEST_F(LauncherReplacementTest, FileSwappedAfterTheCheckIsNotInstalled) {
  Stage("a.dat", "checked a");
  Stage("b.dat", "checked b");
  WriteFile(dest() / "a.dat", "old a");
  WriteFile(dest() / "b.dat", "old b");
  const auto before = SnapshotTree(dest());
  // Saved before the swap so the message can be compared against the listed digest.
  const std::string listed = staged_.files[1].digest;
  WriteFile(staging() / "b.dat", "swapped b");

  const Status status = ReplaceLauncherFiles(staging(), dest(), staged_);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Hash mismatch for: b.dat (Expected: " + listed +
                                  ", Actual: " + DigestOf(staging() / "b.dat") + ")");
  EXPECT_EQ(SnapshotTree(dest()), before) << "old files whole, no temporaries";
}

// A symlink at the temporary name points outside the install folder. After replacement the target
// is untouched, the launcher holds the new bytes, and no entry remains at the temporary name.
TEST_F(LauncherReplacementTest, PlantedLinkAtTheTemporaryNameIsReplacedNotFollowed) {
  Stage("QuellixLauncher", "new launcher");
  WriteFile(dest() / "QuellixLauncher", "old launcher");
  WriteFile(dir_ / "victim.txt", "not to be touched");
  std::filesystem::create_symlink(dir_ / "victim.txt",
                                  dest() / ("QuellixLauncher" + std::string(kReplacementSuffix)));

  ASSERT_TRUE(ReplaceLauncherFiles(staging(), dest(), staged_).ok());
  EXPECT_EQ(ReadFile(dir_ / "victim.txt"), "not to be touched");
  EXPECT_EQ(ReadFile(dest() / "QuellixLauncher"), "new launcher");
  EXPECT_FALSE(std::filesystem::exists(
      std::filesystem::symlink_status(dest() / ("QuellixLauncher.quellix-new"))));
}

// "lib" in the staging folder is a link to a folder elsewhere. Its file's digest matches, yet the
// call fails and nothing lands under dest/lib.
TEST_F(LauncherReplacementTest, LinkedFolderInTheStagingIsRefused) {
  WriteFile(dir_ / "elsewhere" / "lib.so", "outside");
  std::filesystem::create_directories(staging());
  std::filesystem::create_directory_symlink(dir_ / "elsewhere", staging() / "lib");
  staged_.files.push_back({"lib/lib.so", "lib/lib.so", DigestOf(dir_ / "elsewhere" / "lib.so")});
  // Given non-empty bytes so that only the link decides the outcome.
  staged_.manifest_bytes = "x";

  const Status status = ReplaceLauncherFiles(staging(), dest(), staged_);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Not a directory");
  EXPECT_FALSE(std::filesystem::exists(dest() / "lib" / "lib.so"));
}

}  // namespace
}  // namespace quellix::updater

/*
 * Tests ScopedInstallFolder::Enter. While a scope is alive, the layout's base and engine
 * directories and the process's current directory point at the given folder. When the scope ends
 * they return to what they were, also after the scope has been moved into another object. With
 * create set, Enter makes the folder and its tmp and engine subfolders. A refused folder fails
 * with a message that names it and changes nothing. The fixture records the outside state in
 * SetUp, and TearDown restores the current directory so one test cannot leak into the next.
 */
#include "tools/quellixctl/install_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "launcher/layout/install_layout.h"
#include "tests/support/temp_dir.h"

namespace quellix::ctl {
namespace {

using quellix::testing::TempDir;
using quellix::testing::WriteFile;

class ScopedInstallFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before recording, so base_outside is the base without any override an earlier test
    // may have left.
    ClearBaseDirectoryOverride();
    outside = std::filesystem::current_path();
    base_outside = GetBaseDirectory();
  }
  // Runs whatever the test's outcome, so a failed expectation inside a scope still leaves the next
  // test in the original directory.
  void TearDown() override { std::filesystem::current_path(outside); }

  // Nothing of a scope is left behind: the layout and the current directory are as before.
  void ExpectLeftAsBefore() {
    EXPECT_EQ(std::filesystem::current_path(), outside);
    EXPECT_EQ(GetBaseDirectory(), base_outside);
  }

  TempDir dir;
  std::filesystem::path outside;
  std::filesystem::path base_outside;
};

TEST_F(ScopedInstallFolderTest, LayoutAndCurrentDirectoryFollowTheFolderWhileInScope) {
  std::filesystem::create_directories(dir / "install");
  {
    Result<ScopedInstallFolder> folder =
        ScopedInstallFolder::Enter((dir / "install").string(), false);
    ASSERT_TRUE(folder.ok()) << folder.message();
    EXPECT_EQ(GetBaseDirectory(), dir / "install");
    EXPECT_EQ(GetEngineDirectory(), dir / "install" / "engine");
    // equivalent rather than equality, because current_path reports the system's spelling of the
    // directory, which may differ textually from the temp path built here.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), dir / "install"));
    // A moved scope hands over the duty to put things back.
    ScopedInstallFolder moved(std::move(folder).value());
    EXPECT_EQ(GetBaseDirectory(), dir / "install");
  }
  // Checked after the block, when the scope object that received the move has been destroyed.
  ExpectLeftAsBefore();
}

// Neither "new" nor "install" exists beforehand, so Enter with create has to make the whole chain
// before it can add tmp and engine.
TEST_F(ScopedInstallFolderTest, CreateMakesTheFolderWithItsTmpAndEngineFolders) {
  {
    const Result<ScopedInstallFolder> folder =
        ScopedInstallFolder::Enter((dir / "new" / "install").string(), true);
    ASSERT_TRUE(folder.ok()) << folder.message();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new" / "install" / "tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new" / "install" / "engine"));
  }
  ExpectLeftAsBefore();
}

struct RefusedFolder {
  const char* name;
  bool create;
  std::string expected_ending;
};

class RefusedFolderTest : public ScopedInstallFolderTest,
                          public ::testing::WithParamInterface<RefusedFolder> {};

TEST_P(RefusedFolderTest, FailsInPlainWordsAndChangesNothing) {
  WriteFile(dir / "a-file", "");
  // With create off, the path is the file itself, which exists but is not a folder. With create
  // on, it is "a-file/below", which cannot be made because its parent is a file.
  const std::string folder_text = (dir / "a-file").string() + (GetParam().create ? "/below" : "");
  const Result<ScopedInstallFolder> folder =
      ScopedInstallFolder::Enter(folder_text, GetParam().create);
  ASSERT_FALSE(folder.ok());
  // The message must quote the folder exactly as it was passed in.
  EXPECT_NE(folder.message().find(folder_text), std::string::npos) << folder.message();
  EXPECT_NE(folder.message().find(GetParam().expected_ending), std::string::npos)
      << folder.message();
  ExpectLeftAsBefore();
}

// Each instance is named by its case's name field, for example
// Cases/RefusedFolderTest.FailsInPlainWordsAndChangesNothing/AFileIsNoFolder.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedFolderTest,
                         ::testing::Values(RefusedFolder{"AFileIsNoFolder", false,
                                                         "is not a folder"},
                                           RefusedFolder{"CannotCreateBelowAFile", true,
                                                         "cannot create the install folder"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace quellix::ctl

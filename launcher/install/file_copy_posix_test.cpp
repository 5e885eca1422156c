/*
 * Checks on POSIX that links inside a copied tree are followed: the copy holds real files and
 * folders with the linked content, and a link that leads nowhere fails the copy.
 */
#include <gtest/gtest.h>

#include "launcher/install/file_copy.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(FileCopyLinks, LinksAreFollowedSoTheCopyHoldsTheirContents) {
  TempDir dir;
  WriteFile(dir / "outside/target.txt", "linked bytes");
  WriteFile(dir / "from/plain.txt", "plain");
  fs::create_symlink(dir / "outside/target.txt", dir / "from/file_link");
  fs::create_directory_symlink(dir / "outside", dir / "from/folder_link");
  const Status copied = CopyTreeReplacing(dir / "from", dir / "to");
  ASSERT_TRUE(copied.ok()) << copied.message();
  EXPECT_FALSE(fs::is_symlink(dir / "to/file_link"));
  EXPECT_EQ(ReadFile(dir / "to/file_link"), "linked bytes");
  EXPECT_FALSE(fs::is_symlink(dir / "to/folder_link"));
  EXPECT_EQ(ReadFile(dir / "to/folder_link/target.txt"), "linked bytes");
}

TEST(FileCopyLinks, LinksThatLeadNowhereFailTheCopy) {
  for (const char* link_target : {"missing", "loop"}) {
    SCOPED_TRACE(link_target);
    TempDir dir;
    WriteFile(dir / "from/a.dll", "a");
    // The link is named loop in both cases: pointing at "missing" it dangles, pointing at "loop"
    // it points at itself; either way the message contains the link's path.
    fs::create_symlink(link_target, dir / "from/loop");
    const Status copied = CopyTreeReplacing(dir / "from", dir / "to");
    ASSERT_FALSE(copied.ok());
    EXPECT_NE(copied.message().find("loop"), std::string::npos) << copied.message();
  }
}

}  // namespace
}  // namespace quellix

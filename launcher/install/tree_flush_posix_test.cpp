#include <gtest/gtest.h>

#include "launcher/install/tree_flush.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

// Following a link would fail on one that leads nowhere, or flush a folder twice.
TEST(TreeFlushLinks, DanglingLinksAndFolderLinksAreNotFollowed) {
  TempDir dir;
  WriteFile(dir / "tree" / "data" / "a.pak", "a");
  fs::create_symlink(dir / "nowhere", dir / "tree" / "dangling");
  fs::create_directory_symlink(dir / "tree" / "data", dir / "tree" / "data_link");
  const Status flushed = FlushTree(dir / "tree");
  EXPECT_TRUE(flushed.ok()) << (flushed.ok() ? "" : Describe(flushed.error()));
}

}  // namespace
}  // namespace quellix

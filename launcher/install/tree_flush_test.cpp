/*
 * Checks that FlushTree succeeds on a tree with a top-level file, a deeply nested file and an
 * empty folder. Also checks that a missing root fails with a kSystem ENOENT error whose message
 * contains the missing path, which comes from the listing step before anything is opened.
 */
#include "launcher/install/tree_flush.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/text/utf.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

TEST(TreeFlush, FlushesFilesAndFolders) {
  TempDir dir;
  WriteFile(dir / "tree" / "Quellix.exe", "engine");
  WriteFile(dir / "tree" / "data" / "maps" / "a.pak", "a");
  fs::create_directories(dir / "tree" / "empty");
  const Status flushed = FlushTree(dir / "tree");
  EXPECT_TRUE(flushed.ok()) << (flushed.ok() ? "" : Describe(flushed.error()));
}

TEST(TreeFlush, MissingFolderIsAnErrorNamingIt) {
  TempDir dir;
  const Status flushed = FlushTree(dir / "missing");
  ASSERT_FALSE(flushed.ok());
  EXPECT_EQ(flushed.error().category, ErrorCategory::kSystem);
  EXPECT_EQ(flushed.error().code, ENOENT);
  EXPECT_NE(flushed.message().find(PathToUtf8(dir / "missing")), std::string::npos);
}

}  // namespace
}  // namespace quellix

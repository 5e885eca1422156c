/*
 * Tests the copy behaviour shared by all platforms: a whole tree arrives with empty folders, files
 * at the target are replaced while others stay, a single file copies to a new or existing target,
 * and failures carry the system category and the failing path.
 */
#include "launcher/install/file_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Ten bytes including a NUL, which the explicit length keeps, plus CR LF and 0x1a, which a
// text-mode copy could change.
const std::string kBinary("\x00\xff\r\n\x1a tail", 10);

TEST(FileCopy, TreeArrivesWholeWithEmptyFolders) {
  TempDir dir;
  WriteFile(dir / "from/Quellix.exe", "engine");
  WriteFile(dir / "from/data/deep/a.pak", kBinary);
  // An empty folder has no file to carry it, so only the folder step of the copy creates it.
  fs::create_directories(dir / "from/empty");
  const Status copied = CopyTreeReplacing(dir / "from", dir / "to");
  ASSERT_TRUE(copied.ok()) << copied.message();
  EXPECT_EQ(ReadFile(dir / "to/Quellix.exe"), "engine");
  EXPECT_EQ(ReadFile(dir / "to/data/deep/a.pak"), kBinary);
  EXPECT_TRUE(fs::is_directory(dir / "to/empty"));
  EXPECT_EQ(ReadFile(dir / "from/Quellix.exe"), "engine");  // a copy, not a move
}

TEST(FileCopy, FilesAtTheTargetAreReplacedAndOthersKept) {
  TempDir dir;
  WriteFile(dir / "from/a.dll", "new");
  WriteFile(dir / "from/sub/b.dll", "new b");
  // The old contents are longer, so a replacement that did not shorten the file would leave old
  // bytes at its end.
  WriteFile(dir / "to/a.dll", "old and longer");
  WriteFile(dir / "to/sub/b.dll", "old b, longer too");
  WriteFile(dir / "to/sub/keep.txt", "kept");
  const Status copied = CopyTreeReplacing(dir / "from", dir / "to");
  ASSERT_TRUE(copied.ok()) << copied.message();
  EXPECT_EQ(ReadFile(dir / "to/a.dll"), "new");
  EXPECT_EQ(ReadFile(dir / "to/sub/b.dll"), "new b");
  EXPECT_EQ(ReadFile(dir / "to/sub/keep.txt"), "kept");
}

TEST(FileCopy, OneFileToANewOrAnExistingTarget) {
  for (const bool target_exists : {false, true}) {
    SCOPED_TRACE(target_exists ? "existing target" : "new target");
    TempDir dir;
    WriteFile(dir / "a.bin", kBinary);
    if (target_exists) WriteFile(dir / "b.bin", "previous bytes, more of them");
    const Status copied = CopyFileReplacing(dir / "a.bin", dir / "b.bin");
    ASSERT_TRUE(copied.ok()) << copied.message();
    EXPECT_EQ(ReadFile(dir / "b.bin"), kBinary);
    EXPECT_EQ(ReadFile(dir / "a.bin"), kBinary);
  }
}

TEST(FileCopy, FailuresAreReportedWithThePath) {
  struct Row {
    const char* name;
    const char* source;   // below the temporary folder
    const char* target;   // below the temporary folder
    const char* in_text;  // the path the message names
  };
  // A missing source fails reading it; a file named blocker where the folder should go fails
  // making the folder; a file copied into a folder that does not exist fails the copy itself.
  for (const Row& row : {Row{"missing source", "nothing", "to", "nothing"},
                         Row{"file where a folder goes", "from", "blocker", "blocker"},
                         Row{"file into a missing folder", "from/a.dll", "none/a.dll", "none"}}) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir / "from/a.dll", "a");
    WriteFile(dir / "blocker", "a file");
    const Status copied = CopyTreeReplacing(dir / row.source, dir / row.target);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().category, ErrorCategory::kSystem);
    EXPECT_NE(copied.message().find(row.in_text), std::string::npos) << copied.message();
    // The blocker file is left unchanged in every row.
    EXPECT_EQ(ReadFile(dir / "blocker"), "a file");
  }
}

}  // namespace
}  // namespace quellix

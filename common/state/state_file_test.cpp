/*
 * Tests the state file coding byte by byte, and the read and write paths on real files in a
 * temporary folder.
 */
#include "common/state/state_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quellix::state {
namespace {

// Each row traces one text through the encoding and the decoding. The read column differs from the
// text wherever a unit is above 0x7F.
TEST(StateValueEncoding, LowBytesOutSignExtendedBytesIn) {
  const struct {
    std::string text;   // what is written
    std::string bytes;  // what lands in the file
    std::string read;   // what reading the file gives back
  } cases[] = {
      {"1.2.3", "1.2.3", "1.2.3"},
      {"caf\xC3\xA9", "caf\xE9", "caf\xEF\xBF\xA9"},  // U+00E9 -> 0xE9 -> U+FFE9
      {"\xE6\x96\x87", "\x87", "\xEF\xBE\x87"},       // U+6587 -> 0x87 -> U+FF87
      {"\xF0\x9F\x98\x80", std::string("=\0", 2),
       std::string("=\0", 2)},  // a surrogate pair: two bytes
  };
  // In the emoji row, the surrogate pair D83D DE00 keeps the bytes 0x3D ('=') and NUL. Both are
  // below 0x80, so they read back unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeStateValue(c.text), c.bytes) << c.text;
    EXPECT_EQ(DecodeStateValue(c.bytes), c.read) << c.text;
  }
}

TEST(StateValueFile, WritesTheEncodedBytesAndReadsTheTrimmedFirstLine) {
  testing::TempDir dir;
  ASSERT_TRUE(WriteStateValue(dir / kLauncherVersionFileName, "2.0-\xC3\xA9").ok());
  EXPECT_EQ(testing::ReadFile(dir / kLauncherVersionFileName), "2.0-\xE9");
  EXPECT_EQ(ReadStateValue(dir / kLauncherVersionFileName, "x"), "2.0-\xEF\xBF\xA9");

  testing::WriteFile(dir / "v.txt", " 1.0 \r\n2.0");
  // Only the first line counts, and only trailing CR, LF and spaces go. So the leading space
  // stays, and "2.0" on the next line is ignored.
  EXPECT_EQ(ReadStateValue(dir / "v.txt", "x"), " 1.0");
  testing::WriteFile(dir / "blank.txt", " \r \n1.0");
  // The first line holds only a space and a CR, which trim to empty. It gives the default even
  // though a later line has a value.
  EXPECT_EQ(ReadStateValue(dir / "blank.txt", "x"), "x");
  EXPECT_EQ(ReadStateValue(dir / "missing.txt", "0.0.0"), "0.0.0");
}

TEST(StateValueFile, WriteFailsWhenTheBytesDoNotLand) {
  testing::TempDir dir;
  // The parent folder does not exist, so the open fails before any byte is written.
  const Status no_folder = WriteStateValue(dir / "missing" / "v.txt", "1.0");
  EXPECT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error().category, ErrorCategory::kSystem);
}

}  // namespace
}  // namespace quellix::state

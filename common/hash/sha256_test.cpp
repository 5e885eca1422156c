/*
 * Tests the hex SHA-256 helpers: file digests against fixed vectors, an empty result for a missing
 * file or a folder, string digests checked against a file holding the same UTF-16LE bytes,
 * case-insensitive comparison, and a digest built in pieces.
 */
#include "common/hash/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The digest of zero bytes, expected for both the empty file and the empty string.
constexpr char kEmptyDigest[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(Sha256, FilesHashToPublishedVectors) {
  TempDir dir;
  struct Case {
    std::string content;
    const char* digest;
  };
  const Case cases[] = {
      {"", kEmptyDigest},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Crosses the 64 KiB read buffer: one million 'a's.
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Each case rewrites the same file, so one TempDir serves all three.
  for (const Case& c : cases) {
    WriteFile(dir / "f", c.content);
    EXPECT_EQ(ComputeFileSha256(dir / "f"), c.digest) << c.content.size() << " bytes";
  }
}

TEST(Sha256, UnreadableFilesGiveAnEmptyDigest) {
  TempDir dir;
  EXPECT_EQ(ComputeFileSha256(dir / "missing"), "");
  EXPECT_EQ(ComputeFileSha256(dir.path()), "");  // a folder is no file
}

TEST(Sha256, StringsHashTheirUtf16LeCodeUnits) {
  EXPECT_EQ(ComputeStringSha256(""), kEmptyDigest);
  // "abc" is hashed as 61 00 62 00 63 00, so it differs from the published "abc" vector.
  TempDir dir;
  WriteFile(dir / "utf16", std::string("a\0b\0c\0", 6));
  // The file holds exactly the bytes ComputeStringSha256 should build, so equal digests confirm
  // the UTF-16LE encoding.
  EXPECT_EQ(ComputeStringSha256("abc"), ComputeFileSha256(dir / "utf16"));
  EXPECT_NE(ComputeStringSha256("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  WriteFile(dir / "cjk", std::string("\x15\x5F\xCE\x64", 4));  // U+5F15 U+64CE little-endian
  // Two three-byte UTF-8 characters become two 16-bit units, so four bytes are hashed.
  EXPECT_EQ(ComputeStringSha256("\xE5\xBC\x95\xE6\x93\x8E"), ComputeFileSha256(dir / "cjk"));
}

TEST(Sha256, DigestComparisonIgnoresCaseOnly) {
  EXPECT_TRUE(DigestsEqualIgnoringCase("ABCdef", "abcDEF"));
  EXPECT_FALSE(DigestsEqualIgnoringCase("abc", "abd"));
  // A trailing space changes the length, and the lengths must match before any byte is compared.
  EXPECT_FALSE(DigestsEqualIgnoringCase("abc ", "abc"));
  EXPECT_FALSE(DigestsEqualIgnoringCase("", ""));
}

TEST(FinishSha256HexTest, DigestsBytesFedInPieces) {
  Sha256Digest digest;
  ASSERT_TRUE(digest.Update("a", 1));
  ASSERT_TRUE(digest.Update("bc", 2));
  EXPECT_EQ(FinishSha256Hex(digest),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Finishing a digest that never received Update hashes zero bytes.
  Sha256Digest empty;
  EXPECT_EQ(FinishSha256Hex(empty),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace quellix

/*
 * Checks the checksum manifest writer against real temporary folders: the exact bytes it writes,
 * that an empty folder still gets a manifest, that names the line format cannot hold fail and
 * leave the old manifest as it was, and that a missing folder is refused. Each test builds its own
 * TempDir, so no state carries over between tests or between table cases.
 */
#include "launcher/install/checksum_manifest_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/install/checksum_manifest.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Published SHA-256 test vectors.
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Covers the listing rules together: nested files, byte order ("a/b/c.bin" sorts before
// "a/z.txt"), a nested "checksums.txt" that is listed while the top-level one is not, an empty
// folder that adds no line, and two links that are left out.
TEST(ChecksumManifestWriterTest, ListsEveryRegularFileSortedWithForwardSlashes) {
  TempDir dir;
  WriteFile(dir / "b.txt", "abc");
  WriteFile(dir / "a/z.txt", "abc");
  WriteFile(dir / "a/b/c.bin", "");
  WriteFile(dir / "version.txt", "abc");
  WriteFile(dir / "sub/checksums.txt", "abc");
  WriteFile(dir / "checksums.txt", "stale manifest");
  fs::create_directories(dir / "empty_folder");
  fs::create_symlink(dir / "b.txt", dir / "link.txt");
  fs::create_directory_symlink(dir / "a", dir / "linked_folder");

  const Status written = WriteChecksumManifest(dir.path());
  ASSERT_TRUE(written.ok()) << Describe(written.error());
  EXPECT_EQ(ReadFile(dir / "checksums.txt"), kEmpty + "  a/b/c.bin\n" +  //
                                                 kAbc + "  a/z.txt\n" +  //
                                                 kAbc + "  b.txt\n" +    //
                                                 kAbc + "  sub/checksums.txt\n" + kAbc +
                                                 "  version.txt\n");
  // Checks that the written file reads back through the verifier as matching the folder.
  EXPECT_TRUE(VerifyChecksums(dir.path(), true));
  // The ".writing" file must be gone once it has been renamed over the manifest.
  EXPECT_FALSE(fs::exists(dir / "checksums.txt.writing"));
}

// With no files the listing is empty, yet the manifest is still created, holding zero bytes.
TEST(ChecksumManifestWriterTest, AnEmptyFolderGetsAnEmptyManifest) {
  TempDir dir;
  const Status written = WriteChecksumManifest(dir.path());
  ASSERT_TRUE(written.ok()) << Describe(written.error());
  EXPECT_TRUE(fs::exists(dir / "checksums.txt"));
  EXPECT_EQ(ReadFile(dir / "checksums.txt"), "");
}

struct RefusedCase {
  const char* label;
  const char* file_name;
};

// Each case fails while the files are still being collected, before anything is written, so the
// old manifest's "old" content must still be there.
TEST(ChecksumManifestWriterTest, NamesTheFormatCannotHoldFailAndKeepTheOldManifest) {
  const RefusedCase cases[] = {
      {"line feed", "two\nlines.txt"},  {"carriage return", "cr\r.txt"},
      {"leading space", " lead.txt"},   {"leading asterisk", "*star.txt"},
      {"invalid UTF-8", "bad\xff.txt"}, {"backslash", "back\\slash.txt"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    WriteFile(dir / "checksums.txt", "old");
    WriteFile(dir / c.file_name, "abc");
    const Status written = WriteChecksumManifest(dir.path());
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.message(), "");
    EXPECT_EQ(ReadFile(dir / "checksums.txt"), "old");
  }
}

// The folder check runs before any listing, so the error category is kInvalidInput and not a
// system error.
TEST(ChecksumManifestWriterTest, AMissingFolderFails) {
  TempDir dir;
  const Status written = WriteChecksumManifest(dir / "missing");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().category, ErrorCategory::kInvalidInput);
  EXPECT_NE(written.message().find("not a folder"), std::string::npos) << written.message();
}

}  // namespace
}  // namespace quellix

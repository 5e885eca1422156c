#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/hash/sha256.h"
#include "launcher/update/part_file.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::string Sha(const std::string& bytes) {
  Sha256Digest digest;
  digest.Update(bytes.data(), bytes.size());
  return FinishSha256Hex(digest);
}

void MakeReadOnly(const fs::path& path, bool read_only) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), read_only ? attributes | FILE_ATTRIBUTE_READONLY
                                                         : attributes & ~FILE_ATTRIBUTE_READONLY));
}

// A finished part file left read-only (by a backup tool, a copy from a read-only medium) is read
// and hashed as it is: nothing is written into it any more.
TEST(PartFileWindows, ReadOnlyFileOpensForReadingAndHashing) {
  TempDir dir;
  const fs::path part = dir / "package.zip.part";
  const std::string bytes = "finished package bytes";
  WriteFile(part, bytes);
  MakeReadOnly(part, true);

  PartFile file;
  int error_code = 0;
  ASSERT_TRUE(file.OpenExisting(part, error_code)) << error_code;
  std::string head(8, '\0');
  EXPECT_TRUE(file.Read(head.data(), head.size(), error_code)) << error_code;
  EXPECT_EQ(head, bytes.substr(0, 8));
  Sha256Digest digest;
  EXPECT_TRUE(file.HashPrefix(bytes.size(), digest, error_code)) << error_code;
  EXPECT_EQ(FinishSha256Hex(digest), Sha(bytes));
  EXPECT_TRUE(file.Flush(error_code)) << error_code;
  file.Close();
  EXPECT_EQ(ReadFile(part), bytes);
  MakeReadOnly(part, false);
}

// A folder at the part file's name is no part file, for reading or writing.
TEST(PartFileWindows, FolderIsRefused) {
  TempDir dir;
  const fs::path part = dir / "package.zip.part";
  fs::create_directories(part / "inside");
  PartFile file;
  int error_code = 0;
  EXPECT_FALSE(file.Open(part, true, error_code));
  EXPECT_NE(error_code, 0);
  error_code = 0;
  EXPECT_FALSE(file.OpenExisting(part, error_code));
  EXPECT_NE(error_code, 0);
  EXPECT_TRUE(fs::is_directory(part / "inside"));
}

// Reading more than the file holds fails instead of handing out a short buffer, and hashing a
// prefix longer than the file fails the same way.
TEST(PartFileWindows, ShortFileFailsReadAndHash) {
  TempDir dir;
  const fs::path part = dir / "package.zip.part";
  WriteFile(part, "abc");
  PartFile file;
  int error_code = 0;
  ASSERT_TRUE(file.OpenExisting(part, error_code)) << error_code;
  std::string buffer(4, '\0');
  EXPECT_FALSE(file.Read(buffer.data(), buffer.size(), error_code));
  Sha256Digest digest;
  EXPECT_FALSE(file.HashPrefix(4, digest, error_code));
}

// Appending after a hash of what is there writes at the end, not where the hash stopped.
TEST(PartFileWindows, AppendAfterHashingWritesAtTheEnd) {
  TempDir dir;
  const fs::path part = dir / "package.zip.part";
  WriteFile(part, "0123456789");
  PartFile file;
  int error_code = 0;
  ASSERT_TRUE(file.Open(part, /*append=*/true, error_code)) << error_code;
  Sha256Digest digest;
  ASSERT_TRUE(file.HashPrefix(4, digest, error_code)) << error_code;
  ASSERT_TRUE(file.Write("abc", 3, error_code)) << error_code;
  file.Close();
  EXPECT_EQ(ReadFile(part), "0123456789abc");
}

// The private folder must be a real folder: a file there is refused.
TEST(PartFileWindows, PrivateFolderRefusesAFile) {
  TempDir dir;
  WriteFile(dir / "tmp", "not a folder");
  int error_code = 0;
  EXPECT_FALSE(PreparePrivateFolder(dir / "tmp", error_code));
  EXPECT_NE(error_code, 0);
  EXPECT_TRUE(PreparePrivateFolder(dir / "fresh" / "tmp", error_code)) << error_code;
  EXPECT_TRUE(fs::is_directory(dir / "fresh" / "tmp"));
}

}  // namespace
}  // namespace quellix

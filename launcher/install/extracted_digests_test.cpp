/*
 * Tests that extraction records one digest per written file, that a digest is handed out only
 * while that file is unchanged, and that the checksum check uses recorded digests instead of
 * reading files and falls back to disk otherwise. The expected digests are fixed values, and a
 * helper rewrites a file while putting its write time back, to show that the change time still
 * reveals the edit.
 */
#include "launcher/install/extracted_digests.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "common/hash/sha256.h"
#include "launcher/install/checksum_manifest.h"
#include "launcher/install/file_identity.h"
#include "launcher/install/zip_extract.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::ZipBuilder;
using testing::ZipMethod;

// Published SHA-256 test vectors, so no case leans on the code under test.
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kWrong = "0000000000000000000000000000000000000000000000000000000000000000";

// Bytes that differ across the hasher's buffer boundaries, so a lost or repeated buffer shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // The i * 131 term repeats every 256 bytes, and a hasher buffer of 262144 bytes is a multiple of
  // 256, so without i / 4093 every buffer would hold the same bytes; with it, byte 262144 gets
  // 262144 / 4093 = 64 added, so each buffer starts at a different value.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
  return bytes;
}

// Overwrites the start of the file in place with bytes and puts its last write time back, as tools
// that keep a file's times do; its size stays the same when bytes is as long as the file.
bool RewriteKeepingWriteTime(const fs::path& file, const std::string& bytes) {
#ifdef _WIN32
  // Opened with no sharing, so nothing else touches the file between reading its times and setting
  // them again.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILETIME created{}, accessed{}, written{};
  DWORD done = 0;
  // Creation and access times go to SetFileTime as null, so only the last write time is set back.
  const bool ok =
      GetFileTime(handle, &created, &accessed, &written) &&
      ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
      done == bytes.size() && SetFileTime(handle, nullptr, nullptr, &written);
  // The handle is closed even when a step failed, and a failure in either makes the result false.
  return CloseHandle(handle) && ok;
#else
  struct stat before {};
  // The times are read before the write, since the write itself moves the modification time.
  if (::stat(file.c_str(), &before) != 0) return false;
  const int fd = ::open(file.c_str(), O_WRONLY);
  if (fd < 0) return false;
  const bool wrote = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (::close(fd) != 0 || !wrote) return false;
  // The old access and modification times are set again; the change time still moves, because both
  // the write and the setting of times update it.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
#endif
}

class ExtractedDigestsTest : public ::testing::Test {
 protected:
  // The archive sits in its own temporary folder, so removing the destination between cases never
  // removes the package.
  fs::path Zip() const { return archives_ / "package.zip"; }
  fs::path Dest() const { return work_ / "dest"; }
  void Build(const ZipBuilder& builder) {
    std::string error;
    ASSERT_TRUE(builder.Write(Zip(), &error)) << error;
  }

  TempDir archives_;
  TempDir work_;
};

TEST_F(ExtractedDigestsTest, EveryWrittenFileIsRecordedWithTheDigestOfItsBytes) {
  // Three full 256 KiB hasher buffers plus 12345 bytes, so the file spans four buffers and ends in
  // a partial one.
  const std::string large = Pattern(3 * 256 * 1024 + 12345);
  Build(ZipBuilder()
            .AddFile("abc.txt", "abc", ZipMethod::kStored)
            .AddFile("empty.bin", "", ZipMethod::kDeflate)
            .AddDirectory("sub/")
            .AddFile("sub/large.bin", large, ZipMethod::kDeflate)
            .AddFile("sub/stored.bin", large, ZipMethod::kStored)
            .AddFile("twice.txt", "first and longer")
            .AddFile("twice.txt", "abc"));
  ExtractedDigests digests;
  ASSERT_TRUE(ExtractZipToDirectory(Zip(), Dest(), &digests).ok());

  EXPECT_EQ(digests.Lookup(Dest() / "abc.txt"), kAbc);
  EXPECT_EQ(digests.Lookup(Dest() / "empty.bin"), kEmpty);
  // The later of two entries of the same name is the file on disk, and its digest is the one kept.
  EXPECT_EQ(digests.Lookup(Dest() / "twice.txt"), kAbc);
  for (const char* name : {"sub/large.bin", "sub/stored.bin"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(ReadFile(Dest() / name), large);
    EXPECT_EQ(digests.Lookup(Dest() / name), ComputeFileSha256(Dest() / name));
  }
  // A folder is not a regular file, so it has no identity and no digest.
  EXPECT_EQ(digests.Lookup(Dest() / "sub"), "");
  // Five: abc, empty, both large files and one for twice.txt; the folder adds none.
  EXPECT_EQ(digests.size(), 5u);
}

TEST_F(ExtractedDigestsTest, AFileThatFailsIsNotRecordedAndTheOutcomeIsUnchanged) {
  for (ZipMethod method : {ZipMethod::kStored, ZipMethod::kDeflate}) {
    SCOPED_TRACE(method == ZipMethod::kStored ? "stored" : "deflated");
    Build(ZipBuilder()
              .AddFile("first.txt", "abc")
              .AddFile("broken.bin", Pattern(600000), method)
              .AddFile("after.txt", "written or not"));
    // Entry 1, broken.bin, gets corrupted data; at 600000 bytes it is longer than two hasher
    // buffers, so the failure can come after buffers were already handed to the hasher.
    ASSERT_TRUE(testing::CorruptZipEntryData(Zip(), 1));

    fs::remove_all(Dest());
    // The same archive extracted without digests gives the outcome the hashed run must match in
    // message and category.
    const Status plain = ExtractZipToDirectory(Zip(), Dest());
    fs::remove_all(Dest());
    ExtractedDigests digests;
    const Status hashed = ExtractZipToDirectory(Zip(), Dest(), &digests);

    ASSERT_FALSE(hashed.ok());
    EXPECT_EQ(hashed.message(), plain.message());
    EXPECT_EQ(hashed.error().category, plain.error().category);
    // The entry before the broken one was completed, so its digest stays; the broken file's bytes
    // were dropped.
    EXPECT_EQ(digests.Lookup(Dest() / "first.txt"), kAbc);
    EXPECT_EQ(digests.Lookup(Dest() / "broken.bin"), "");
    // A later entry may have been written beside the broken one; if so, with its digest.
    const bool after_written = fs::exists(Dest() / "after.txt");
    EXPECT_EQ(digests.Lookup(Dest() / "after.txt"),
              after_written ? ComputeFileSha256(Dest() / "after.txt") : "");
    EXPECT_EQ(digests.size(), after_written ? 2u : 1u);
  }
}

TEST_F(ExtractedDigestsTest, ADigestIsHandedOutOnlyWhileTheFileIsUnchanged) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> change;
    bool still_known;
  };
  // Each case changes the extracted abc.txt one way and says whether its digest must still be
  // handed out; reading leaves size, write time and change time alone, so only reading and leaving
  // the file untouched keep it.
  const Case cases[] = {
      {"untouched", [](const fs::path&) {}, true},
      {"read", [](const fs::path& file) { (void)ReadFile(file); }, true},
      {"deleted", [](const fs::path& file) { fs::remove(file); }, false},
      {"rewritten longer", [](const fs::path& file) { WriteFile(file, "abcd"); }, false},
      {"rewritten shorter", [](const fs::path& file) { WriteFile(file, "ab"); }, false},
      {"modification time moved",
       [](const fs::path& file) {
         // Only the write time moves, by an hour; size and bytes stay, so the time alone must void
         // the digest.
         fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
       },
       false},
      {"rewritten in place with its write time put back",
       [](const fs::path& file) { ASSERT_TRUE(RewriteKeepingWriteTime(file, "xyz")); }, false},
      {"replaced by a renamed file",
       [](const fs::path& file) {
         WriteFile(file.parent_path() / "other.txt", "abc");
         // The renamed file was created while abc.txt still existed, so it is another file on the
         // volume even with the same bytes and size.
         fs::rename(file.parent_path() / "other.txt", file);
       },
       false},
      {"replaced by a folder",
       [](const fs::path& file) {
         fs::remove(file);
         // A folder at the path yields no identity at all, so nothing can match.
         fs::create_directories(file);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case starts from a fresh extraction so that an earlier change does not carry over.
    fs::remove_all(Dest());
    Build(ZipBuilder().AddFile("abc.txt", "abc"));
    ExtractedDigests digests;
    ASSERT_TRUE(ExtractZipToDirectory(Zip(), Dest(), &digests).ok());
    c.change(Dest() / "abc.txt");
    EXPECT_EQ(digests.Lookup(Dest() / "abc.txt"), c.still_known ? kAbc : "");
  }
}

// A file whose bytes changed after its digest was taken fails the check, even when whoever changed
// it put its write time back.
TEST_F(ExtractedDigestsTest, AFileChangedAfterItsDigestWasTakenFailsTheCheck) {
  fs::create_directories(Dest());
  WriteFile(Dest() / "abc.txt", "abc");
  WriteFile(Dest() / "checksums.txt", kAbc + "  abc.txt\n");
  // The digest is recorded by hand under the file's current identity, as extraction records it
  // after closing a file.
  FileIdentity written;
  ASSERT_TRUE(IdentityOfPath(Dest() / "abc.txt", written));
  ExtractedDigests digests;
  digests.Record(written, kAbc);
  ASSERT_TRUE(VerifyExtractedChecksums(Dest(), digests));

  // Same size and write time, new bytes: only the change time tells the file apart.
  ASSERT_TRUE(RewriteKeepingWriteTime(Dest() / "abc.txt", "xyz"));
  ASSERT_EQ(ReadFile(Dest() / "abc.txt"), "xyz");
  // Reading from disk sees the new bytes and fails.
  EXPECT_FALSE(VerifyChecksums(Dest(), true));
  EXPECT_EQ(digests.Lookup(Dest() / "abc.txt"), "");
  EXPECT_FALSE(VerifyExtractedChecksums(Dest(), digests));
}

// The check trusts a recorded digest instead of reading the file, and reads every file that has
// none or has changed since.
TEST_F(ExtractedDigestsTest, TheCheckUsesRecordedDigestsOnlyForUnchangedFiles) {
  fs::create_directories(Dest());
  WriteFile(Dest() / "a.txt", "abc");
  WriteFile(Dest() / "b.txt", "abc");
  // One line per file: the digest, two spaces and the name; both files hold abc, so both lines are
  // true.
  WriteFile(Dest() / "checksums.txt", kAbc + "  a.txt\n" + kAbc + "  b.txt\n");
  FileIdentity a;
  // Only a.txt gets an identity; b.txt never has a record and is always read from disk.
  ASSERT_TRUE(IdentityOfPath(Dest() / "a.txt", a));

  struct Case {
    const char* label;
    std::function<void(ExtractedDigests&)> record;
    bool passes;
  };
  const Case cases[] = {
      {"nothing recorded: both read from disk", [](ExtractedDigests&) {}, true},
      {"the true digest recorded", [&](ExtractedDigests& d) { d.Record(a, kAbc); }, true},
      {"a false digest recorded is believed", [&](ExtractedDigests& d) { d.Record(a, kWrong); },
       false},
      {"a record for a changed file is ignored",
       [&](ExtractedDigests& d) {
         // A copy of a.txt's identity with another size no longer matches the file, so its false
         // digest is never used and a.txt is read from disk.
         FileIdentity stale = a;
         stale.size = 99;
         d.Record(stale, kWrong);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExtractedDigests digests;
    c.record(digests);
    EXPECT_EQ(VerifyExtractedChecksums(Dest(), digests), c.passes);
  }
  // Reading every file from disk passes, so the failing case above failed only because its record
  // was believed.
  EXPECT_TRUE(VerifyChecksums(Dest(), true));

  // A recorded file removed afterwards (as a deletions list may) fails like any missing file.
  ExtractedDigests digests;
  digests.Record(a, kAbc);
  // Lookup finds no identity at the removed path, so the record is not used.
  fs::remove(Dest() / "a.txt");
  EXPECT_FALSE(VerifyExtractedChecksums(Dest(), digests));
}

}  // namespace
}  // namespace quellix

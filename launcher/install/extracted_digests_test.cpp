#include "launcher/install/extracted_digests.h"

#include <gtest/gtest.h>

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
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
  return bytes;
}

class ExtractedDigestsTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(digests.Lookup(Dest() / "sub"), "");
  EXPECT_EQ(digests.size(), 5u);
}

TEST_F(ExtractedDigestsTest, AFileThatFailsIsNotRecordedAndTheOutcomeIsUnchanged) {
  for (ZipMethod method : {ZipMethod::kStored, ZipMethod::kDeflate}) {
    SCOPED_TRACE(method == ZipMethod::kStored ? "stored" : "deflated");
    Build(ZipBuilder()
              .AddFile("first.txt", "abc")
              .AddFile("broken.bin", Pattern(600000), method)
              .AddFile("after.txt", "never reached"));
    ASSERT_TRUE(testing::CorruptZipEntryData(Zip(), 1));

    fs::remove_all(Dest());
    const Status plain = ExtractZipToDirectory(Zip(), Dest());
    fs::remove_all(Dest());
    ExtractedDigests digests;
    const Status hashed = ExtractZipToDirectory(Zip(), Dest(), &digests);

    ASSERT_FALSE(hashed.ok());
    EXPECT_EQ(hashed.message(), plain.message());
    EXPECT_EQ(hashed.error().category, plain.error().category);
    EXPECT_EQ(digests.Lookup(Dest() / "first.txt"), kAbc);
    EXPECT_EQ(digests.Lookup(Dest() / "broken.bin"), "");
    EXPECT_FALSE(fs::exists(Dest() / "after.txt"));
    EXPECT_EQ(digests.size(), 1u);
  }
}

TEST_F(ExtractedDigestsTest, ADigestIsHandedOutOnlyWhileTheFileIsUnchanged) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> change;
    bool still_known;
  };
  const Case cases[] = {
      {"untouched", [](const fs::path&) {}, true},
      {"read", [](const fs::path& file) { (void)ReadFile(file); }, true},
      {"deleted", [](const fs::path& file) { fs::remove(file); }, false},
      {"rewritten longer", [](const fs::path& file) { WriteFile(file, "abcd"); }, false},
      {"rewritten shorter", [](const fs::path& file) { WriteFile(file, "ab"); }, false},
      {"modification time moved",
       [](const fs::path& file) {
         fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
       },
       false},
      {"replaced by a renamed file",
       [](const fs::path& file) {
         WriteFile(file.parent_path() / "other.txt", "abc");
         fs::rename(file.parent_path() / "other.txt", file);
       },
       false},
      {"replaced by a folder",
       [](const fs::path& file) {
         fs::remove(file);
         fs::create_directories(file);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Dest());
    Build(ZipBuilder().AddFile("abc.txt", "abc"));
    ExtractedDigests digests;
    ASSERT_TRUE(ExtractZipToDirectory(Zip(), Dest(), &digests).ok());
    c.change(Dest() / "abc.txt");
    EXPECT_EQ(digests.Lookup(Dest() / "abc.txt"), c.still_known ? kAbc : "");
  }
}

// The check trusts a recorded digest instead of reading the file, and reads every file that has
// none or has changed since.
TEST_F(ExtractedDigestsTest, TheCheckUsesRecordedDigestsOnlyForUnchangedFiles) {
  fs::create_directories(Dest());
  WriteFile(Dest() / "a.txt", "abc");
  WriteFile(Dest() / "b.txt", "abc");
  WriteFile(Dest() / "checksums.txt", kAbc + "  a.txt\n" + kAbc + "  b.txt\n");
  FileIdentity a;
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
  EXPECT_TRUE(VerifyChecksums(Dest(), true));

  // A recorded file removed afterwards (as a deletions list may) fails like any missing file.
  ExtractedDigests digests;
  digests.Record(a, kAbc);
  fs::remove(Dest() / "a.txt");
  EXPECT_FALSE(VerifyExtractedChecksums(Dest(), digests));
}

}  // namespace
}  // namespace quellix

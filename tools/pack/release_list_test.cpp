/*
 * Tests the release list against files in a temporary folder: writing a new record, updating one
 * record while keeping the others, refusing broken or clashing lists without touching them,
 * setting delta members, and the accepted ISO 8601 shapes. Most checks read version.json back and
 * compare it as parsed JSON, so whitespace in the written file does not matter.
 */
#include "tools/pack/release_list.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace quellix::pack {
namespace {

using Json = nlohmann::ordered_json;
using quellix::testing::ReadFile;
using quellix::testing::TempDir;
using quellix::testing::WriteFile;

::testing::AssertionResult Succeeded(const Status& status) {
  // Puts the error description into the failure message.
  if (status.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Describe(status.error());
}

// Every member is set away from its default, so a member left unwritten shows up in the
// comparison.
FullRelease SampleFull(const std::string& version, const std::string& variant) {
  FullRelease release;
  release.version = version;
  release.variant = variant;
  release.published_at = "2026-01-15T12:00:00Z";
  release.rollout_percent = 50;
  release.changelog = "notes for " + version;
  release.is_mandatory = true;
  release.download_url = "packages/Quellix-" + version + "-" + variant + ".zip";
  release.size_bytes = 5000000000ull;  // beyond 32 bits
  release.uncompressed_size_bytes = 7;
  release.checksum_sha256 = std::string(64, 'a');
  return release;
}

// Parses the list as written and throws if it is not valid JSON.
Json ReadList(const TempDir& dir) { return Json::parse(ReadFile(dir / "version.json")); }

TEST(UpsertFullReleaseTest, WritesEveryMemberOfTheRecord) {
  TempDir dir;
  ASSERT_TRUE(Succeeded(UpsertFullRelease(dir.path(), SampleFull("1.1.0", "trt10"))));
  const Json expected = Json::parse(R"([{
    "id": "1.1.0-trt10", "version": "1.1.0", "gpuVariant": "trt10", "status": "active",
    "publishedAt": "2026-01-15T12:00:00Z", "rolloutPercent": 50, "sizeBytes": 5000000000,
    "uncompressedSizeBytes": 7,
    "checksumSha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    "changelog": "notes for 1.1.0", "isMandatory": true,
    "downloadUrl": "packages/Quellix-1.1.0-trt10.zip"}])");
  EXPECT_EQ(ReadList(dir), expected);
  // After a successful replace, the temporary file must be gone.
  EXPECT_FALSE(std::filesystem::exists(dir / "version.json.tmp"));
}

TEST(UpsertFullReleaseTest, UpdatesItsOwnRecordAndKeepsEverythingElse) {
  TempDir dir;
  // Record one belongs to another variant and has an extra member x. Record two is this release,
  // with a paused status and members the update must keep.
  WriteFile(dir / "version.json",
            R"([{"id":"L1","version":"2.0.0","gpuVariant":"launcher","status":"active","x":1},)"
            R"({"id":"1.1.0-trt10","version":"1.1.0","gpuVariant":"trt10","status":"paused",)"
            R"("targetDeviceIds":"fp1","deltaBaseVersion":"1.0.0"}])");
  FullRelease release = SampleFull("1.1.0", "trt10");
  ASSERT_TRUE(Succeeded(UpsertFullRelease(dir.path(), release)));
  // A second variant of the same version gets a new record appended at the end.
  ASSERT_TRUE(Succeeded(UpsertFullRelease(dir.path(), SampleFull("1.1.0", "dml"))));
  const Json list = ReadList(dir);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], Json::parse(R"({"id":"L1","version":"2.0.0","gpuVariant":"launcher",)"
                                 R"("status":"active","x":1})"));
  // status is reset to active, while the unknown member and the delta member survive.
  EXPECT_EQ(list[1]["status"], "active");
  EXPECT_EQ(list[1]["targetDeviceIds"], "fp1");
  EXPECT_EQ(list[1]["deltaBaseVersion"], "1.0.0");
  EXPECT_EQ(list[1]["sizeBytes"], 5000000000ull);
  EXPECT_EQ(list[2]["id"], "1.1.0-dml");
}

TEST(UpsertFullReleaseTest, LeavesABrokenOrForeignListAlone) {
  struct Case {
    std::string existing;
    std::string error_part;
  };
  // Invalid JSON, a non-array document and an id already used by another version each fail, and
  // the file must stay byte for byte unchanged.
  const Case cases[] = {
      {"[{\"id\": 1,", "is not valid JSON"},
      {"{\"releases\": []}", "is not a JSON array"},
      {R"([{"id":"1.1.0-trt10","version":"9.9.9","gpuVariant":"trt10"}])",
       "release id 1.1.0-trt10 is already used"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "version.json", c.existing);
    const Status recorded = UpsertFullRelease(dir.path(), SampleFull("1.1.0", "trt10"));
    ASSERT_FALSE(recorded.ok());
    EXPECT_NE(recorded.message().find(c.error_part), std::string::npos) << recorded.message();
    EXPECT_EQ(ReadFile(dir / "version.json"), c.existing);
  }
}

TEST(SetDeltaMembersTest, AddsTheDeltaToItsRelease) {
  TempDir dir;
  ASSERT_TRUE(Succeeded(UpsertFullRelease(dir.path(), SampleFull("1.1.0", "trt10"))));
  DeltaRelease delta;
  delta.version = "1.1.0";
  delta.variant = "trt10";
  delta.base_version = "1.0.0";
  delta.download_url = "packages/d.zip";
  delta.size_bytes = 11;
  delta.uncompressed_size_bytes = 22;
  delta.checksum_sha256 = std::string(64, 'b');
  ASSERT_TRUE(Succeeded(SetDeltaMembers(dir.path(), delta)));
  const Json record = ReadList(dir)[0];
  EXPECT_EQ(record["deltaBaseVersion"], "1.0.0");
  EXPECT_EQ(record["deltaDownloadUrl"], "packages/d.zip");
  EXPECT_EQ(record["deltaChecksumSha256"], std::string(64, 'b'));
  EXPECT_EQ(record["deltaSizeBytes"], 11);
  EXPECT_EQ(record["deltaUncompressedSizeBytes"], 22);
  // The full-package checksum is left as it was.
  EXPECT_EQ(record["checksumSha256"], std::string(64, 'a'));

  // No record exists for this variant, so the call fails and the file stays unchanged.
  delta.variant = "intel";
  const std::string before = ReadFile(dir / "version.json");
  const Status recorded = SetDeltaMembers(dir.path(), delta);
  ASSERT_FALSE(recorded.ok());
  EXPECT_NE(recorded.message().find("no release 1.1.0 for variant intel"), std::string::npos)
      << recorded.message();
  EXPECT_EQ(ReadFile(dir / "version.json"), before);
}

TEST(IsIso8601TimeTest, Shapes) {
  for (const char* good :
       {"2026-01-15T12:00:00Z", "2026-01-15T12:00:00.123Z", "2026-01-15T12:00:00+08:00"}) {
    EXPECT_TRUE(IsIso8601Time(good)) << good;
  }
  // An empty text, a bare date, a space in place of T, plain words and a time without seconds all
  // fail.
  for (const char* bad :
       {"", "2026-01-15", "2026-01-15 12:00:00Z", "yesterday", "2026-01-15T12:00Z"}) {
    EXPECT_FALSE(IsIso8601Time(bad)) << bad;
  }
  // The formatter's output must pass the checker.
  EXPECT_TRUE(IsIso8601Time(UtcNowIso8601()));
}

}  // namespace
}  // namespace quellix::pack

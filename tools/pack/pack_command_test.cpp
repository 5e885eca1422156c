/*
 * Drives RunPackCommand end to end inside a temporary folder. SetUp writes two engine trees, v1
 * and v2, and a changelog file. One test packs two full releases and a delta, then checks
 * out/version.json against the zips on disk and installs the full package. The other runs a table
 * of bad command lines, checking for each whether it counts as a usage error or a failed pack and
 * what its message contains.
 */
#include "tools/pack/pack_command.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/hash/sha256.h"
#include "launcher/install/checksum_manifest.h"
#include "launcher/install/zip_extract.h"
#include "tests/support/temp_dir.h"

namespace quellix::pack {
namespace {

namespace fs = std::filesystem;
using quellix::testing::ReadFile;
using quellix::testing::TempDir;
using quellix::testing::WriteFile;

class PackCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(temp_ / "v1" / "Quellix.exe", "program");
    WriteFile(temp_ / "v1" / "data" / "a.txt", "a1");
    WriteFile(temp_ / "v1" / "old" / "gone.txt", "gone");
    WriteFile(temp_ / "v2" / "Quellix.exe", "program");
    WriteFile(temp_ / "v2" / "data" / "a.txt", "a2");
    WriteFile(temp_ / "v2" / "data" / "b.txt", "b");
    WriteFile(temp_ / "notes.md", "# 1.1.0\n- faster\n");
  }
  // Commands take words, so each path is handed over as a string.
  std::string Path(const char* relative) const { return (temp_ / relative).string(); }
  nlohmann::json List() const {
    return nlohmann::json::parse(ReadFile(temp_ / "out" / "version.json"));
  }

  TempDir temp_;
};

TEST_F(PackCommandTest, FullThenDeltaMakesPackagesAndRecords) {
  // publishedAt is fixed here so it can be compared exactly later; full2 leaves it to default to
  // the current time.
  const Result<std::string> full1 =
      RunPackCommand({"full", "--from", Path("v1"), "--version", "1.0.0", "--variant", "trt10",
                      "--releases", Path("out"), "--published-at", "2026-01-01T00:00:00Z"});
  ASSERT_TRUE(full1.ok()) << full1.message();
  const Result<std::string> full2 =
      RunPackCommand({"full", "--from", Path("v2"), "--version", "1.1.0", "--variant", "trt10",
                      "--releases", Path("out"), "--changelog-file", Path("notes.md"),
                      "--mandatory", "--rollout", "25", "--id", "engine-110"});
  ASSERT_TRUE(full2.ok()) << full2.message();
  // Both 1.0.0 and 1.1.0 now have full records, so the delta from 1.0.0 has a record to attach to.
  const Result<std::string> delta = RunPackCommand(
      {"delta", "--base", Path("v1"), "--base-version", "1.0.0", "--from", Path("v2"), "--version",
       "1.1.0", "--variant", "trt10", "--releases", Path("out")});
  ASSERT_TRUE(delta.ok()) << delta.message();
  EXPECT_NE(delta->find("Quellix-1.0.0-to-1.1.0-trt10-delta.zip"), std::string::npos);

  const nlohmann::json list = List();
  // Two full releases give two records. The delta adds none; its fields land in the 1.1.0 record,
  // which is list[1].
  ASSERT_EQ(list.size(), 2u);
  const nlohmann::json& record = list[1];
  EXPECT_EQ(record["id"], "engine-110");
  EXPECT_EQ(record["changelog"], "# 1.1.0\n- faster\n");
  EXPECT_EQ(record["isMandatory"], true);
  EXPECT_EQ(record["rolloutPercent"], 25);
  EXPECT_EQ(list[0]["publishedAt"], "2026-01-01T00:00:00Z");
  EXPECT_EQ(list[0]["isMandatory"], false);
  // Every record points at a package whose digest and size it states, and that installs.
  struct Package {
    std::string url_key, sha_key, size_key;
  };
  // The same record must name a full package and a delta package, and each must match its stated
  // digest and size on disk.
  for (const Package& p : {Package{"downloadUrl", "checksumSha256", "sizeBytes"},
                           Package{"deltaDownloadUrl", "deltaChecksumSha256", "deltaSizeBytes"}}) {
    const fs::path zip = temp_ / "out" / record[p.url_key].get<std::string>();
    EXPECT_EQ(ComputeFileSha256(zip), record[p.sha_key]) << p.url_key;
    EXPECT_EQ(fs::file_size(zip), record[p.size_key].get<std::uint64_t>()) << p.url_key;
  }
  const fs::path full_zip = temp_ / "out" / list[0]["downloadUrl"].get<std::string>();
  ASSERT_TRUE(ExtractZipToDirectory(full_zip, temp_ / "installed").ok());
  // The true argument is passed the same way the launcher's install checks pass it.
  EXPECT_TRUE(VerifyChecksums(temp_ / "installed", true));
  EXPECT_EQ(record["deltaBaseVersion"], "1.0.0");
}

TEST_F(PackCommandTest, UsageAndFailures) {
  const std::string from = Path("v1");
  const std::string out = Path("out");
  struct Case {
    std::vector<std::string> args;
    int exit_code;  // of quellixctl: 2 the words are wrong, 1 the pack failed
    std::string message_part;
  };
  // Each case trips a different check. Cases that expect exit 1 pass every word check and fail
  // only while packing or recording. The "--from twice" case stops in ParseOptions before the
  // required check runs. The last delta fails because this fresh out folder has no full record for
  // 1.1.0.
  const Case cases[] = {
      {{}, 2, "pack needs full or delta"},
      {{"half"}, 2, "not half"},
      {{"full", "--from", from, "--version", "1.0.0", "--variant", "trt10"},
       2,
       "missing --releases"},
      {{"full", "--from", from, "--version", "1.0", "--variant", "trt10", "--releases", out,
        "--bogus"},
       2,
       "unknown option --bogus"},
      {{"full", "--from", from, "--version", "v1", "--variant", "trt10", "--releases", out},
       2,
       "--version must be"},
      {{"full", "--from", from, "--version", "1.0", "--variant", "TRT/10", "--releases", out},
       2,
       "--variant must be"},
      {{"full", "--from", from, "--version", "1.0", "--variant", "trt10", "--releases", out,
        "--rollout", "101"},
       2,
       "--rollout"},
      {{"full", "--from", from, "--version", "1.0", "--variant", "trt10", "--releases", out,
        "--published-at", "today"},
       2,
       "--published-at"},
      {{"full", "--from", from, "--version", "1.0", "--variant", "trt10", "--releases", out,
        "--changelog", "x", "--changelog-file", "y"},
       2,
       "not both"},
      {{"full", "--from", from, "--from", from}, 2, "--from is given twice"},
      {{"full", "--from", Path("nowhere"), "--version", "1.0", "--variant", "trt10", "--releases",
        out},
       1,
       "not a folder"},
      {{"delta", "--base", from, "--base-version", "1.0.0", "--from", Path("v2"), "--version",
        "1.0.0", "--variant", "trt10", "--releases", out},
       2,
       "--base-version equals --version"},
      {{"delta", "--base", from, "--base-version", "1.0.0", "--from", Path("v2"), "--version",
        "1.1.0", "--variant", "trt10", "--releases", out},
       1,
       "pack its full package first"},
  };
  for (const Case& c : cases) {
    const Result<std::string> outcome = RunPackCommand(c.args);
    // A case that unexpectedly packs is reported, and the loop goes on to the remaining cases.
    if (outcome.ok()) {
      ADD_FAILURE() << "packed: " << *outcome;
      continue;
    }
    EXPECT_EQ(IsPackUsageError(outcome.error()) ? 2 : 1, c.exit_code) << outcome.message();
    EXPECT_NE(outcome.message().find(c.message_part), std::string::npos) << outcome.message();
  }
  // The refused delta left no package behind.
  EXPECT_FALSE(
      fs::exists(temp_ / "out" / "packages" / DeltaPackageName("1.0.0", "1.1.0", "trt10")));
}

}  // namespace
}  // namespace quellix::pack

// A package whose file names are not valid UTF-8 must install and verify like any other: the
// extractor, the launcher's checks, the package lists and the updater all read those bytes the
// same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/hash/sha256.h"
#include "launcher/install/checksum_manifest.h"
#include "launcher/install/deletions.h"
#include "launcher/install/orphaned_files.h"
#include "launcher/install/zip_extract.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"
#include "updater/staging_verify.h"

namespace quellix {
namespace {

using testing::PrintTo;

struct NameCase {
  const char* name;
  std::string raw_name;  // as stored in the zip and written in "checksums.txt"
};

class PackageNameBytesTest : public ::testing::TestWithParam<NameCase> {
 protected:
  // Unpacks a package holding the named file and a plain one, with a manifest that lists both
  // under the same bytes the archive stores.
  void Install() {
    const std::string raw = GetParam().raw_name;
    const std::filesystem::path zip = dir_ / "package.zip";
    testing::WriteFile(dir_ / "plain.bin", "plain file");
    testing::WriteFile(dir_ / "odd.bin", "file with an odd name");
    const std::string manifest = ComputeFileSha256(dir_ / "odd.bin") + "  " + raw + "\n" +
                                 ComputeFileSha256(dir_ / "plain.bin") + "  plain.bin\n";
    testing::ZipBuilder builder;
    builder.AddFile(raw, testing::ReadFile(dir_ / "odd.bin"))
        .AddFile("plain.bin", testing::ReadFile(dir_ / "plain.bin"))
        .AddFile("checksums.txt", manifest);
    ASSERT_TRUE(builder.Write(zip));
    ASSERT_EQ(ExtractZipToDirectory(zip, installed()), kExtractOk);
  }

  std::filesystem::path installed() const { return dir_ / "installed"; }

  testing::TempDir dir_;
};

TEST_P(PackageNameBytesTest, FullAndMetadataChecksPass) {
  Install();
  EXPECT_TRUE(VerifyChecksums(installed(), /*full_hash=*/true));
  EXPECT_TRUE(VerifyChecksums(installed(), /*full_hash=*/false));
}

TEST_P(PackageNameBytesTest, UpdaterFindsEveryListedFile) {
  Install();
  const updater::UpdaterLog log(dir_ / "updater.log");
  EXPECT_TRUE(updater::VerifyStagingFiles(installed(), log));
  EXPECT_EQ(testing::ReadFile(log.path()), "");
}

TEST_P(PackageNameBytesTest, DeletionsListReachesTheFile) {
  Install();
  testing::WriteFile(installed() / kDeletionsFileName, GetParam().raw_name + "\n");
  ApplyDeletions(installed());
  EXPECT_FALSE(VerifyChecksums(installed(), /*full_hash=*/false)) << "the named file is gone";
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(installed())) {
    if (entry.is_regular_file()) left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"checksums.txt", "plain.bin"}));
}

TEST_P(PackageNameBytesTest, OrphanListNamesTheExtractedFile) {
  Install();
  const std::filesystem::path staging = dir_ / "staging";
  std::filesystem::copy(installed(), staging, std::filesystem::copy_options::recursive);
  testing::WriteFile(staging / "checksums.txt",
                     ComputeFileSha256(staging / "plain.bin") + "  plain.bin\n");
  RemoveOrphanedFiles(installed(), staging);
  EXPECT_FALSE(std::filesystem::exists(staging / "odd.bin"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(staging)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"checksums.txt", "plain.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageNameBytesTest,
                         ::testing::Values(NameCase{"Utf8", "caf\xC3\xA9.bin"},
                                           NameCase{"Latin1Byte", "caf\xE9.bin"},
                                           NameCase{"StrayBytes", "bad\xFF\xFEname.bin"},
                                           NameCase{"TruncatedSequence", "end\xE2\x82"},
                                           NameCase{"InFolder", "dir\xE9/inner\x80.dat"}),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace quellix

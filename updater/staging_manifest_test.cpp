#include "updater/staging_manifest.h"

#include <gtest/gtest.h>

#include "updater/updater_test_fixtures.h"

namespace quellix::updater {
namespace {

using testing::PrintTo;

const std::string kDigest(64, 'a');

struct LineCase {
  const char* name;
  std::string line;
  bool is_entry;
  std::string digest;
  std::string path;
};

class ParseStagingManifestLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseStagingManifestLineTest, SplitsDigestAndPath) {
  const auto entry = ParseStagingManifestLine(GetParam().line);
  ASSERT_EQ(entry.has_value(), GetParam().is_entry);
  if (!entry) return;
  EXPECT_EQ(entry->digest, GetParam().digest);
  EXPECT_EQ(entry->path, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseStagingManifestLineTest,
    ::testing::Values(
        LineCase{"TwoSpaces", kDigest + "  QuellixLauncher", true, kDigest, "QuellixLauncher"},
        LineCase{"SpaceAsterisk", kDigest + " *QuellixLauncher", true, kDigest, "QuellixLauncher"},
        LineCase{"Tab", kDigest + "\tQuellixLauncher", true, kDigest, "QuellixLauncher"},
        LineCase{"MixedSeparatorRun", kDigest + " \t* *\tlib/a.so", true, kDigest, "lib/a.so"},
        LineCase{"CrLfRemoved", kDigest + "  a.txt\r\n", true, kDigest, "a.txt"},
        LineCase{"RunOfLineEndsRemoved", kDigest + "  a.txt\r\r\n\n", true, kDigest, "a.txt"},
        LineCase{"TrailingSpacesAndTabsTrimmed", kDigest + "  a.txt \t \t", true, kDigest, "a.txt"},
        LineCase{"InnerSpacesKept", kDigest + "  my file.txt", true, kDigest, "my file.txt"},
        LineCase{"AsteriskInsideThePathKept", kDigest + "  a*b", true, kDigest, "a*b"},
        LineCase{"UpperCaseDigestKept", "ABCDEF  x", true, "ABCDEF", "x"},
        LineCase{"EmptyDigestWhenLineStartsWithSpace", " x", true, "", "x"},
        LineCase{"Utf8PathKept", kDigest + "  caf\xC3\xA9.txt", true, kDigest, "caf\xC3\xA9.txt"},
        LineCase{"NonUtf8BytesWidened", kDigest + "  caf\xE9.txt", true, kDigest,
                 "caf\xC3\xA9.txt"},
        LineCase{"Empty", "", false, "", ""}, LineCase{"OnlyLineEnds", "\r\n", false, "", ""},
        LineCase{"DigestOnly", kDigest, false, "", ""},
        LineCase{"DigestAndSeparatorsOnly", kDigest + " \t* ", false, "", ""},
        LineCase{"SpacesOnly", "    ", false, "", ""}),
    testing::CaseName());

struct ResolveCase {
  const char* name;
  std::string listed;
  bool inside;
  std::string relative;  // expected path below the staging folder, generic form
};

class ResolveListedPathTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveListedPathTest, KeepsEntriesInsideTheStagingFolder) {
  const std::filesystem::path staging = "/staging";
  const auto resolved = ResolveListedPath(staging, GetParam().listed);
  ASSERT_EQ(resolved.has_value(), GetParam().inside);
  if (!resolved) return;
  EXPECT_EQ(resolved->lexically_relative(staging).generic_string(), GetParam().relative);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveListedPathTest,
    ::testing::Values(ResolveCase{"File", "QuellixLauncher", true, "QuellixLauncher"},
                      ResolveCase{"Subfolder", "lib/a.so", true, "lib/a.so"},
                      ResolveCase{"BackslashSeparators", "lib\\sub\\a.so", true, "lib/sub/a.so"},
                      ResolveCase{"DotDotThatStaysInside", "lib/../a.so", true, "a.so"},
                      ResolveCase{"Absolute", "/etc/passwd", false, ""},
                      ResolveCase{"AbsoluteWithBackslash", "\\etc\\passwd", false, ""},
                      ResolveCase{"ClimbsOut", "../outside.txt", false, ""},
                      ResolveCase{"ClimbsOutWithBackslashes", "..\\outside.txt", false, ""},
                      ResolveCase{"ClimbsOutLater", "lib/../../outside.txt", false, ""}),
    testing::CaseName());

}  // namespace
}  // namespace quellix::updater

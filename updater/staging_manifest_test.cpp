/*
 * Runs ResolveListedPath against "/staging" for each listed form. It checks whether the path stays
 * inside and, when it does, its place below the folder in generic form, so "lib\\sub\\a.so" must
 * come back as "lib/sub/a.so".
 */
#include "updater/staging_manifest.h"

#include <gtest/gtest.h>

#include "updater/updater_test_fixtures.h"

namespace quellix::updater {
namespace {

using testing::PrintTo;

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
  // A rejected path has no place to compare, which is why its expected relative is left empty.
  if (!resolved) return;
  EXPECT_EQ(resolved->lexically_relative(staging).generic_string(), GetParam().relative);
}

// "lib/../a.so" shows that a dip which returns is normalised away, while "lib/../../outside.txt"
// climbs out only at its second step. "lib/.." resolves to the folder itself, which
// lexically_relative reports as ".".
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
                      ResolveCase{"ClimbsOutLater", "lib/../../outside.txt", false, ""},
                      ResolveCase{"TheFolderItself", "lib/..", true, "."}),
    testing::CaseName());

}  // namespace
}  // namespace quellix::updater

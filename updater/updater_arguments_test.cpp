/*
 * Table-driven tests of the command-line helpers. Each suite pairs an input with its expected
 * result, and testing::CaseName names every case after its name field. The tables pin first-match
 * prefix lookup, which of the five values are required, and pid reading. That reading skips white
 * space and one sign, stops at the first non-digit, and clamps at both 32-bit limits.
 */
#include "updater/updater_arguments.h"

#include <gtest/gtest.h>

#include <limits>

#include "updater/updater_test_util.h"

namespace quellix::updater {
namespace {

using testing::PrintTo;

// One lookup: the arguments scanned, the prefix sought and the value GetArgumentValue must return.
struct LookupCase {
  const char* name;
  std::vector<std::string> args;
  std::string_view prefix;
  std::string expected;
};

class GetArgumentValueTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(GetArgumentValueTest, FindsTheFirstArgumentStartingWithThePrefix) {
  EXPECT_EQ(GetArgumentValue(GetParam().args, GetParam().prefix), GetParam().expected);
}

// ProgramPathIsScannedToo shows args[0] matching before later arguments. EmptyValue shows that an
// empty match still beats a later non-empty one. PrefixWithoutEqualsIsNoMatch shows that the
// equals sign belongs to the prefix, so a bare "--target-pid" is passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetArgumentValueTest,
    ::testing::Values(
        LookupCase{"Present", {"QuellixUpdater", "--mode=launcher"}, kModePrefix, "launcher"},
        LookupCase{"Absent", {"QuellixUpdater", "--dest-dir=/x"}, kModePrefix, ""},
        LookupCase{"NoArgumentsAtAll", {}, kModePrefix, ""},
        LookupCase{
            "FirstMatchWins", {"p", "--version=1.0", "--version=2.0"}, kVersionPrefix, "1.0"},
        LookupCase{"ProgramPathIsScannedToo",
                   {"--mode=fromargv0", "--mode=launcher"},
                   kModePrefix,
                   "fromargv0"},
        LookupCase{"CaseSensitive", {"p", "--Mode=launcher", "--MODE=launcher"}, kModePrefix, ""},
        LookupCase{"PrefixMustStandAtTheStart",
                   {"p", " --mode=launcher", "x--mode=launcher"},
                   kModePrefix,
                   ""},
        LookupCase{
            "EmptyValue", {"p", "--staging-dir=", "--staging-dir=/later"}, kStagingDirPrefix, ""},
        LookupCase{"ValueKeepsEqualsSignsAndSpaces",
                   {"p", "--dest-dir=/a b/c=d"},
                   kDestDirPrefix,
                   "/a b/c=d"},
        LookupCase{"PrefixWithoutEqualsIsNoMatch",
                   {"p", "--target-pid", "--target-pid=42"},
                   kTargetPidPrefix,
                   "42"}),
    testing::CaseName());

TEST(ParseUpdaterArgumentsTest, ReadsAllFiveValues) {
  // The arguments come in a different order from the fields and include an unknown one, which no
  // field picks up.
  const UpdaterArguments parsed = ParseUpdaterArguments(
      {"QuellixUpdater", "--version=2.1.0", "--dest-dir=/opt/q", "--staging-dir=/srv/staging",
       "--target-pid=77", "--mode=launcher", "--unknown=ignored"});
  EXPECT_EQ(parsed.mode, "launcher");
  EXPECT_EQ(parsed.target_pid, "77");
  EXPECT_EQ(parsed.staging_dir, "/srv/staging");
  EXPECT_EQ(parsed.dest_dir, "/opt/q");
  EXPECT_EQ(parsed.version, "2.1.0");
  EXPECT_TRUE(parsed.HasRequiredValues());
}

// arguments is brace-initialised in field order: mode, target_pid, staging_dir, dest_dir, version.
struct RequiredCase {
  const char* name;
  UpdaterArguments arguments;
  bool complete;
};

class RequiredValuesTest : public ::testing::TestWithParam<RequiredCase> {};

TEST_P(RequiredValuesTest, VersionIsTheOnlyOptionalValue) {
  EXPECT_EQ(GetParam().arguments.HasRequiredValues(), GetParam().complete);
}

// Only the version may be empty. Clearing any one of the other four fields makes the set
// incomplete.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequiredValuesTest,
    ::testing::Values(RequiredCase{"All", {"launcher", "1", "s", "d", "v"}, true},
                      RequiredCase{"NoVersion", {"launcher", "1", "s", "d", ""}, true},
                      RequiredCase{"NoMode", {"", "1", "s", "d", "v"}, false},
                      RequiredCase{"NoPid", {"launcher", "", "s", "d", "v"}, false},
                      RequiredCase{"NoStaging", {"launcher", "1", "", "d", "v"}, false},
                      RequiredCase{"NoDest", {"launcher", "1", "s", "", "v"}, false},
                      RequiredCase{"Nothing", {"", "", "", "", ""}, false}),
    testing::CaseName());

struct PidCase {
  const char* name;
  std::string_view text;
  int32_t expected;
};

class ParseTargetPidTest : public ::testing::TestWithParam<PidCase> {};

TEST_P(ParseTargetPidTest, ReadsLikeTheCRuntime) {
  EXPECT_EQ(ParseTargetPid(GetParam().text), GetParam().expected);
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// "- 5" gives 0 because white space is skipped only before the sign. "0x10" reads the leading 0
// and stops at x. "2147483648" is one above the maximum and clamps, while "-2147483648" is exactly
// the minimum.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTargetPidTest,
    ::testing::Values(
        PidCase{"Plain", "4242", 4242}, PidCase{"Zero", "0", 0}, PidCase{"NonNumeric", "abc", 0},
        PidCase{"Empty", "", 0}, PidCase{"LeadingWhiteSpace", " \t\n\v\f\r17", 17},
        PidCase{"PlusSign", "+9", 9}, PidCase{"MinusSign", "-9", -9},
        PidCase{"StopsAtFirstNonDigit", "12abc", 12}, PidCase{"SignThenSpaceIsNoNumber", "- 5", 0},
        PidCase{"TwoSignsIsNoNumber", "+-5", 0}, PidCase{"HexIsNotRead", "0x10", 0},
        PidCase{"LeadingZeros", "0007", 7}, PidCase{"LargestValue", "2147483647", kMax},
        PidCase{"ClampsAbove", "2147483648", kMax},
        PidCase{"ClampsFarAbove", "99999999999999999999999", kMax},
        PidCase{"SmallestValue", "-2147483648", kMin}, PidCase{"ClampsBelow", "-2147483649", kMin},
        PidCase{"TrailingSpaceIgnored", "31 ", 31}),
    testing::CaseName());

}  // namespace
}  // namespace quellix::updater

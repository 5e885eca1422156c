/*
 * Tests the path rules: ContainedRelativePath and ElementsAllowed on one table of names under the
 * portable and Windows policies, IsInsideFolder's prefix test, NameBytesToUtf8's replacement of
 * malformed bytes, and RootLength on drive, network and separator prefixes. The table lists each
 * name once with both outcomes, so a name the two policies treat differently shows up as a row
 * whose columns differ.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/path/name_policy.h"
#include "common/path/name_text.h"
#include "common/path/relative_path.h"
#include "tests/support/named_case.h"

namespace quellix::path {
namespace {

using testing::PrintTo;

// Each name once, with what the portable and the Windows rules make of it (nullopt: refused).
struct ContainmentCase {
  const char* name;
  std::string input;
  std::optional<std::string> portable;
  std::optional<std::string> windows;
};

class ContainedRelativePathTest : public ::testing::TestWithParam<ContainmentCase> {};

// Runs both policies over each row. A mismatch in ok() stops that row at once, since dereferencing
// a refused result or an empty expectation would be invalid.
TEST_P(ContainedRelativePathTest, PortableAndWindowsRules) {
  const ContainmentCase& c = GetParam();
  for (const auto& [policy, expected] :
       {std::pair{NamePolicy::kPortable, c.portable}, std::pair{NamePolicy::kWindows, c.windows}}) {
    const Result<std::string> result = ContainedRelativePath(c.input, policy);
    const bool windows = policy == NamePolicy::kWindows;
    ASSERT_EQ(result.ok(), expected.has_value()) << (windows ? "windows" : "portable");
    if (result.ok()) {
      EXPECT_EQ(*result, *expected) << (windows ? "windows" : "portable");
    } else {
      // Every refusal, whatever its cause, is expected to be reported as invalid input.
      EXPECT_EQ(result.error().category, ErrorCategory::kInvalidInput);
    }
    // The element check alone agrees: accepted names hold only allowed elements, and the names
    // only Windows refuses hold one it does not allow.
    if (expected) {
      // Checked only for accepted names: a name refused for leaving the folder need not fail the
      // element check.
      EXPECT_TRUE(ElementsAllowed(c.input, policy));
    }
  }
  if (c.portable && !c.windows) {
    // Only for rows the portable rules accept and the Windows rules refuse, so the Windows refusal
    // is tied to an element and not to containment.
    EXPECT_FALSE(ElementsAllowed(c.input, NamePolicy::kWindows));
  }
}

// A named empty optional, so that refused cells read plainly in the table.
const std::optional<std::string> kRefused;

// The rows group by outcome. "RefusedThenCancelled" shows the order expected: "CON/../a"
// normalises to "a" under the portable rules, yet the Windows rules refuse it, so elements are
// checked before ".." cancels them. "DeviceAsPartOfName" passes CONSOLE, NULL.txt, COM10 and lpt,
// since only a whole device stem counts. "BackToTheFolder" and "Empty" both give an empty path,
// meaning the folder itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainedRelativePathTest,
    ::testing::Values(
        // Lexical normalisation, the same under both rules.
        ContainmentCase{"Plain", "bin/engine.exe", "bin/engine.exe", "bin/engine.exe"},
        ContainmentCase{"Backslashes", "bin\\sub\\a.dll", "bin/sub/a.dll", "bin/sub/a.dll"},
        ContainmentCase{"DotsAndEmpties", "./bin//./a/", "bin/a", "bin/a"},
        ContainmentCase{"ParentInside", "bin/../lib/a", "lib/a", "lib/a"},
        ContainmentCase{"BackToTheFolder", "bin/..", "", ""}, ContainmentCase{"Empty", "", "", ""},
        ContainmentCase{"NonAscii", "caf\xC3\xA9/\xE6\x96\x87.txt", "caf\xC3\xA9/\xE6\x96\x87.txt",
                        "caf\xC3\xA9/\xE6\x96\x87.txt"},
        ContainmentCase{"DotInsideName", "a.b/c..d", "a.b/c..d", "a.b/c..d"},
        ContainmentCase{"TildeInsideName", "backup~old/x~", "backup~old/x~", "backup~old/x~"},
        ContainmentCase{"DeviceAsPartOfName", "CONSOLE/NULL.txt/COM10/lpt",
                        "CONSOLE/NULL.txt/COM10/lpt", "CONSOLE/NULL.txt/COM10/lpt"},
        // Leaving the folder, refused under both.
        ContainmentCase{"Climbs", "../x", kRefused, kRefused},
        ContainmentCase{"ClimbsLater", "a/../../x", kRefused, kRefused},
        ContainmentCase{"ClimbsWithBackslash", "a\\..\\..\\x", kRefused, kRefused},
        ContainmentCase{"LeadingSlash", "/etc/passwd", kRefused, kRefused},
        ContainmentCase{"LeadingBackslash", "\\x", kRefused, kRefused},
        ContainmentCase{"Drive", "C:x", kRefused, kRefused},
        ContainmentCase{"DriveRoot", "c:\\Windows\\x", kRefused, kRefused},
        ContainmentCase{"Network", "\\\\server\\share\\x", kRefused, kRefused},
        ContainmentCase{"DevicePrefix", "//?/C:/x", kRefused, kRefused},
        // Names Windows reads as something else: only the Windows rules refuse them.
        ContainmentCase{"AlternateStream", "engine.exe:payload", "engine.exe:payload", kRefused},
        ContainmentCase{"StreamType", "bin/a::$DATA", "bin/a::$DATA", kRefused},
        ContainmentCase{"Console", "CON", "CON", kRefused},
        ContainmentCase{"NulWithExtension", "logs/NUL.txt", "logs/NUL.txt", kRefused},
        ContainmentCase{"LowerCaseDevice", "com1", "com1", kRefused},
        ContainmentCase{"PrinterPortWithExtension", "LPT9.log", "LPT9.log", kRefused},
        ContainmentCase{"AuxInFolder", "a/aux/b", "a/aux/b", kRefused},
        ContainmentCase{"DeviceWithSpaceBeforeDot", "PRN .txt", "PRN .txt", kRefused},
        ContainmentCase{"ConsoleInput", "conin$.log", "conin$.log", kRefused},
        ContainmentCase{"SuperscriptPort", "COM\xC2\xB9", "COM\xC2\xB9", kRefused},
        ContainmentCase{"TrailingDot", "engine.", "engine.", kRefused},
        ContainmentCase{"TrailingSpace", "bin /a", "bin /a", kRefused},
        ContainmentCase{"OnlyDots", "a/...", "a/...", kRefused},
        ContainmentCase{"ShortAlias", "ENGINE~1", "ENGINE~1", kRefused},
        ContainmentCase{"ShortAliasWithExtension", "bin/PROGRA~12.EXE", "bin/PROGRA~12.EXE",
                        kRefused},
        ContainmentCase{"Wildcard", "a*b", "a*b", kRefused},
        ContainmentCase{"ControlCharacter", "a\tb", "a\tb", kRefused},
        ContainmentCase{"RefusedThenCancelled", "CON/../a", "a", kRefused},
        // Console handles are devices too, whatever the letter case.
        ContainmentCase{"ConsoleInputInFolder", "bin/conin$", "bin/conin$", kRefused},
        ContainmentCase{"ConsoleOutput", "CONOUT$", "CONOUT$", kRefused},
        // A NUL byte ends the name the system sees: "..\0x" would open the parent folder.
        ContainmentCase{"NulByteEndsTheName", std::string("..\0x", 4), kRefused, kRefused},
        ContainmentCase{"NulByteInsideName", std::string("a/b\0c", 5), kRefused, kRefused}),
    ::testing::PrintToStringParamName());

// The folder counts as a prefix only when the target ends there or continues with a separator:
// "/base/engine_staging2/a" shares the prefix but lies outside.
TEST(IsInsideFolder, PrefixMustEndAtASeparator) {
  const struct {
    const char* target;
    const char* folder;
    bool ignore_case;
    bool inside;
  } cases[] = {
      {"/base/engine_staging", "/base/engine_staging", false, true},
      {"/base/engine_staging/a", "/base/engine_staging", false, true},
      {"/base/engine_staging2/a", "/base/engine_staging", false, false},
      {"/base/Engine_Staging/a", "/base/engine_staging", false, false},
      {"/base/Engine_Staging/a", "/base/engine_staging", true, true},
      {"/base", "/base/engine_staging", false, false},
      {"/a", "/", false, true},
      {"/a", "", false, false},
  };
  for (const auto& c : cases) {
    // Letter case counts unless ignore_case is set; the root "/" holds "/a", while an empty folder
    // holds nothing.
    EXPECT_EQ(IsInsideFolder(c.target, c.folder, c.ignore_case), c.inside)
        << c.target << " in " << c.folder;
  }
}

// Valid UTF-8, including a replacement character already present, comes back unchanged. Each
// malformed byte becomes its own three-byte replacement, so a bad two-byte input yields two
// replacements and a bad three-byte input yields three.
TEST(NameBytesToUtf8, EachMalformedByteBecomesOneReplacement) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", "caf\xEF\xBF\xBD"},
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"end\xE2\x82", "end\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong '/' is no separator
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(NameBytesToUtf8(c.bytes), c.text) << c.bytes;
}

// The expected root covers a drive letter with its colon plus any separators that follow, so
// "C:/a" gives 3, and a leading run of separators, so "///a" gives 3. A digit or two letters
// before the colon is no drive, so "1:a" and "ab:c" give 0. "//srv/a" gives 6, running through the
// server name and its separator.
TEST(RootLength, DrivesNetworkPrefixesAndSeparators) {
  const struct {
    const char* name;
    size_t length;
  } cases[] = {
      {"a/b", 0},     {"/a", 1},      {"///a", 3}, {"C:", 2},  {"C:/a", 3}, {"C:\\\\a", 4},
      {"//srv/a", 6}, {"\\\\srv", 5}, {"1:a", 0},  {"a:b", 2}, {"ab:c", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RootLength(c.name), c.length) << c.name;
}

}  // namespace
}  // namespace quellix::path

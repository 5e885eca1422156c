/*
 * Tests ApplyDeletions through one table of cases run in a fresh TempInstall. Each case writes its
 * files and its list into "engine_staging" and checks which paths are gone, which stay, that the
 * files outside staging are untouched, and how many "[Strategy] " skip lines were logged. Separate
 * tests cover a missing list, a folder link that points outside staging, and
 * ResolveInsideDirectory on plain paths.
 */
#include "launcher/install/deletions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/deletions_paths.h"
#include "launcher/install/staging_swap_test_log.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::PrintTo;
using testing::ReadLogLines;
using testing::TempInstall;
using testing::WriteFile;

#ifdef _WIN32
// Used as a case's expected count of skipped lines, so the tab case expects one log line on
// Windows and none elsewhere.
constexpr int kOnWindows = 1;
#else
constexpr int kOnWindows = 0;
#endif

// A single row of the deletions table; paths are given as UTF-8 and turned into filesystem paths
// by the test.
struct DeletionCase {
  const char* name;
  std::vector<const char*> files;  // below staging, created first
  std::string list;                // the bytes of deletions.txt
  std::vector<const char*> gone;
  std::vector<const char*> kept;
  int skipped_lines;  // "[Strategy] " lines for entries outside staging
};

class DeletionCases : public ::testing::TestWithParam<DeletionCase> {};

// Each case also places "outside.txt" and "engine/Quellix.exe" next to staging, so that any entry
// reaching out of staging would show up as a missing file.
TEST_P(DeletionCases, RemovesWhatIsListedAndNothingElse) {
  const DeletionCase& c = GetParam();
  TempInstall install;
  const fs::path staging = install / "engine_staging";
  for (const char* file : c.files) WriteFile(staging / PathFromUtf8(file), "x");
  WriteFile(install / "outside.txt", "keep me");
  WriteFile(install / "engine" / "Quellix.exe", "keep me");
  WriteFile(staging / "deletions.txt", c.list);

  ApplyDeletions(staging);

  for (const char* path : c.gone) EXPECT_FALSE(fs::exists(staging / PathFromUtf8(path))) << path;
  for (const char* path : c.kept) EXPECT_TRUE(fs::exists(staging / PathFromUtf8(path))) << path;
  EXPECT_TRUE(fs::exists(install / "outside.txt"));
  EXPECT_TRUE(fs::exists(install / "engine" / "Quellix.exe"));
  // The staging folder itself must survive even when entries name it.
  EXPECT_TRUE(fs::exists(staging));
  EXPECT_FALSE(fs::exists(staging / "deletions.txt"));
  // Counts only the lines logged during this test, and compares them with the entries the case
  // expects to be refused.
  EXPECT_EQ(static_cast<int>(ReadLogLines("[Strategy] Skipping deletions.txt entry").size()),
            c.skipped_lines);
}

// Notable rows: "maps" removes a whole folder; a last line without LF is still read; "." and
// "sub/.." name staging itself and are refused; every climbing entry adds one log line; the NUL
// case's line resolves to the parent and is refused with one log line. The lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Deletions, DeletionCases,
    ::testing::Values(
        DeletionCase{"FileAndFolder",
                     {"old.dll", "maps/a.pak", "maps/b/c.pak", "new.dll"},
                     "old.dll\nmaps\n",
                     {"old.dll", "maps"},
                     {"new.dll"},
                     0},
        DeletionCase{"TrailingSpacesAndCrlf",
                     {"a.dll", "b.dll"},
                     "a.dll  \r\nb.dll\r\n\r\n",
                     {"a.dll", "b.dll"},
                     {},
                     0},
        // Windows names cannot hold a tab: there the entry is refused (and logged) rather than
        // looked up as a name that is not there.
        DeletionCase{"TabIsPartOfTheName", {"a.dll"}, "a.dll\t\n", {}, {"a.dll"}, kOnWindows},
        DeletionCase{
            "MissingPathsAndEmptyLines", {"a.dll"}, "\n\nnot-there.dll\n\na.dll", {"a.dll"}, {}, 0},
        DeletionCase{"BackslashSeparates",
                     {"bin/x64/old.dll", "bin/keep.dll"},
                     "bin\\x64\\old.dll\n",
                     {"bin/x64/old.dll"},
                     {"bin/keep.dll"},
                     0},
        DeletionCase{"ClimbingOutIsSkipped",
                     {"a.dll"},
                     "../outside.txt\n..\\engine\\Quellix.exe\nsub/../../outside.txt\na.dll\n",
                     {"a.dll"},
                     {},
                     3},
        DeletionCase{"AbsoluteAndSelfAreSkipped",
                     {"a.dll"},
                     "/etc/hostname-not-really\n.\nsub/..\n",
                     {},
                     {"a.dll"},
                     3},
        // Not UTF-8: read as the extractor names such a file, one U+FFFD for each bad byte.
        DeletionCase{"InvalidUtf8ReadAsTheExtractorNamesFiles",
                     {"caf\xEF\xBF\xBD.txt", "caf\xC3\xA9.txt"},
                     "caf\xE9.txt\n",
                     {"caf\xEF\xBF\xBD.txt"},
                     {"caf\xC3\xA9.txt"},
                     0},
        DeletionCase{"Utf8NamesStayUtf8",
                     {"\xE5\x9C\xB0\xE5\x9B\xBE.pak", "b"},
                     "\xE5\x9C\xB0\xE5\x9B\xBE.pak\n",
                     {"\xE5\x9C\xB0\xE5\x9B\xBE.pak"},
                     {"b"},
                     0},
        DeletionCase{"EmptyList", {"a.dll"}, "", {}, {"a.dll"}, 0},
        // The system reads a name only up to a NUL byte, so this line names the parent folder.
        DeletionCase{
            "NulByteCannotNameTheParent", {"a.dll"}, std::string("..\0x\n", 5), {}, {"a.dll"}, 1}),
    [](const ::testing::TestParamInfo<DeletionCase>& param_info) { return param_info.param.name; });

// With no list, ApplyDeletions returns before touching anything.
TEST(Deletions, NoListChangesNothing) {
  TempInstall install;
  WriteFile(install / "engine_staging" / "a.dll", "x");
  ApplyDeletions(install / "engine_staging");
  EXPECT_TRUE(fs::exists(install / "engine_staging" / "a.dll"));
}

// "link/precious.dat" goes through a folder link and is refused, while "link" is the final
// element, so only the link is removed.
TEST(Deletions, NeverFollowsALinkOutOfTheFolder) {
  TempInstall install;
  const fs::path staging = install / "engine_staging";
  WriteFile(install / "elsewhere" / "precious.dat", "x");
  fs::create_directories(staging);
  fs::create_directory_symlink(install / "elsewhere", staging / "link");
  WriteFile(staging / "deletions.txt", "link/precious.dat\nlink\n");

  ApplyDeletions(staging);

  EXPECT_TRUE(fs::exists(install / "elsewhere" / "precious.dat"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(staging / "link")));  // the link itself may go
}

// Resolution is purely lexical, so these paths need not exist; "x\\y\\" loses its trailing
// separator, and a sibling that shares the prefix, "engine_staging2", is still refused.
TEST(Deletions, ResolveInsideDirectoryTable) {
  const fs::path dir = "/base/engine_staging";
  struct Row {
    const char* relative;
    const char* expected;  // "" = refused
  };
  for (const Row& row : std::vector<Row>{{"a.dll", "/base/engine_staging/a.dll"},
                                         {"./a.dll", "/base/engine_staging/a.dll"},
                                         {"x/../a.dll", "/base/engine_staging/a.dll"},
                                         {"x\\y\\", "/base/engine_staging/x/y"},
                                         {"..", ""},
                                         {"../engine_staging2/a", ""},
                                         {"/abs", ""},
                                         {".", ""},
                                         {"", ""}}) {
    const auto resolved = ResolveInsideDirectory(dir, row.relative);
    EXPECT_EQ(resolved ? resolved->string() : std::string(), row.expected) << row.relative;
  }
}

}  // namespace
}  // namespace quellix

#include "launcher/install/checksum_manifest_parse.h"

#include <gtest/gtest.h>

namespace quellix::manifest {
namespace {

struct LineCase {
  std::string line;
  LineKind kind;
  const char* digest;
  const char* path;
};

TEST(ManifestLineTest, ParsesEveryListingForm) {
  const LineCase cases[] = {
      {"d1  a.txt", LineKind::kEntry, "d1", "a.txt"},
      {"d1 *a.txt", LineKind::kEntry, "d1", "a.txt"},
      {"d1\ta.txt", LineKind::kEntry, "d1", "a.txt"},
      {"d1 \t* *\tdir/a b.txt ", LineKind::kEntry, "d1", "dir/a b.txt "},
      {"d1  a.txt\r", LineKind::kEntry, "d1", "a.txt"},
      {"d1  a.txt\r\n\r", LineKind::kEntry, "d1", "a.txt"},
      {"d1  sub\\a.txt", LineKind::kEntry, "d1", "sub\\a.txt"},
      {"d1  a*b", LineKind::kEntry, "d1", "a*b"},
      {" a.txt", LineKind::kEntry, "", "a.txt"},
      {"\xef\xbb\xbf"
       "d1  a.txt",
       LineKind::kEntry,
       "\xef\xbb\xbf"
       "d1",
       "a.txt"},
      {"", LineKind::kBlank, "", ""},
      {"\r", LineKind::kBlank, "", ""},
      {"\r\n\r", LineKind::kBlank, "", ""},
      {"   ", LineKind::kMalformed, "", ""},
      {"\t", LineKind::kMalformed, "", ""},
      {"digestonly", LineKind::kMalformed, "", ""},
      {"d1  **", LineKind::kMalformed, "", ""},
      {"d1 \r", LineKind::kMalformed, "", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    const ManifestLine parsed = ParseManifestLine(c.line);
    EXPECT_EQ(parsed.kind, c.kind);
    if (c.kind != LineKind::kEntry) continue;
    EXPECT_EQ(parsed.digest, c.digest);
    EXPECT_EQ(parsed.path, c.path);
  }
}

TEST(ManifestLineTest, KeepsBytesAfterANul) {
  EXPECT_EQ(ParseManifestLine(std::string("d1  a\0b", 7)).path, std::string("a\0b", 3));
}

struct PathCase {
  const char* path;
  bool version_file;
  bool contained;
};

TEST(ManifestPathTest, VersionFilesAndContainment) {
  const PathCase cases[] = {
      {"version.txt", true, true},
      {"sub/version.txt", true, true},
      {"sub\\deeper\\version.txt", true, true},
      {"Version.txt", false, true},
      {"version.txt/", false, true},
      {"my_version.txt", false, true},
      {"a.txt", false, true},
      {"./a.txt", false, true},
      {"sub/../a.txt", false, true},
      {"sub//a.txt", false, true},
      {"../a.txt", false, false},
      {"..\\a.txt", false, false},
      {"sub/../../a.txt", false, false},
      {"../version.txt", true, false},
      {"/etc/passwd", false, false},
      {"\\a.txt", false, false},
      {"//server/share/a.txt", false, false},
      {"C:/a.txt", false, false},
      {"c:a.txt", false, false},
      {"a/..b", false, true},
      {"..a", false, true},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(IsVersionFileEntry(c.path), c.version_file) << c.path;
    EXPECT_EQ(IsContainedEntryPath(c.path), c.contained) << c.path;
  }
}

}  // namespace
}  // namespace quellix::manifest

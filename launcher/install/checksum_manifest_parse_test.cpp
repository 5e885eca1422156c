/*
 * Checks IsVersionFileEntry and IsContainedEntryPath over one table of paths, so each case states
 * both answers.
 */
#include "launcher/install/checksum_manifest_parse.h"

#include <gtest/gtest.h>

namespace quellix::manifest {
namespace {

struct PathCase {
  const char* path;
  bool version_file;
  bool contained;
};

TEST(ManifestPathTest, VersionFilesAndContainment) {
  // "../version.txt" shows the two checks are independent: its name matches, but it climbs out.
  // "sub/../a.txt" climbs back inside, and "..a" and "a/..b" are ordinary names. "version.txt/"
  // fails the name check because its last component is empty.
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

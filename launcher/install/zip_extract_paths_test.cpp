/*
 * Case tables check name translation, root stripping, root containment, root text and
 * parent-element detection. Expectations that differ by platform are computed from the host name
 * policy or the preferred separator rather than fixed.
 */
#include "launcher/install/zip_extract_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "common/path/name_policy.h"

namespace quellix::zip_paths {
namespace {

struct NameCase {
  const char* raw;
  const char* text;
};

TEST(ZipEntryNameTest, TakesBytesAsUtf8AndBackslashesAsSeparators) {
  // Malformed bytes, including a truncated lead byte such as "\xc3", become one "\xef\xbf\xbd"
  // sequence each; the empty name stays empty.
  const NameCase cases[] = {
      {"plain.txt", "plain.txt"},
      {"dir\\sub\\file.txt", "dir/sub/file.txt"},
      {"caf\xc3\xa9/\xe6\x97\xa5.txt", "caf\xc3\xa9/\xe6\x97\xa5.txt"},
      {"bad\xff.txt", "bad\xef\xbf\xbd.txt"},
      {"\xc3", "\xef\xbf\xbd"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryNameToUtf8(c.raw), c.text) << c.raw;
}

struct RootCase {
  const char* name;
  bool accepted;
  const char* relative;
};

TEST(ZipEntryNameTest, StripsOneRootAndRefusesASecond) {
  // A colon is refused as a name character only under the Windows policy, so "1:/x" and "a/C:/x"
  // pass elsewhere.
  constexpr bool kWindowsNames = path::kHostNamePolicy == path::NamePolicy::kWindows;
  const RootCase cases[] = {
      {"a/b.txt", true, "a/b.txt"},
      {"/abs/file.txt", true, "abs/file.txt"},
      {"///abs/file.txt", true, "abs/file.txt"},
      {"C:/abs/file.txt", true, "abs/file.txt"},
      {"c://abs/file.txt", true, "abs/file.txt"},
      {"C:rel.txt", true, "rel.txt"},
      {"//server/share/x", true, "share/x"},
      {"//server", true, ""},
      {"/", true, ""},
      {"C:", true, ""},
      // Not roots; a colon is no character of a Windows name, so there they are refused.
      {"1:/x", !kWindowsNames, "1:/x"},
      {"a/C:/x", !kWindowsNames, "a/C:/x"},
      {"/C:/x", false, "C:/x"},
      {"C:/D:x", false, "D:x"},
      {"//?/C:/x", false, "C:/x"},
      {"C://server/x", true, "server/x"},
  };
  for (const auto& c : cases) {
    std::string relative;
    EXPECT_EQ(StripEntryRoot(c.name, &relative), c.accepted) << c.name;
    // relative is checked for refused names too, since StripEntryRoot assigns it before deciding.
    EXPECT_EQ(relative, c.relative) << c.name;
  }
}

struct ContainmentCase {
  const char* target;
  const char* root;
  bool ignore_case;
  bool inside;
};

// A prefix match is not enough: "engine_staging2" fails because no separator follows the root.
// Root "/" holds every absolute path, and an empty root holds none.
TEST(ZipContainmentTest, NeedsTheRootFollowedByASeparator) {
  const ContainmentCase cases[] = {
      {"/i/engine_staging", "/i/engine_staging", false, true},
      {"/i/engine_staging/", "/i/engine_staging", false, true},
      {"/i/engine_staging/a.txt", "/i/engine_staging", false, true},
      {"/i/engine_staging2/a.txt", "/i/engine_staging", false, false},
      {"/i/engine_staging2", "/i/engine_staging", false, false},
      {"/i/engine", "/i/engine_staging", false, false},
      {"/i/ENGINE_STAGING/a.txt", "/i/engine_staging", false, false},
      {"/i/ENGINE_STAGING/a.txt", "/i/engine_staging", true, true},
      {"/I/Engine_Staging", "/i/engine_staging", true, true},
      {"/i/ENGINE_STAGING2/a.txt", "/i/engine_staging", true, false},
      {"/etc/passwd", "/", false, true},
      {"/anything", "", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsInsideRoot(c.target, c.root, c.ignore_case), c.inside)
        << c.target << " in " << c.root << " ignore_case=" << c.ignore_case;
}

// Windows gives paths back with backslashes (and accepts '/' in them too); elsewhere a backslash is
// an ordinary character of a name, so "engine_staging\\a.txt" is a sibling of the root.
TEST(ZipContainmentTest, BackslashesSeparateOnlyWhereThePlatformSaysSo) {
  // "C:\\i\\engine_staging/a.txt" is inside on every platform, because a '/' follows the root text
  // even where backslashes are ordinary characters.
  const bool windows = std::filesystem::path::preferred_separator == '\\';
  const ContainmentCase cases[] = {
      {"C:\\i\\engine_staging\\a.txt", "C:\\i\\engine_staging", false, windows},
      {"C:\\i\\engine_staging\\sub\\a.txt", "C:\\i\\engine_staging", false, windows},
      {"C:\\i\\engine_staging/a.txt", "C:\\i\\engine_staging", false, true},
      {"C:\\i\\ENGINE_STAGING\\a.txt", "C:\\i\\engine_staging", true, windows},
      {"C:\\i\\engine_staging\\a.txt", "C:\\", false, windows},
      {"/i/engine_staging\\a.txt", "/i/engine_staging", false, windows},
      {"C:\\i\\engine_staging2\\a.txt", "C:\\i\\engine_staging", false, false},
      {"C:\\i\\engine_staging\\a.txt", "C:\\i\\engine", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsInsideRoot(c.target, c.root, c.ignore_case), c.inside)
        << c.target << " in " << c.root << " ignore_case=" << c.ignore_case;
}

TEST(ZipContainmentTest, RootTextDropsTrailingSeparators) {
  EXPECT_EQ(RootText("/i/engine_staging/"), "/i/engine_staging");
  EXPECT_EQ(RootText("/i/engine_staging"), "/i/engine_staging");
  // A root that is only a separator is kept as it is.
  EXPECT_EQ(RootText("/"), "/");
}

// "..b" is not a parent element, and lexical normalising removes only ".." elements that follow a
// name: "a/../b" loses its ".." while "a/../../b" keeps one.
TEST(ZipContainmentTest, ParentElementsAreFoundAfterNormalising) {
  EXPECT_TRUE(HasParentElement("../x"));
  EXPECT_TRUE(HasParentElement("a/../../x"));
  EXPECT_FALSE(HasParentElement("a/..b/x"));
  EXPECT_FALSE(HasParentElement(std::filesystem::path("a/../b").lexically_normal()));
  EXPECT_TRUE(HasParentElement(std::filesystem::path("a/../../b").lexically_normal()));
}

}  // namespace
}  // namespace quellix::zip_paths

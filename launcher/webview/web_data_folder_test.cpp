/*
 * Tests where the web data folder is placed, through an injected environment lookup. Then, on real
 * folders in a temporary directory, tests how PrepareWebDataFolder sets modes and which failures
 * it reports.
 */
#include "launcher/webview/web_data_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

TEST(WebDataFolderTest, Table) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::filesystem::path expected;
  };
  // Empty and relative values fail the leading '/' test, so XDG_CACHE_HOME falls back to HOME, and
  // a relative HOME gives an empty path.
  const Case cases[] = {
      {"cache home set",
       {{"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}},
       "/c/Quellix_Launcher_WebView2"},
      {"home only", {{"HOME", "/home/ann"}}, "/home/ann/.cache/Quellix_Launcher_WebView2"},
      {"relative cache home ignored",
       {{"XDG_CACHE_HOME", "rel"}, {"HOME", "/h"}},
       "/h/.cache/Quellix_Launcher_WebView2"},
      {"empty cache home ignored",
       {{"XDG_CACHE_HOME", ""}, {"HOME", "/h"}},
       "/h/.cache/Quellix_Launcher_WebView2"},
      {"nothing", {}, ""},
      {"relative home", {{"HOME", "h"}}, ""},
  };
  for (const auto& c : cases) {
    // Returns null for a name missing from the row, as getenv does for an unset variable.
    const auto getenv = [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(WebDataFolder(getenv), c.expected) << c.name;
  }
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // Only the permission bits are compared; the file-type bits of st_mode are masked off.
  return info.st_mode & 07777;
}

// The folder holds the sign-in token: nobody but its owner may read it, whatever the umask.
TEST(WebDataFolderTest, PreparedFolderIsOwnerOnly) {
  testing::TempDir root;
  const mode_t old_umask = ::umask(0);  // the widest default a user could have
  const std::filesystem::path fresh = root / "cache" / kWebDataFolderName;
  // With umask 0, the modes are exactly those mkdir asks for, so 0700 on both levels shows the
  // code itself requests owner-only.
  const Status made = PrepareWebDataFolder(fresh);
  ::umask(old_umask);
  ASSERT_TRUE(made.ok()) << made.message();
  EXPECT_EQ(ModeOf(fresh), 0700u);
  EXPECT_EQ(ModeOf(root / "cache"), 0700u) << "a missing cache home is made owner-only too";
}

TEST(WebDataFolderTest, ExistingFolderIsTightened) {
  testing::TempDir root;
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  const std::filesystem::path existing = root / kWebDataFolderName;
  std::filesystem::create_directory(existing);
  ASSERT_EQ(::chmod(existing.c_str(), 0755), 0);
  // The stored file must survive, since tightening changes modes only.
  testing::WriteFile(existing / "localstorage.sqlite3", "token");
  ASSERT_TRUE(PrepareWebDataFolder(existing).ok());
  EXPECT_EQ(ModeOf(existing), 0700u);
  EXPECT_EQ(testing::ReadFile(existing / "localstorage.sqlite3"), "token");
  EXPECT_EQ(ModeOf(root.path()), 0755u) << "parents that exist are left alone";
}

TEST(WebDataFolderTest, FailuresAreReported) {
  testing::TempDir root;
  testing::WriteFile(root / "file", "x");
  // A file at the path passes the loop, because mkdir reports EEXIST, and is caught by the folder
  // check afterwards.
  const Status not_folder = PrepareWebDataFolder(root / "file");
  ASSERT_FALSE(not_folder.ok());
  EXPECT_EQ(not_folder.error().category, ErrorCategory::kSystem);
  // Below a file, mkdir fails with an error other than EEXIST.
  EXPECT_FALSE(PrepareWebDataFolder(root / "file" / "below").ok());
  EXPECT_FALSE(PrepareWebDataFolder({}).ok());
}

}  // namespace
}  // namespace quellix

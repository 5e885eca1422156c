/*
 * Checks RemoveLeftoverFolder on each shape the unpack path may take, and checks that removing a
 * linked folder leaves the folder it points to.
 */
#include "launcher/app/leftover_cleanup.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

TEST(RemoveLeftoverFolderTest, Table) {
  struct Case {
    const char* name;
    // Builds the object at the target path for one case.
    void (*make)(const std::filesystem::path&);
  };
  const Case cases[] = {
      {"missing", [](const std::filesystem::path&) {}},
      {"empty folder",
       [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
      {"nested files",
       [](const std::filesystem::path& p) {
         testing::WriteFile(p / "a.txt", "a");
         testing::WriteFile(p / "deep" / "er" / "b.bin", "b");
       }},
      {"plain file in its place",
       [](const std::filesystem::path& p) { testing::WriteFile(p, "x"); }},
      {"dangling link in its place",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink("nowhere", p); }},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const auto target = dir / "tmp" / "temp_update";
    std::filesystem::create_directories(target.parent_path());
    c.make(target);
    EXPECT_TRUE(RemoveLeftoverFolder(target)) << c.name;
    // Uses symlink_status, so a dangling link left behind would still be seen.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target))) << c.name;
    // Only the target goes; its parent folder stays.
    EXPECT_TRUE(std::filesystem::exists(target.parent_path())) << c.name;
  }
}

TEST(RemoveLeftoverFolderTest, LinkedFolderContentIsKept) {
  testing::TempDir dir;
  testing::WriteFile(dir / "keep" / "precious.txt", "data");
  std::filesystem::create_directories(dir / "tmp");
  // The unpack path is a link to a folder with data: the link goes, but the data must stay.
  std::filesystem::create_directory_symlink(dir / "keep", dir / "tmp" / "temp_update");
  EXPECT_TRUE(RemoveLeftoverFolder(dir / "tmp" / "temp_update"));
  EXPECT_EQ(testing::ReadFile(dir / "keep" / "precious.txt"), "data");
}

}  // namespace
}  // namespace quellix

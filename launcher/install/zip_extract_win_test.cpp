#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/install/zip_extract.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::ZipBuilder;

// Every path below root (relative, '/'-separated, in the letter case found on disk), with "/"
// after folders.
std::set<std::string> TreeOf(const fs::path& root) {
  std::set<std::string> tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::string rel = it->path().lexically_relative(root).generic_string();
    if (it->is_directory()) rel += "/";
    tree.insert(rel);
  }
  return tree;
}

struct NamedEntry {
  std::string name;
  std::string data;
};

struct WindowsNameCase {
  const char* label;
  std::vector<NamedEntry> entries;
  bool extracts;
  // The destination's whole tree afterwards: path -> bytes ("/" suffix: a folder, no bytes).
  std::map<std::string, std::string> tree;
};

// Names that Windows reads as something other than a plain path below the destination: a
// climb with backslashes, a drive, a share, a device path, a stream, a device, a name the file
// system trims. Each one lands inside the destination under the name shown or fails the archive;
// nothing appears beside the destination.
TEST(ZipExtractWindowsNames, EachLandsInsideOrFailsTheArchive) {
  const WindowsNameCase cases[] = {
      {"climb with backslashes", {{"..\\evil.txt", "e"}}, false, {}},
      {"climb through a folder, mixed", {{"a/b\\..\\..\\..\\evil.txt", "e"}}, false, {}},
      {"climb after a dot", {{".\\..\\evil.txt", "e"}}, false, {}},
      {"drive and backslash", {{"C:\\abs.txt", "a"}}, true, {{"abs.txt", "a"}}},
      {"drive-relative", {{"C:rel.txt", "r"}}, true, {{"rel.txt", "r"}}},
      {"drive-relative climbing", {{"C:..\\evil.txt", "e"}}, false, {}},
      {"share", {{"\\\\server\\share\\x.txt", "s"}}, true, {{"share/", ""}, {"share/x.txt", "s"}}},
      {"device path", {{"\\\\?\\C:\\x.txt", "x"}}, false, {}},
      {"device path with a dot", {{"\\\\.\\C:\\x.txt", "x"}}, false, {}},
      {"device namespace folder",
       {{"\\\\?\\GLOBALROOT\\x.txt", "x"}},
       true,
       {{"GLOBALROOT/", ""}, {"GLOBALROOT/x.txt", "x"}}},
      {"trailing dot", {{"a.txt.", "a"}}, false, {}},
      {"trailing space", {{"a.txt ", "a"}}, false, {}},
      {"folder with a trailing dot", {{"dir./x.txt", "x"}}, false, {}},
      {"three dots", {{".../x.txt", "x"}}, false, {}},
      {"alternate data stream", {{"file.txt:stream", "s"}}, false, {}},
      {"default data stream", {{"file.txt::$DATA", "s"}}, false, {}},
      {"console device", {{"CON", "c"}}, false, {}},
      {"null device with an extension", {{"nul.txt", "n"}}, false, {}},
      {"serial port in a folder", {{"sub/COM1", "c"}}, false, {}},
      {"device as a folder", {{"aux/x.txt", "x"}}, false, {}},
      {"names differing in case: one file, the later wins",
       {{"Readme.txt", "first"}, {"README.TXT", "second"}},
       true,
       {{"Readme.txt", "second"}}},
      {"folders differing in case: one folder",
       {{"Data/a.txt", "a"}, {"DATA/b.txt", "b"}},
       true,
       {{"Data/", ""}, {"Data/a.txt", "a"}, {"Data/b.txt", "b"}}},
  };
  for (const WindowsNameCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir archives;
    TempDir work;
    const fs::path dest = work / "dest";
    ZipBuilder builder;
    for (const NamedEntry& e : c.entries) builder.AddFile(e.name, e.data);
    std::string error;
    ASSERT_TRUE(builder.Write(archives / "package.zip", &error)) << error;

    EXPECT_EQ(ExtractZipToDirectory(archives / "package.zip", dest).ok(), c.extracts);

    std::set<std::string> work_tree = TreeOf(work.path());
    work_tree.erase("dest/");
    for (const std::string& path : work_tree) {
      EXPECT_EQ(path.rfind("dest/", 0), 0u) << "written beside the destination: " << path;
    }
    std::set<std::string> expected;
    for (const auto& [path, bytes] : c.tree) {
      expected.insert(path);
      if (path.back() != '/') {
        EXPECT_EQ(ReadFile(dest / path), bytes) << path;
      }
    }
    EXPECT_EQ(TreeOf(dest), expected);
  }
}

}  // namespace
}  // namespace quellix

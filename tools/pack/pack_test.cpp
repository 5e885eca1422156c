// Packs real trees into real zips and installs them the way the launcher does.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/install/checksum_manifest.h"
#include "launcher/install/deletions.h"
#include "launcher/install/orphaned_files.h"
#include "launcher/install/zip_extract.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/package_packer.h"

namespace quellix::pack {
namespace {

namespace fs = std::filesystem;
using quellix::testing::ReadFile;
using quellix::testing::TempDir;
using quellix::testing::WriteFile;

using Tree = std::map<std::string, std::string>;  // relative path -> content

// Each path in the map is written beneath root with its content.
void MakeTree(const fs::path& root, const Tree& tree) {
  for (const auto& [relative, content] : tree) WriteFile(root / relative, content);
}

// Every regular file below root, by relative path.
Tree ReadTree(const fs::path& root) {
  // Keys are generic paths with '/', so they compare equal to Tree keys on every platform. Folders
  // and other non-regular entries are skipped.
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      tree[entry.path().lexically_relative(root).generic_string()] = ReadFile(entry.path());
    }
  }
  return tree;
}

// The packer adds checksums.txt, so it is removed before a tree is compared with its source.
Tree WithoutManifest(Tree tree) {
  tree.erase("checksums.txt");
  return tree;
}

// Holds a whole folder, models/legacy, and a notes file that kNewTree no longer has.
const Tree kBaseTree = {
    {"Quellix.exe", "engine program 1.0"},
    {"data/engine_info.txt", "Quellix demo engine 1.0.0\n"},
    {"data/presets/glass3d.cfg", "separation=0.060\n"},
    {"data/presets/anaglyph.cfg", "mode=red-cyan\n"},
    {"models/legacy/depth_v0.bin", std::string(5000, '\x07')},
    {"models/legacy/index.txt", "legacy\n"},
    {"models/depth_v1.bin", std::string(20000, 'd')},
    {"notes/changes_1.0.txt", "first\n"},
    {"readme.txt", "read me\n"},
};

const Tree kNewTree = {
    {"Quellix.exe", "engine program 1.0"},                       // unchanged
    {"data/engine_info.txt", "Quellix demo engine 1.1.0\n"},     // changed, same size
    {"data/presets/glass3d.cfg", "separation=0.065 (tuned)\n"},  // changed size
    {"data/presets/anaglyph.cfg", "mode=red-cyan\n"},            // unchanged
    {"data/presets/sbs_lite.cfg", "mode=side-by-side\n"},        // added
    {"models/depth_v1.bin", std::string(20000, 'd')},            // unchanged
    {"models/depth_v2.bin", std::string(30000, 'e')},            // added
    {"notes/changes_1.1.txt", "second\n"},                       // added; changes_1.0 removed
    {"readme.txt", "read me\n"},                                 // unchanged
    {"new/deep/folder/file.txt", "deep\n"},                      // added with new folders
};

TEST(PackFullPackageTest, InstallsThroughTheLauncherExtractionAndVerification) {
  TempDir temp;
  MakeTree(temp / "tree", kBaseTree);
  // The program gets the owner execute bit, so the package has to carry an executable member and
  // still install and verify.
  fs::permissions(temp / "tree" / "Quellix.exe", fs::perms::owner_exec, fs::perm_options::add);
  const Result<PackedPackage> packed = PackFullPackage(temp / "tree", temp / "full.zip");
  ASSERT_TRUE(packed.ok()) << packed.message();

  // Expected members: every tree file plus checksums.txt, sorted, in the same order as
  // packed->members.
  std::vector<std::string> expected_members = {"checksums.txt"};
  for (const auto& [relative, content] : kBaseTree) expected_members.push_back(relative);
  std::sort(expected_members.begin(), expected_members.end());
  EXPECT_EQ(packed->members, expected_members);
  EXPECT_EQ(packed->size_bytes, fs::file_size(temp / "full.zip"));
  // 64 characters is the length of a SHA-256 digest written in hex.
  EXPECT_EQ(packed->sha256.size(), 64u);

  ASSERT_TRUE(ExtractZipToDirectory(temp / "full.zip", temp / "staging").ok());
  EXPECT_TRUE(VerifyChecksums(temp / "staging", true));
  EXPECT_EQ(WithoutManifest(ReadTree(temp / "staging")), kBaseTree);
  std::uint64_t unpacked = 0;
  // This sum includes checksums.txt, so the reported unpacked size counts the manifest too.
  for (const auto& [relative, content] : ReadTree(temp / "staging")) unpacked += content.size();
  EXPECT_EQ(packed->uncompressed_size_bytes, unpacked);
  // The manifest lists every file and nothing else.
  const std::string manifest = ReadFile(temp / "staging" / "checksums.txt");
  for (const auto& [relative, content] : kBaseTree) {
    // A manifest entry ends with two spaces, the relative path and a newline, which is exactly
    // what is searched for.
    EXPECT_NE(manifest.find("  " + relative + "\n"), std::string::npos) << relative;
  }
}

// Packing must be reproducible: the same contents give the same bytes, whatever folder they come
// from or when the files were written.
TEST(PackFullPackageTest, SameTreeGivesTheSameBytes) {
  TempDir temp;
  MakeTree(temp / "a", kBaseTree);
  MakeTree(temp / "b", kBaseTree);  // another copy, written later, in another folder
  // Different timestamps must not matter.
  fs::last_write_time(temp / "b" / "readme.txt",
                      fs::last_write_time(temp / "a" / "readme.txt") - std::chrono::hours(240));
  const Result<PackedPackage> first = PackFullPackage(temp / "a", temp / "1.zip");
  const Result<PackedPackage> second = PackFullPackage(temp / "a", temp / "2.zip");
  const Result<PackedPackage> third = PackFullPackage(temp / "b", temp / "3.zip");
  ASSERT_TRUE(first.ok()) << first.message();
  ASSERT_TRUE(second.ok()) << second.message();
  ASSERT_TRUE(third.ok()) << third.message();
  EXPECT_EQ(ReadFile(temp / "1.zip"), ReadFile(temp / "2.zip"));
  EXPECT_EQ(ReadFile(temp / "1.zip"), ReadFile(temp / "3.zip"));
  EXPECT_EQ(first->sha256, third->sha256);
  // A changed byte changes the package.
  WriteFile(temp / "b" / "readme.txt", "read me!");
  const Result<PackedPackage> fourth = PackFullPackage(temp / "b", temp / "4.zip");
  ASSERT_TRUE(fourth.ok()) << fourth.message();
  EXPECT_NE(first->sha256, fourth->sha256);
}

// Each case adds one thing the packer refuses. The pack must fail with the expected text and leave
// no zip behind.
TEST(PackFullPackageTest, RefusesTreesItCannotCarryFaithfully) {
  struct Case {
    std::string name;
    // A plain function pointer is enough, because captureless lambdas convert to it.
    void (*prepare)(const fs::path& tree);
    std::string error_part;
  };
  const Case cases[] = {
      {"symbolic link",
       [](const fs::path& tree) { fs::create_symlink("readme.txt", tree / "link.txt"); },
       "cannot pack a symbolic link: link.txt"},
      {"deletion list",
       [](const fs::path& tree) { WriteFile(tree / "deletions.txt", "readme.txt\n"); },
       "holds a deletions.txt"},
      {"line break in a name", [](const fs::path& tree) { WriteFile(tree / "bad\nname.txt", "x"); },
       "line break"},
#ifndef _WIN32
      {"fifo", [](const fs::path& tree) { ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0600), 0); },
       "cannot pack a special file: pipe"},
#endif
  };
  for (const Case& c : cases) {
    TempDir temp;
    MakeTree(temp / "tree", kBaseTree);
    c.prepare(temp / "tree");
    const Result<PackedPackage> packed = PackFullPackage(temp / "tree", temp / "p.zip");
    ASSERT_FALSE(packed.ok()) << c.name;
    EXPECT_NE(packed.message().find(c.error_part), std::string::npos)
        << c.name << ": " << packed.message();
    // A refused pack must leave no partial zip at the output path.
    EXPECT_FALSE(fs::exists(temp / "p.zip")) << c.name;
  }
  TempDir temp;
  // A source folder that does not exist is refused too.
  const Result<PackedPackage> packed = PackFullPackage(temp / "missing", temp / "p.zip");
  ASSERT_FALSE(packed.ok());
  EXPECT_NE(packed.message().find("not a folder"), std::string::npos) << packed.message();
}

TEST(PlanDeltaTest, ShipsChangesAndListsRemovals) {
  TempDir temp;
  MakeTree(temp / "base", kBaseTree);
  MakeTree(temp / "next", kNewTree);
  const Result<TreeListing> listed_base = ListTree(temp / "base");
  const Result<TreeListing> listed_next = ListTree(temp / "next");
  ASSERT_TRUE(listed_base.ok()) << listed_base.message();
  ASSERT_TRUE(listed_next.ok()) << listed_next.message();
  const TreeListing& base = *listed_base;
  const TreeListing& next = *listed_next;
  const Result<DeltaPlan> planned = PlanDelta(temp / "base", base, temp / "next", next);
  ASSERT_TRUE(planned.ok()) << planned.message();
  const DeltaPlan& plan = *planned;
  // Only paths whose content differs, or that are new, are listed, in sorted order.
  // data/engine_info.txt keeps its size but changes content, so files are compared by content and
  // not by size alone.
  EXPECT_EQ(plan.changed_or_added,
            (std::vector<std::string>{"data/engine_info.txt", "data/presets/glass3d.cfg",
                                      "data/presets/sbs_lite.cfg", "models/depth_v2.bin",
                                      "new/deep/folder/file.txt", "notes/changes_1.1.txt"}));
  // models/legacy vanished as a whole and is listed once as a folder rather than file by file.
  // notes survives with a new file, so only changes_1.0.txt is listed.
  EXPECT_EQ(plan.deletions, (std::vector<std::string>{"models/legacy", "notes/changes_1.0.txt"}));
}

TEST(PlanDeltaTest, LauncherOwnedFilesNeverTravelOrGetDeleted) {
  TempDir temp;
  Tree base_tree = kBaseTree;
  base_tree["version.txt"] = "1.0.0";
  base_tree["variant.txt"] = "trt10";
  base_tree["checksums.txt"] = "old manifest";
  Tree next_tree = kBaseTree;
  next_tree["checksums.txt"] = "new manifest";
  MakeTree(temp / "base", base_tree);
  MakeTree(temp / "next", next_tree);
  const Result<TreeListing> listed_base = ListTree(temp / "base");
  const Result<TreeListing> listed_next = ListTree(temp / "next");
  ASSERT_TRUE(listed_base.ok() && listed_next.ok());
  const TreeListing& base = *listed_base;
  const TreeListing& next = *listed_next;
  const Result<DeltaPlan> planned = PlanDelta(temp / "base", base, temp / "next", next);
  ASSERT_TRUE(planned.ok()) << planned.message();
  const DeltaPlan& plan = *planned;
  EXPECT_TRUE(plan.changed_or_added.empty());
  EXPECT_TRUE(plan.deletions.empty());
}

TEST(PlanDeltaTest, RefusesAPathThatTurnsBetweenFileAndFolder) {
  struct Case {
    Tree base;
    Tree next;
    std::string path;
  };
  // The third case nests deeper, and the reported path is x/a, where the file becomes a folder,
  // not the deeper file.
  const Case cases[] = {
      {{{"a/b.txt", "1"}}, {{"a", "now a file"}}, "a"},
      {{{"a", "a file"}}, {{"a/b.txt", "now a folder"}}, "a"},
      {{{"x/a", "a file"}}, {{"x/a/b/c.txt", "deeper"}}, "x/a"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    MakeTree(temp / "base", c.base);
    MakeTree(temp / "next", c.next);
    const Result<TreeListing> listed_base = ListTree(temp / "base");
    const Result<TreeListing> listed_next = ListTree(temp / "next");
    ASSERT_TRUE(listed_base.ok() && listed_next.ok());
    const TreeListing& base = *listed_base;
    const TreeListing& next = *listed_next;
    const Result<DeltaPlan> planned = PlanDelta(temp / "base", base, temp / "next", next);
    ASSERT_FALSE(planned.ok()) << c.path;
    EXPECT_EQ(planned.message(),
              c.path + " changes between file and folder; ship a full package instead");
  }
}

// A delta from v1 to v2, applied the way the launcher applies it, must produce exactly kNewTree.
TEST(PackDeltaPackageTest, AppliedOverTheOldEngineGivesTheNewTree) {
  TempDir temp;
  MakeTree(temp / "v1", kBaseTree);
  MakeTree(temp / "v2", kNewTree);
  const Result<PackedPackage> full = PackFullPackage(temp / "v1", temp / "full.zip");
  ASSERT_TRUE(full.ok()) << full.message();
  const Result<PackedPackage> delta =
      PackDeltaPackage(temp / "v1", temp / "v2", temp / "delta.zip");
  ASSERT_TRUE(delta.ok()) << delta.message();
  // Members are the changed and added files plus checksums.txt and deletions.txt, in sorted order.
  // Unchanged files such as the 20000-byte model are left out.
  EXPECT_EQ(delta->members, (std::vector<std::string>{
                                "checksums.txt", "data/engine_info.txt", "data/presets/glass3d.cfg",
                                "data/presets/sbs_lite.cfg", "deletions.txt", "models/depth_v2.bin",
                                "new/deep/folder/file.txt", "notes/changes_1.1.txt"}));
  EXPECT_LT(delta->size_bytes, full->size_bytes);
  // After packing, no file of this name may be left beside the zip.
  EXPECT_FALSE(fs::exists(temp / "delta.zip.deletions.txt"));

  // The installed engine is the full 1.0 package; the delta strategy copies it into staging,
  // unpacks the delta over it, applies the deletion list and the orphan removal, then verifies.
  const fs::path engine = temp / "install" / "engine";
  const fs::path staging = temp / "install" / "engine_staging";
  ASSERT_TRUE(ExtractZipToDirectory(temp / "full.zip", engine).ok());
  ASSERT_TRUE(VerifyChecksums(engine, true));
  // The installed engine stays untouched, because RemoveOrphanedFiles compares it with staging.
  fs::copy(engine, staging, fs::copy_options::recursive);
  ASSERT_TRUE(ExtractZipToDirectory(temp / "delta.zip", staging).ok());
  // Deletions run after the delta is unpacked; orphan removal then runs with both folders in
  // place.
  ApplyDeletions(staging);
  RemoveOrphanedFiles(engine, staging);
  EXPECT_TRUE(VerifyChecksums(staging, true));
  EXPECT_EQ(WithoutManifest(ReadTree(staging)), kNewTree);
  EXPECT_FALSE(fs::exists(staging / "models" / "legacy"));
  // Once applied, the deletion list itself must be gone from the staged engine.
  EXPECT_FALSE(fs::exists(staging / "deletions.txt"));

  // The delta is reproducible too.
  const Result<PackedPackage> again =
      PackDeltaPackage(temp / "v1", temp / "v2", temp / "delta2.zip");
  ASSERT_TRUE(again.ok()) << again.message();
  // The delta must be reproducible too: the same two trees give the same bytes.
  EXPECT_EQ(ReadFile(temp / "delta.zip"), ReadFile(temp / "delta2.zip"));
}

TEST(PackDeltaPackageTest, WithoutRemovalsThereIsNoDeletionList) {
  TempDir temp;
  Tree next = kBaseTree;
  next["readme.txt"] = "changed\n";
  MakeTree(temp / "v1", kBaseTree);
  MakeTree(temp / "v2", next);
  const Result<PackedPackage> delta = PackDeltaPackage(temp / "v1", temp / "v2", temp / "d.zip");
  ASSERT_TRUE(delta.ok()) << delta.message();
  // No file was removed, so the delta holds no deletions.txt, only the manifest and the one
  // changed file.
  EXPECT_EQ(delta->members, (std::vector<std::string>{"checksums.txt", "readme.txt"}));
}

}  // namespace
}  // namespace quellix::pack

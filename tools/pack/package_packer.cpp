/*
 * Builds full and delta engine package archives from trees on disk. Both paths list the new tree
 * through ListPackableTree, which refuses a tree already holding a deletion list, and then write
 * the checksum manifest into that tree before collecting members, so the archive ships the
 * manifest of the tree as packed. A delta first compares the base and new listings in PlanDelta,
 * then ships the changed files, the manifest and, when anything was removed, a deletion list
 * written beside the archive. FinishPackage sorts the members by name, totals their sizes, writes
 * the reproducible zip and reads back its size and digest.
 */
#include "tools/pack/package_packer.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "launcher/install/checksum_manifest.h"
#include "launcher/install/checksum_manifest_writer.h"
#include "launcher/install/deletions.h"
#include "tools/pack/reproducible_zip.h"

namespace quellix::pack {
namespace {

namespace fs = std::filesystem;

// Top-level files that the launcher writes itself or reads as instructions; they never travel
// as ordinary tree files.
bool IsLauncherOwnedTopLevelFile(const std::string& relative) {
  return relative == kChecksumManifestName || relative == "version.txt" ||
         relative == "variant.txt";
}

// Only the exact top-level relative path is looked up, so a file of that name inside a subfolder
// passes.
Status RefuseDeletionList(const TreeListing& listing, const fs::path& tree) {
  if (listing.files.count(kDeletionsFileName) == 0) return Status::Ok();
  return MakeError(ErrorCategory::kInvalidInput,
                   PathToUtf8(tree) + " holds a " + kDeletionsFileName +
                       ", which the launcher would apply as a list of paths to delete");
}

// Only the owner execute bit counts, and a status failure reads as not executable rather than as
// an error.
bool IsExecutable(const fs::path& file) {
  std::error_code ec;
  const fs::perms perms = fs::status(file, ec).permissions();
  return !ec && (perms & fs::perms::owner_exec) != fs::perms::none;
}

// True when path lies strictly inside one of the folders: the prefix must be followed by '/', so
// with folder "bin", "bin/x" matches while "bin" itself and "binary/x" do not.
bool IsBelowAny(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
        path[folder.size()] == '/') {
      return true;
    }
  }
  return false;
}

// Compares the SHA-256 digests of the two files. An empty digest is taken as a read failure, and
// the error names the first file that could not be read.
Result<bool> SameContent(const fs::path& a, const fs::path& b) {
  const std::string digest_a = ComputeFileSha256(a);
  const std::string digest_b = ComputeFileSha256(b);
  if (digest_a.empty() || digest_b.empty())
    return MakeError(ErrorCategory::kSystem, "cannot read " + PathToUtf8(digest_a.empty() ? a : b));
  return digest_a == digest_b;
}

// Sorting by archive name makes the archive order, and the members list, independent of the order
// the callers collected them in. uncompressed_size_bytes is the sum of the source file sizes, and
// any file_size failure stops before the zip is written.
Result<PackedPackage> FinishPackage(const fs::path& zip_path, std::vector<ZipMember> members) {
  std::sort(members.begin(), members.end(),
            [](const ZipMember& a, const ZipMember& b) { return a.name < b.name; });
  PackedPackage packed;
  std::error_code ec;
  for (const ZipMember& member : members) {
    packed.uncompressed_size_bytes += fs::file_size(member.source, ec);
    if (ec) return SystemError(ec.value(), "cannot read " + PathToUtf8(member.source));
    packed.members.push_back(member.name);
  }
  if (Status written = WriteReproducibleZip(zip_path, members); !written.ok())
    return written.error();
  // Size and digest are both read back from the archive just written, and a failure of either
  // gives the same error.
  packed.size_bytes = fs::file_size(zip_path, ec);
  packed.sha256 = ComputeFileSha256(zip_path);
  if (ec || packed.sha256.empty())
    return MakeError(ErrorCategory::kSystem, "cannot read back " + PathToUtf8(zip_path));
  return packed;
}

// The archive name is the tree-relative path, and the executable flag comes from the source file's
// permissions.
ZipMember TreeMember(const fs::path& tree, const std::string& relative) {
  const fs::path source = tree / PathFromUtf8(relative);
  return ZipMember{relative, source, IsExecutable(source)};
}

// The tree's listing, refused when it carries a deletion list of its own.
Result<TreeListing> ListPackableTree(const fs::path& tree) {
  Result<TreeListing> listing = ListTree(tree);
  if (!listing.ok()) return listing;
  if (Status refused = RefuseDeletionList(*listing, tree); !refused.ok()) return refused.error();
  return listing;
}

}  // namespace

Result<PackedPackage> PackFullPackage(const fs::path& tree, const fs::path& zip_path) {
  // This check runs before the manifest is written, so a refused tree is left untouched on disk.
  if (Result<TreeListing> checked = ListPackableTree(tree); !checked.ok()) return checked.error();
  if (Status written = WriteChecksumManifest(tree); !written.ok()) return written.error();
  // Listed again: the manifest just written is one of the files.
  const Result<TreeListing> listing = ListTree(tree);
  if (!listing.ok()) return listing.error();
  std::vector<ZipMember> members;
  // Every listed file goes in, including the manifest and any launcher-owned top-level files that
  // are present.
  for (const auto& [relative, size] : listing->files) members.push_back(TreeMember(tree, relative));
  return FinishPackage(zip_path, std::move(members));
}

Result<DeltaPlan> PlanDelta(const fs::path& base_dir, const TreeListing& base,
                            const fs::path& next_dir, const TreeListing& next) {
  DeltaPlan plan;
  auto conflict = [](const std::string& path) {
    return MakeError(ErrorCategory::kInvalidInput,
                     path + " changes between file and folder; ship a full package instead");
  };
  // A path that is a file in one tree and a folder in the other fails the whole plan before any
  // content is compared.
  for (const auto& [relative, size] : next.files) {
    if (base.folders.count(relative) != 0) return conflict(relative);
  }
  for (const std::string& folder : next.folders) {
    if (base.files.count(folder) != 0) return conflict(folder);
  }

  for (const auto& [relative, size] : next.files) {
    // Launcher-owned top-level files are never planned; the caller adds the manifest itself.
    if (IsLauncherOwnedTopLevelFile(relative)) continue;
    const auto old = base.files.find(relative);
    // A missing base file, or one of a different size, counts as changed without being read. Equal
    // sizes fall back to the digest comparison, so two 10-byte files with different bytes are
    // still shipped.
    bool changed = old == base.files.end() || old->second != size;
    if (!changed) {
      const Result<bool> same =
          SameContent(base_dir / PathFromUtf8(relative), next_dir / PathFromUtf8(relative));
      if (!same.ok()) return same.error();
      changed = !*same;
    }
    if (changed) plan.changed_or_added.push_back(relative);
  }

  std::vector<std::string> removed_folders;
  for (const std::string& folder : base.folders) {  // sorted, so parents come first
    // A removed folder inside a folder already recorded as removed is dropped, so when both "a"
    // and "a/b" are gone only "a" is listed.
    if (next.folders.count(folder) == 0 && !IsBelowAny(folder, removed_folders)) {
      removed_folders.push_back(folder);
    }
  }
  plan.deletions = removed_folders;
  // A removed file is listed only when no removed folder holds it, and launcher-owned top-level
  // files are never listed for deletion.
  for (const auto& [relative, size] : base.files) {
    if (IsLauncherOwnedTopLevelFile(relative) || next.files.count(relative) != 0) continue;
    if (!IsBelowAny(relative, removed_folders)) plan.deletions.push_back(relative);
  }
  // Folders and files are merged into one sorted list.
  std::sort(plan.deletions.begin(), plan.deletions.end());
  return plan;
}

Result<PackedPackage> PackDeltaPackage(const fs::path& base_tree, const fs::path& new_tree,
                                       const fs::path& zip_path) {
  // The base tree is listed without the deletion-list check; only the new tree is refused for
  // carrying one.
  const Result<TreeListing> base = ListTree(base_tree);
  if (!base.ok()) return base.error();
  const Result<TreeListing> next = ListPackableTree(new_tree);
  if (!next.ok()) return next.error();
  const Result<DeltaPlan> planned = PlanDelta(base_tree, *base, new_tree, *next);
  if (!planned.ok()) return planned.error();
  const DeltaPlan& plan = *planned;
  // Written after planning, so the manifest's own size and content play no part in the comparison.
  if (Status written = WriteChecksumManifest(new_tree); !written.ok()) return written.error();

  std::vector<ZipMember> members;
  for (const std::string& relative : plan.changed_or_added) {
    members.push_back(TreeMember(new_tree, relative));
  }
  // The manifest is always shipped, even when no file changed.
  members.push_back(TreeMember(new_tree, kChecksumManifestName));

  // The deletion list is made beside the archive and removed once it is packed.
  const fs::path deletions_file = fs::path(zip_path).concat(".deletions.txt");
  std::error_code ec;
  // When nothing was removed, the archive gets no deletion list at all.
  if (!plan.deletions.empty()) {
    std::ofstream out(deletions_file, std::ios::binary | std::ios::trunc);
    for (const std::string& path : plan.deletions) out << path << '\n';
    out.close();
    // Checked after close so that a failed flush also counts; the partial file is removed before
    // returning.
    if (!out) {
      fs::remove(deletions_file, ec);
      return MakeError(ErrorCategory::kSystem, "cannot write " + PathToUtf8(deletions_file));
    }
    // Shipped under the fixed deletions name, whatever the name of the working file beside the
    // archive.
    members.push_back(ZipMember{kDeletionsFileName, deletions_file, false});
  }
  Result<PackedPackage> packed = FinishPackage(zip_path, std::move(members));
  // Removed whether packing succeeded or not, and a failure to remove it is ignored through ec.
  fs::remove(deletions_file, ec);
  return packed;
}

}  // namespace quellix::pack

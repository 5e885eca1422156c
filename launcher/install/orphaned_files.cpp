#include "launcher/install/orphaned_files.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/install/checksum_manifest.h"
#include "launcher/install/checksum_manifest_parse.h"
#include "launcher/install/deletions_paths.h"
#include "launcher/log/diagnostic_log.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Normalise(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.rfind("./", 0) == 0) path.erase(0, 2);
  size_t lead = 0;
  while (lead < path.size() && (path[lead] == '*' || IsBlank(path[lead]))) ++lead;
  path.erase(0, lead);
  while (!path.empty() && IsBlank(path.back())) path.pop_back();
  return path;
}

bool IsStagingItself(const fs::path& dir, const fs::path& staging) {
  return (dir / "").lexically_normal() == (staging / "").lexically_normal();
}

bool IsEmptyFolder(const fs::path& dir) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(dir, error))) return false;
  const bool empty = fs::is_empty(dir, error);
  return !error && empty;
}

void RemoveEmptiedParents(fs::path dir, const fs::path& staging) {
  while (!IsStagingItself(dir, staging) && IsEmptyFolder(dir)) {
    std::error_code error;
    if (!fs::remove(dir, error)) return;
    dir = dir.parent_path();
  }
}

}  // namespace

bool Utf16CodeUnitLess::operator()(const std::string& a, const std::string& b) const {
  return Utf8ToUtf16(a) < Utf8ToUtf16(b);
}

ManifestPathSet ReadManifestPaths(const fs::path& manifest) {
  ManifestPathSet paths;
  std::ifstream in(manifest, std::ios::binary);
  if (!in) return paths;
  std::string line;
  while (std::getline(in, line)) {
    // The path field exactly as the checksum check reads it.
    const manifest::ManifestLine parsed = manifest::ParseManifestLine(line);
    if (parsed.kind != manifest::LineKind::kEntry) continue;
    std::string path = Normalise(PackagePathText(parsed.path));
    if (!path.empty()) paths.insert(std::move(path));
  }
  return paths;
}

void RemoveOrphanedFiles(const fs::path& engine_directory, const fs::path& staging_directory) {
  const fs::path old_manifest = engine_directory / kChecksumManifestName;
  const fs::path new_manifest = staging_directory / kChecksumManifestName;
  std::error_code error;
  if (!fs::exists(fs::status(old_manifest, error)) ||
      !fs::exists(fs::status(new_manifest, error))) {
    return;
  }
  const ManifestPathSet old_paths = ReadManifestPaths(old_manifest);
  const ManifestPathSet new_paths = ReadManifestPaths(new_manifest);

  for (const std::string& path : old_paths) {
    if (new_paths.count(path) != 0) continue;
    const std::optional<fs::path> target = ResolveInsideDirectory(staging_directory, path);
    if (!target) {
      LogStrategy("Skipping orphaned manifest path outside " + PathToUtf8(staging_directory) +
                  ": " + path);
      continue;
    }
    if (!fs::exists(fs::status(*target, error))) continue;
    LogStrategy("Removing orphaned delta file: " + PathToUtf8(*target));
    fs::remove(*target, error);
    RemoveEmptiedParents(target->parent_path(), staging_directory);
  }
}

}  // namespace quellix

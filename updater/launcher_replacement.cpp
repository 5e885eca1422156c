#include "updater/launcher_replacement.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/checksums/checksum_lines.h"
#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "updater/staged_copy.h"
#include "updater/staging_manifest.h"
#include "updater/updater_log.h"

namespace quellix::updater {
namespace {

struct Replacement {
  std::filesystem::path target;
  std::filesystem::path temporary;
};

Error FileSystemError(const std::error_code& ec) {
  return SystemError(ec.value(), TextFromSystemBytes(ec.message()));
}

Error ErrnoError(int code) {
  return FileSystemError(std::error_code(code, std::system_category()));
}

std::filesystem::path TemporaryFor(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += std::string(kReplacementSuffix);
  return temporary;
}

// Every folder from `root` down to the file's must be a real folder (not a link, which could lead
// anywhere), and the file itself must not be a folder. Absent parts are fine: they are created.
Status CheckPathBelow(const std::filesystem::path& root, const std::filesystem::path& relative,
                      bool allow_missing_file) {
  std::filesystem::path current = root;
  std::error_code ec;
  const std::filesystem::path parent = relative.parent_path();
  for (const std::filesystem::path& part : parent) {
    current /= part;
    const std::filesystem::file_status status = std::filesystem::symlink_status(current, ec);
    if (status.type() == std::filesystem::file_type::not_found) return Status::Ok();
    if (ec) return FileSystemError(ec);
    if (status.type() != std::filesystem::file_type::directory) return ErrnoError(ENOTDIR);
  }
  const std::filesystem::file_status status = std::filesystem::symlink_status(root / relative, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    return allow_missing_file ? Status::Ok() : ErrnoError(ENOENT);
  }
  if (ec) return FileSystemError(ec);
  if (status.type() == std::filesystem::file_type::directory) return ErrnoError(EISDIR);
  return Status::Ok();
}

void RemoveTemporaries(const std::vector<Replacement>& written) {
  std::error_code ignored;
  for (const Replacement& r : written) std::filesystem::remove(r.temporary, ignored);
}

Status ReplaceAll(const std::filesystem::path& staging_dir, const std::filesystem::path& dest_dir,
                  const StagedFileList& staged, std::vector<Replacement>& written) {
  // Up front: a target that cannot be replaced must stop the update before any file changes.
  for (const StagedFile& file : staged.files) {
    if (Status source = CheckPathBelow(staging_dir, file.relative, false); !source) return source;
    if (Status target = CheckPathBelow(dest_dir, file.relative, true); !target) return target;
  }
  if (Status manifest = CheckPathBelow(dest_dir, std::string(checksums::kChecksumsFileName), true);
      !manifest) {
    return manifest;
  }

  for (const StagedFile& file : staged.files) {
    const std::filesystem::path target = dest_dir / file.relative;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return FileSystemError(ec);
    const Replacement replacement{target, TemporaryFor(target)};
    Result<std::string> digest =
        CopyHashedToTemporary(staging_dir / file.relative, replacement.temporary);
    if (!digest) return digest.error();
    written.push_back(replacement);
    // The verified file may have been swapped since; what counts is what was copied.
    if (!DigestsEqualIgnoringCase(file.digest, *digest)) {
      return MakeError(ErrorCategory::kVerification,
                       "Hash mismatch for: " + file.listed_path + " (Expected: " +
                           TextFromSystemBytes(file.digest) + ", Actual: " + *digest + ")");
    }
  }
  const std::filesystem::path manifest_target =
      dest_dir / std::string(checksums::kChecksumsFileName);
  const Replacement manifest{manifest_target, TemporaryFor(manifest_target)};
  if (Status status = WriteTemporary(staged.manifest_bytes, manifest.temporary); !status) {
    return status;
  }
  written.push_back(manifest);

  // Every new file is whole on disk now; each rename swaps one target in a single step.
  for (size_t i = 0; i < written.size(); ++i) {
    if (Status moved = MoveOver(written[i].temporary, written[i].target); !moved) {
      written.erase(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(i));
      return moved;
    }
  }
  for (const Replacement& r : written) FlushFolder(r.target.parent_path());
  written.clear();
  return Status::Ok();
}

}  // namespace

Status ReplaceLauncherFiles(const std::filesystem::path& staging_dir,
                            const std::filesystem::path& dest_dir, const StagedFileList& staged) {
  std::vector<Replacement> written;
  Status status = ReplaceAll(staging_dir, dest_dir, staged, written);
  if (!status) RemoveTemporaries(written);
  return status;
}

bool WriteLauncherVersionFile(const std::filesystem::path& dest_dir, std::string_view version) {
  // A full disk shows up only when the file is closed; the caller must not report such a file
  // as written.
  return state::WriteStateValue(dest_dir / kLauncherVersionFileName, version).ok();
}

}  // namespace quellix::updater

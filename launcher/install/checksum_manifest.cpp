#include "launcher/install/checksum_manifest.h"

#include <string>
#include <vector>

#include "common/hash/sha256.h"
#include "common/path/relative_path.h"
#include "common/result/result.h"
#include "common/text/utf.h"
#include "launcher/install/checksum_manifest_parse.h"
#include "launcher/install/checksum_manifest_stat.h"

namespace quellix {

bool VerifyChecksums(const std::filesystem::path& directory, bool full_hash) {
  // Read to the end before anything is checked: a manifest that cannot be read has not vouched
  // for anything.
  std::vector<checksums::ChecksumLine> lines;
  const Status read = checksums::ReadChecksumFile(directory / kChecksumManifestName,
                                                  checksums::Dialect::kLauncherVerify,
                                                  [&](const checksums::ChecksumLine& line) {
                                                    if (line.kind != checksums::LineKind::kIgnored)
                                                      lines.push_back(line);
                                                  });
  if (!read.ok()) return false;

  const manifest::FolderFiles files(directory);
  bool result = true;
  for (const checksums::ChecksumLine& line : lines) {
    if (line.kind == checksums::LineKind::kMalformed) {
      result = false;
      continue;
    }
    if (manifest::IsVersionFileEntry(line.path)) continue;
    // A listed path outside the folder is a broken or hostile manifest: fail, never open it.
    const Result<std::string> relative =
        path::ContainedRelativePath(line.path, path::kHostNamePolicy);
    if (line.path.empty() || !relative.ok()) {
      result = false;
      continue;
    }
    const bool passed =
        full_hash ? DigestsEqualIgnoringCase(line.digest,
                                             ComputeFileSha256(directory / PathFromUtf8(*relative)))
                  : files.IsNonEmptyRegularFile(*relative);
    if (!passed) result = false;
  }
  return result;
}

}  // namespace quellix

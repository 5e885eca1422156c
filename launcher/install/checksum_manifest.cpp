#include "launcher/install/checksum_manifest.h"

#include <string>
#include <vector>

#include "common/hash/sha256.h"
#include "common/path/relative_path.h"
#include "common/result/result.h"
#include "common/text/utf.h"
#include "launcher/install/checksum_manifest_parse.h"
#include "launcher/install/checksum_manifest_stat.h"
#include "launcher/install/parallel_file_hash.h"

namespace quellix {
namespace {

// One manifest entry that needs a digest: the digest it lists and the file to compare.
struct HashCheck {
  std::string expected;
  std::filesystem::path file;
};

bool Verify(const std::filesystem::path& directory, bool full_hash,
            const ExtractedDigests* extracted) {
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
  std::vector<HashCheck> to_hash;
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
    if (!full_hash) {
      if (!files.IsNonEmptyRegularFile(*relative)) result = false;
      continue;
    }
    std::filesystem::path file = directory / PathFromUtf8(*relative);
    // A file still as it was written by the extraction was hashed on its way to the disk.
    const std::string known = extracted != nullptr ? extracted->Lookup(file) : std::string();
    if (!known.empty()) {
      if (!DigestsEqualIgnoringCase(line.digest, known)) result = false;
      continue;
    }
    to_hash.push_back(HashCheck{line.digest, std::move(file)});
  }

  // Every remaining file is hashed, even after a failure, spread over the cores.
  std::vector<std::filesystem::path> paths;
  paths.reserve(to_hash.size());
  for (const HashCheck& check : to_hash) paths.push_back(check.file);
  const std::vector<std::string> digests = ComputeFileSha256s(paths);
  for (size_t i = 0; i < to_hash.size(); ++i) {
    if (!DigestsEqualIgnoringCase(to_hash[i].expected, digests[i])) result = false;
  }
  return result;
}

}  // namespace

bool VerifyChecksums(const std::filesystem::path& directory, bool full_hash) {
  return Verify(directory, full_hash, nullptr);
}

bool VerifyExtractedChecksums(const std::filesystem::path& directory,
                              const ExtractedDigests& extracted) {
  return Verify(directory, true, &extracted);
}

}  // namespace quellix

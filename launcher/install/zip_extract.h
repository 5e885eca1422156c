// Unpacks an engine package (a zip archive) into a folder, refusing any entry that would land
// outside it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "common/result/result.h"
#include "launcher/install/extracted_digests.h"

namespace quellix {

// Extracts every entry of the archive below destination (created when missing), streaming each
// file straight to disk, two entries at a time on two threads unless the order of the entries
// decides the outcome (two of one name, a file where another entry needs a folder, or a target
// that a link or a second hard link already in the destination may join with another). Any
// failure - unreadable or malformed archive, an entry outside the destination, a CRC or size
// mismatch, an unsupported method, an unwritable target - fails the whole call and names the first
// failing entry in the archive's order; entries already written stay, and entries after the
// failing one may have been written beside it. No entry writes more than the size the central
// directory declares for it (at most 16 GiB when none is declared), so the whole extraction stays
// within the package's declared uncompressed size. Never creates symbolic links and never writes
// through one that leads outside the destination. Logs nothing: callers report the result. A
// failure is a kArchive error saying which entry or step failed.
Status ExtractZipToDirectory(const std::filesystem::path& zip,
                             const std::filesystem::path& destination);

// What becomes of the archive's disk space while it is unpacked.
enum class ArchiveSpace {
  kKept,
  // The stretch each file entry was read from is handed back to the file system once its file is
  // written; the archive keeps its size but reads zeros there. For an archive its caller deletes
  // afterwards whatever the outcome: the new files then need room beside what is left of the
  // archive rather than beside all of it, and they reuse the memory its cached pages held.
  kReleasedAsUnpacked,
};

// As above, and each written file's SHA-256 is recorded in digests (when not null): taken on a
// second thread from the bytes as they are written, so a check afterwards need not read them back.
// Files that fail part way are not recorded.
Status ExtractZipToDirectory(const std::filesystem::path& zip,
                             const std::filesystem::path& destination, ExtractedDigests* digests,
                             ArchiveSpace space = ArchiveSpace::kKept);

// The number the update log and page report for an extraction: the HRESULT S_OK on success and
// E_FAIL (which prints as -2147467259) on any failure.
int32_t ExtractionHresult(const Status& extraction);

}  // namespace quellix

// Unpacks an engine package (a zip archive) into a folder, refusing any entry that would land
// outside it.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quellix {

// The two results, as the HRESULT values S_OK and E_FAIL (E_FAIL prints as -2147467259).
inline constexpr int32_t kExtractOk = 0;
inline constexpr int32_t kExtractFail = static_cast<int32_t>(0x80004005u);

// Extracts every entry of the archive below destination (created when missing), streaming each
// file straight to disk. Any failure - unreadable or malformed archive, an entry outside the
// destination, a CRC or size mismatch, an unsupported method, an unwritable target - fails the
// whole call; entries already written stay. No entry writes more than the size the central
// directory declares for it (at most 16 GiB when none is declared), so the whole extraction stays
// within the package's declared uncompressed size. Never creates symbolic links and never writes
// through one that leads outside the destination. Logs nothing: callers report the result.
int32_t ExtractZipToDirectory(const std::filesystem::path& zip,
                              const std::filesystem::path& destination);

}  // namespace quellix

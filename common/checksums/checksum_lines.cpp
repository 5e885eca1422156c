/*
 * Parses checksum-manifest lines and streams a manifest file through that parser. ReadChecksumFile
 * accepts only an existing regular file and reads it in 64 KiB blocks. It splits each block at LF
 * and passes each ParseChecksumLine result to on_line in file order. ParseChecksumLine splits the
 * digest from the path and applies the dialect's rules; NormaliseForComparison shapes paths for
 * the orphan list.
 */
#include "common/checksums/checksum_lines.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "common/path/name_text.h"

namespace quellix::checksums {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string NormaliseForComparison(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.rfind("./", 0) == 0) path.erase(0, 2);
  size_t lead = 0;
  while (lead < path.size() && (path[lead] == '*' || IsBlank(path[lead]))) ++lead;
  path.erase(0, lead);
  while (!path.empty() && IsBlank(path.back())) path.pop_back();
  return path;
}

// The ReadFailure value becomes the error's code, so a caller can tell a missing manifest from one
// it could not read.
Error ReadError(ReadFailure failure, std::string message) {
  return MakeError(ErrorCategory::kSystem, std::move(message), static_cast<int>(failure));
}

}  // namespace

ChecksumLine ParseChecksumLine(std::string_view line, Dialect dialect) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  ChecksumLine result;
  if (line.empty()) return result;

  const LineKind no_path =
      dialect == Dialect::kLauncherVerify ? LineKind::kMalformed : LineKind::kIgnored;
  // In "abc  *f" the separator is at 3 and the path starts at 6. A line with no blank, or with
  // only blanks and asterisks after the digest, has no path.
  const size_t separator = line.find_first_of(" \t");
  const size_t path_start = separator == std::string_view::npos
                                ? std::string_view::npos
                                : line.find_first_not_of(" \t*", separator);
  if (path_start == std::string_view::npos) {
    result.kind = no_path;
    return result;
  }

  std::string_view path = line.substr(path_start);
  if (dialect == Dialect::kUpdaterVerify) {
    while (!path.empty() && IsBlank(path.back())) path.remove_suffix(1);
  }
  result.digest.assign(line.substr(0, separator));
  result.path = path::NameBytesToUtf8(path);
  if (dialect == Dialect::kOrphanList) {
    result.path = NormaliseForComparison(std::move(result.path));
    // A path left empty by normalising returns a default line, which is ignored and has an empty
    // digest.
    if (result.path.empty()) return ChecksumLine{};
  }
  result.kind = LineKind::kEntry;
  return result;
}

Status ReadChecksumFile(const std::filesystem::path& manifest, Dialect dialect,
                        const std::function<void(const ChecksumLine&)>& on_line) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(manifest, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    return ReadError(ReadFailure::kMissing, "no manifest");
  }
  // A folder opens as a stream and would read as an empty manifest; a pipe would never end.
  if (ec || status.type() != std::filesystem::file_type::regular) {
    return ReadError(ReadFailure::kUnopenable, "manifest is not a regular file");
  }
  std::ifstream in(manifest, std::ios::binary);
  if (!in.is_open()) return ReadError(ReadFailure::kUnopenable, "manifest cannot be opened");

  // Large blocks, split here: one read call instead of a stream operation per line.
  std::string pending;
  char block[65536];
  do {
    in.read(block, sizeof block);
    // gcount covers the final short block; a read that reaches the end of the file stops the loop
    // through the stream's failbit.
    pending.append(block, static_cast<size_t>(in.gcount()));
    size_t start = 0;
    for (size_t end = pending.find('\n'); end != std::string::npos;
         end = pending.find('\n', start)) {
      on_line(ParseChecksumLine(std::string_view(pending).substr(start, end - start), dialect));
      start = end + 1;
    }
    // The unfinished tail stays in pending and is joined with the next block.
    pending.erase(0, start);
  } while (in);
  // Only a real read error sets badbit; reaching the end of the file does not.
  if (in.bad()) return ReadError(ReadFailure::kInterrupted, "manifest read failed");
  // The last line of a file that does not end in LF is still delivered.
  if (!pending.empty()) on_line(ParseChecksumLine(pending, dialect));
  return Status::Ok();
}

}  // namespace quellix::checksums

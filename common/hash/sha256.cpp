/*
 * Turns SHA-256 digests from the platform provider in Sha256Digest into lower-case hex for whole
 * files, for text hashed as UTF-16LE and for digests fed in pieces, and compares hex digests. Each
 * entry point creates or finishes a Sha256Digest, and a failure at any step comes back as an empty
 * string, not as an error.
 */
#include "common/hash/sha256.h"

#include <fstream>
#include <memory>
#include <system_error>

#include "common/hash/sha256_digest.h"
#include "common/text/utf.h"

namespace quellix {
namespace {

// 0x10000 bytes per sgetn call; a larger file takes several reads, each fed to the digest in turn.
constexpr size_t kReadBufferSize = 0x10000;

std::string ToHex(const Sha256Digest::Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    // High nibble first, so the byte 0xA5 becomes "a5".
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

}  // namespace

std::string ComputeFileSha256(const std::filesystem::path& path) {
  Sha256Digest digest;
  if (!digest.ok()) return {};

  // A folder opens as a stream on some platforms; it is no file to hash.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return {};

  std::ifstream file;
  // Unbuffered: large reads go straight from the file into our buffer.
  file.rdbuf()->pubsetbuf(nullptr, 0);
  file.open(path, std::ios::binary);
  if (!file.is_open()) return {};

  const auto buffer = std::make_unique<char[]>(kReadBufferSize);
  for (;;) {
    // sgetn returns zero at the end of the file, which ends the loop; a short positive count is
    // still hashed.
    const std::streamsize got = file.rdbuf()->sgetn(buffer.get(), kReadBufferSize);
    if (got <= 0) break;
    if (!digest.Update(buffer.get(), static_cast<size_t>(got))) return {};
  }
  Sha256Digest::Bytes bytes{};
  if (!digest.Finish(bytes)) return {};
  return ToHex(bytes);
}

std::string FinishSha256Hex(Sha256Digest& digest) {
  Sha256Digest::Bytes bytes{};
  if (!digest.Finish(bytes)) return {};
  return ToHex(bytes);
}

std::string ComputeStringSha256(std::string_view utf8) {
  Sha256Digest digest;
  const std::u16string units = Utf8ToUtf16(utf8);
  std::string le;
  le.reserve(units.size() * 2);
  for (const char16_t u : units) {
    // Low byte first: U+00E9 becomes the bytes E9 00.
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
  }
  Sha256Digest::Bytes bytes{};
  if (!digest.Update(le.data(), le.size()) || !digest.Finish(bytes)) return {};
  return ToHex(bytes);
}

bool DigestsEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only ASCII A-Z, which is enough for hex; any other byte must match exactly.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace quellix

/*
 * Implements the state file coding. Writing goes from UTF-8 to UTF-16 to the low byte of each
 * unit; reading goes from byte to sign-extended unit to UTF-8. The two steps are not inverses
 * above ASCII, so a non-ASCII value reads back as different text, and only ASCII round-trips
 * unchanged.
 */
#include "common/state/state_file.h"

#include <cerrno>
#include <fstream>

#include "common/text/utf.h"

namespace quellix::state {

std::string EncodeStateValue(std::string_view text) {
  std::string bytes;
  // For example, U+00E9 is the unit 0x00E9 and becomes byte 0xE9, while U+6587 becomes 0x87.
  for (const char16_t unit : Utf8ToUtf16(text)) bytes += static_cast<char>(unit & 0xFF);
  return bytes;
}

std::string DecodeStateValue(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  for (const char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    // Byte 0xE9 becomes U+FFE9, as if a signed char were widened to 16 bits.
    units += static_cast<char16_t>(byte < 0x80 ? byte : 0xFF00 + byte);
  }
  return Utf16ToUtf8(units);
}

std::string ReadStateValue(const std::filesystem::path& path, std::string_view default_value) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return std::string(default_value);
  std::string bytes;
  std::getline(file, bytes);
  // Only the first line is read. getline already drops the LF, so this strips a CR and any
  // trailing spaces.
  while (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n' || bytes.back() == ' ')) {
    bytes.pop_back();
  }
  if (bytes.empty()) return std::string(default_value);
  return DecodeStateValue(bytes);
}

Status WriteStateValue(const std::filesystem::path& path, std::string_view value) {
  const std::string bytes = EncodeStateValue(value);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return SystemError(errno, "cannot open " + PathToUtf8(path));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  // Checked after close because buffered bytes are flushed there, so a write error such as a full
  // device shows up only now.
  if (file.fail()) return SystemError(errno, "cannot write " + PathToUtf8(path));
  return Status::Ok();
}

}  // namespace quellix::state

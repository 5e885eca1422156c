#include "updater/updater_log.h"

#include <fstream>

#include "common/text/utf.h"

namespace quellix::updater {

void UpdaterLog::Write(std::string_view message) const {
  std::string line(message);
  line += "\r\n";
  // Append mode: every write lands at the end even when another process appends too.
  std::ofstream file(path_, std::ios::binary | std::ios::app);
  if (!file.is_open()) return;
  file.write(line.data(), static_cast<std::streamsize>(line.size()));
}

std::string TextFromSystemBytes(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::u16string widened;
  widened.reserve(bytes.size());
  for (const char c : bytes) widened += static_cast<char16_t>(static_cast<unsigned char>(c));
  return Utf16ToUtf8(widened);
}

}  // namespace quellix::updater

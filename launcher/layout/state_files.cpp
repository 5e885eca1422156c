#include "launcher/layout/state_files.h"

#include <cstdio>

#include "common/text/utf.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/diagnostic_log.h"

namespace quellix {

std::string ReadStateFile(const std::filesystem::path& path, std::string_view default_value) {
  std::FILE* file = std::fopen(PathToUtf8(path).c_str(), "rb");
  if (file == nullptr) return std::string(default_value);
  std::string bytes;
  for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) {
    bytes += static_cast<char>(c);
  }
  std::fclose(file);
  while (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n' || bytes.back() == ' ')) {
    bytes.pop_back();
  }
  if (bytes.empty()) return std::string(default_value);

  std::u16string units;
  units.reserve(bytes.size());
  for (const char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    units += static_cast<char16_t>(byte < 0x80 ? byte : 0xFF00 + byte);
  }
  return Utf16ToUtf8(units);
}

bool WriteStateFile(const std::filesystem::path& path, std::string_view value) {
  std::FILE* file = std::fopen(PathToUtf8(path).c_str(), "wb");
  if (file == nullptr) return false;
  std::string bytes;
  for (const char16_t unit : Utf8ToUtf16(value)) bytes += static_cast<char>(unit & 0xFF);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return true;
}

std::string ReadEngineVersion() {
  return ReadStateFile(GetEngineVersionFilePath(), kDefaultEngineVersion);
}
std::string ReadEngineVariant() {
  return ReadStateFile(GetEngineVariantFilePath(), kDefaultEngineVariant);
}
std::string ReadStagingVersion() { return ReadStateFile(GetStagingVersionFilePath(), ""); }

bool WriteVersionFile(const std::filesystem::path& folder, std::string_view version) {
  if (version.empty()) return true;
  const std::filesystem::path path = folder / kVersionFileName;
  if (!WriteStateFile(path, version)) return false;
  LogStrategy("Successfully wrote version " + std::string(version) + " to " + PathToUtf8(path));
  return true;
}

bool WriteVariantFile(const std::filesystem::path& folder, std::string_view variant) {
  if (variant.empty()) {
    LogStrategy("WriteVariantFile failed: variant parameter is empty.");
    return false;
  }
  const std::filesystem::path path = folder / kVariantFileName;
  if (!WriteStateFile(path, variant)) return false;
  LogStrategy("Successfully wrote variant " + std::string(variant) + " to " + PathToUtf8(path));
  return true;
}

}  // namespace quellix

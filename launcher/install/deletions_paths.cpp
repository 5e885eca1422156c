#include "launcher/install/deletions_paths.h"

#include <algorithm>
#include <system_error>

#include "common/text/utf.h"

namespace quellix {

std::string PackagePathText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::u16string units;
  units.reserve(bytes.size());
  for (const char b : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(b));
  return Utf16ToUtf8(units);
}

std::optional<std::filesystem::path> ResolveInsideDirectory(const std::filesystem::path& directory,
                                                            std::string_view relative) {
  std::string text(relative);
  std::replace(text.begin(), text.end(), '\\', '/');
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::filesystem::path rel = PathFromUtf8(text);
  if (rel.empty() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;

  const std::filesystem::path base = directory.lexically_normal();
  const std::filesystem::path full = (base / rel).lexically_normal();
  const std::filesystem::path inside = full.lexically_relative(base);
  if (inside.empty() || inside == "." || *inside.begin() == "..") return std::nullopt;

  // Every folder between the directory and the target must be a real folder, not a link.
  std::filesystem::path walk = base;
  auto last = std::prev(inside.end());
  for (auto it = inside.begin(); it != last; ++it) {
    walk /= *it;
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(walk, error))) {
      return std::nullopt;
    }
  }
  return full;
}

}  // namespace quellix

#include "launcher/install/zip_extract_paths.h"

#include <algorithm>
#include <system_error>

#include "common/text/utf.h"

namespace quellix::zip_paths {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool TextEquals(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  if (!ignore_case) return a == b;
  return std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// Length of the root at the start of a '/'-separated name, separators after it included.
size_t RootLength(std::string_view name) {
  size_t end = 0;
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') {
    end = 2;
  } else if (name.size() >= 2 && name[0] == '/' && name[1] == '/') {
    end = name.find('/', 2);
    if (end == std::string_view::npos) end = name.size();
  }
  while (end < name.size() && name[end] == '/') ++end;
  return end;
}

}  // namespace

std::string EntryNameToUtf8(std::string_view raw_name) {
  std::string text = Utf16ToUtf8(Utf8ToUtf16(raw_name));
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

bool StripEntryRoot(std::string_view name, std::string* relative) {
  const std::string_view rest = name.substr(RootLength(name));
  relative->assign(rest);
  return RootLength(rest) == 0;
}

std::filesystem::path ResolveTarget(const std::filesystem::path& full_path) {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::weakly_canonical(full_path, ec);
  if (ec || target.empty()) target = full_path.lexically_normal();
  return target.lexically_normal();
}

bool HasParentElement(const std::filesystem::path& path) {
  return std::any_of(path.begin(), path.end(),
                     [](const std::filesystem::path& element) { return element == ".."; });
}

namespace {
// Windows paths come back from the file-system library with backslashes; '/' is accepted too.
bool IsSeparator(char c) {
  return c == '/' || (std::filesystem::path::preferred_separator == '\\' && c == '\\');
}
}  // namespace

std::string RootText(const std::filesystem::path& canonical_root) {
  std::string text = PathToUtf8(canonical_root);
  while (text.size() > 1 && IsSeparator(text.back())) text.pop_back();
  return text;
}

bool IsInsideRoot(std::string_view target_text, std::string_view root_text, bool ignore_case) {
  if (root_text.empty()) return false;
  if (TextEquals(target_text, root_text, ignore_case)) return true;
  if (target_text.size() <= root_text.size()) return false;
  if (!TextEquals(target_text.substr(0, root_text.size()), root_text, ignore_case)) return false;
  // A root that ends in a separator ("/", "C:\\") is followed directly by the entry's path.
  return IsSeparator(root_text.back()) || IsSeparator(target_text[root_text.size()]);
}

}  // namespace quellix::zip_paths

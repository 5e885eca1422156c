/*
 * Turns raw zip entry names into '/'-separated UTF-8 text, strips one leading root, and decides
 * whether a resolved target lies under the destination. ResolveTarget and RootText produce the two
 * texts that IsInsideRoot compares. Where the platform separator is a backslash, both texts are
 * rewritten to '/' before path::IsInsideFolder sees them.
 */
#include "launcher/install/zip_extract_paths.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "common/path/name_text.h"
#include "common/path/relative_path.h"
#include "common/text/utf.h"

namespace quellix::zip_paths {

std::string EntryNameToUtf8(std::string_view raw_name) {
  std::string text = path::NameBytesToUtf8(raw_name);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

bool StripEntryRoot(std::string_view name, std::string* relative) {
  // The name is assigned to relative before the check, so a refused name still leaves its
  // remainder there: "/C:/x" yields "C:/x" and false, because a second root follows the first.
  const std::string_view rest = name.substr(path::RootLength(name));
  relative->assign(rest);
  return path::RootLength(rest) == 0 && path::ElementsAllowed(rest, path::kHostNamePolicy);
}

std::filesystem::path ResolveTarget(const std::filesystem::path& full_path) {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::weakly_canonical(full_path, ec);
  // If canonicalising fails or comes back empty, the input's own lexical form is used.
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
  // With '/' as the only separator, a backslash is an ordinary name character, so both texts go to
  // the comparison unchanged.
  if (std::filesystem::path::preferred_separator == '/') {
    return path::IsInsideFolder(target_text, root_text, ignore_case);
  }
  // The comparison knows '/' only; Windows paths arrive with backslashes, often mixed with '/'.
  std::string target(target_text);
  std::string root(root_text);
  std::replace(target.begin(), target.end(), '\\', '/');
  std::replace(root.begin(), root.end(), '\\', '/');
  return path::IsInsideFolder(target, root, ignore_case);
}

}  // namespace quellix::zip_paths

/*
 * Applies the lexical path rules: splitting a name into elements on either separator, measuring
 * its root, normalising a name below a folder, and testing containment by comparing text.
 * ForEachElement is the shared walker: ContainedRelativePath and ElementsAllowed each hand it a
 * visitor, and a visitor that returns false stops the walk early. IsAllowedElement and NamePolicy
 * come from name_policy.h, and nothing here touches the file system.
 */
#include "common/path/relative_path.h"

#include <algorithm>
#include <vector>

namespace quellix::path {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only A to Z are folded, so bytes outside ASCII, such as those of UTF-8 letters, still compare
// exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool TextEquals(std::string_view a, std::string_view b, bool ignore_case) {
  // Lengths are compared first, so std::equal below never reads past the end of b.
  if (a.size() != b.size()) return false;
  if (!ignore_case) return a == b;
  return std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// Calls visit(element) for each element between separators, empty ones skipped; stops early
// when visit returns false, and returns whether it ran to the end.
template <typename Visit>
bool ForEachElement(std::string_view name, Visit visit) {
  size_t start = 0;
  // The loop runs up to i == size so that the last element, which has no separator after it, is
  // visited too. For example, "a//b" yields "a", then an empty element that is skipped, then "b".
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    const std::string_view element = name.substr(start, i - start);
    start = i + 1;
    if (!element.empty() && !visit(element)) return false;
  }
  return true;
}

}  // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t RootLength(std::string_view name) {
  size_t end = 0;
  // A drive-relative name such as "C:x" also gets a root length of 2, so it counts as rooted.
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') {
    end = 2;
  } else if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
    end = 2;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
  }
  while (end < name.size() && IsSeparator(name[end])) ++end;
  return end;
}

Result<std::string> ContainedRelativePath(std::string_view name, NamePolicy policy) {
  // Any root is refused, even a single leading "/" (root length 1).
  if (RootLength(name) != 0) {
    return MakeError(ErrorCategory::kInvalidInput, "path has a root");
  }
  std::vector<std::string_view> elements;
  std::string_view refused;
  bool climbs = false;
  // The walk's own result is not used: climbs and refused record which reason stopped it, and
  // climbing is reported first.
  ForEachElement(name, [&](std::string_view element) {
    if (element == ".") return true;
    if (element == "..") {
      // "a/.." gives "" (the folder itself), while "a/../.." reaches a ".." with nothing left to
      // cancel.
      if (elements.empty()) {
        climbs = true;
        return false;
      }
      elements.pop_back();
      return true;
    }
    if (!IsAllowedElement(element, policy)) {
      refused = element;
      return false;
    }
    elements.push_back(element);
    return true;
  });
  if (climbs) return MakeError(ErrorCategory::kInvalidInput, "path climbs above its folder");
  // An empty refused element means nothing was refused, because ForEachElement never passes an
  // empty element.
  if (!refused.empty()) {
    return MakeError(ErrorCategory::kInvalidInput,
                     "path element not allowed: " + std::string(refused));
  }
  std::string joined;
  for (const std::string_view element : elements) {
    if (!joined.empty()) joined += '/';
    joined += element;
  }
  return joined;
}

bool ElementsAllowed(std::string_view name, NamePolicy policy) {
  return ForEachElement(name, [&](std::string_view element) {
    return element == "." || element == ".." || IsAllowedElement(element, policy);
  });
}

bool IsInsideFolder(std::string_view target_text, std::string_view folder_text, bool ignore_case) {
  // An empty folder text contains nothing, not even an empty target.
  if (folder_text.empty()) return false;
  if (TextEquals(target_text, folder_text, ignore_case)) return true;
  std::string folder_with_separator(folder_text);
  // "/x/engine_staging" becomes "/x/engine_staging/", so "/x/engine_staging2/a" differs at '2'. A
  // folder that already ends in '/', such as "/", is kept as is and contains every target that
  // starts with it.
  if (folder_with_separator.back() != '/') folder_with_separator.push_back('/');
  // A shorter target cannot begin with the folder, and this check also keeps substr within bounds.
  if (target_text.size() < folder_with_separator.size()) return false;
  return TextEquals(target_text.substr(0, folder_with_separator.size()), folder_with_separator,
                    ignore_case);
}

}  // namespace quellix::path

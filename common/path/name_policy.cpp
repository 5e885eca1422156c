#include "common/path/name_policy.h"

#include <array>

namespace quellix::path {
namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HasForbiddenCharacter(std::string_view element) {
  for (const char c : element) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
    switch (c) {
      case ':':
      case '<':
      case '>':
      case '"':
      case '|':
      case '?':
      case '*':
        return true;
      default:
        break;
    }
  }
  return false;
}

bool IsDeviceName(std::string_view element) {
  // The device is found by the name before the first dot, trailing spaces ignored: "NUL .txt"
  // opens NUL as surely as "NUL" does.
  std::string_view stem = element.substr(0, element.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (EqualsIgnoringAsciiCase(stem, device)) return true;
  }
  for (const std::string_view prefix : {"COM", "LPT"}) {
    if (stem.size() < 4 || !EqualsIgnoringAsciiCase(stem.substr(0, 3), prefix)) continue;
    const std::string_view number = stem.substr(3);
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
    // Superscript one, two and three (UTF-8) count as digits to the device table.
    constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    for (const std::string_view superscript : kSuperscripts) {
      if (number == superscript) return true;
    }
  }
  return false;
}

bool IsShortAlias(std::string_view element) {
  // NAME~N with an optional extension: a tilde, then digits up to the end or the one dot.
  const size_t tilde = element.rfind('~');
  if (tilde == std::string_view::npos || tilde == 0) return false;
  size_t end = tilde + 1;
  while (end < element.size() && IsDigit(element[end])) ++end;
  if (end == tilde + 1) return false;
  if (end == element.size()) return true;
  return element[end] == '.' && element.find('.', end + 1) == std::string_view::npos &&
         element.find('.') == end;
}

}  // namespace

bool IsAllowedWindowsElement(std::string_view element) {
  if (element.empty()) return false;
  if (HasForbiddenCharacter(element)) return false;
  if (element.back() == '.' || element.back() == ' ') return false;
  if (IsDeviceName(element)) return false;
  if (IsShortAlias(element)) return false;
  return true;
}

bool IsAllowedElement(std::string_view element, NamePolicy policy) {
  return policy == NamePolicy::kPortable || IsAllowedWindowsElement(element);
}

}  // namespace quellix::path

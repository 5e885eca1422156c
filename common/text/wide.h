// UTF-8 text to and from the UTF-16 strings of the Windows Wide APIs. Header-only so that the
// Windows backends of every module share it without a link dependency of their own.
#pragma once

#include <string>
#include <string_view>

#include "common/text/utf.h"

namespace quellix {

inline std::wstring WideFromUtf8(std::string_view utf8) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Wide APIs take UTF-16 code units");
  const std::u16string utf16 = Utf8ToUtf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

inline std::string Utf8FromWide(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace quellix

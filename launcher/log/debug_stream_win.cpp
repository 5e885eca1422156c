/*
 * Converts the text with WideFromUtf8 and passes it to OutputDebugStringW.
 */
#include <windows.h>

#include <string_view>

#include "common/text/wide.h"

namespace quellix {

void WritePlatformDebugStream(std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  OutputDebugStringW(wide.c_str());
}

}  // namespace quellix

/*
 * Passes valid UTF-8 through unchanged; otherwise it round-trips through UTF-16, which replaces
 * the bad bytes.
 */
#include "common/path/name_text.h"

#include "common/text/utf.h"

namespace quellix::path {

std::string NameBytesToUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

}  // namespace quellix::path

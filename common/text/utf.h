// Conversions between the core's UTF-8 text and the UTF-16 forms some formats are defined in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quellix {

// UTF-8 to UTF-16 code units. Malformed sequences become U+FFFD, one per bad byte.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 code units to UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// The one way the core turns UTF-8 text into a path (a narrow path on Windows would be read in
// the ANSI code page).
std::filesystem::path PathFromUtf8(std::string_view utf8);

// A path as UTF-8 text, with the platform's own separators.
std::string PathToUtf8(const std::filesystem::path& path);

// Escapes text for a JSON string literal (without the surrounding quotes): quote, backslash and
// control characters.
std::string JsonEscape(std::string_view text);

}  // namespace quellix

// Field extraction for page commands. The page sends compact JSON (no white space); the host finds
// commands and fields by plain text search, without a JSON parser, exactly as the page's side of
// the bridge expects. Every search runs over the whole text and takes the first occurrence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quellix {

// True when the fragment occurs anywhere in the text (case-sensitive).
bool ContainsFragment(std::string_view text, std::string_view fragment);

// The text after "\"key\":\"" up to the next double quote; empty when the fragment is missing or
// no closing quote follows. Escapes are not decoded (an escaped quote ends the value early).
std::string ExtractJsonString(std::string_view text, std::string_view key);

// Replaces each backslash + slash by a plain slash (the page's JSON may escape slashes in URLs).
std::string CleanDownloadUrl(std::string value);

// The run of decimal digits right after "\"key\":"; 0 when the fragment is missing or no digit
// follows (a quoted number or a space gives 0). Values beyond 64 bits give the largest 64-bit
// value.
uint64_t ExtractJsonUnsigned(std::string_view text, std::string_view key);

// True exactly when "\"isDelta\":true" occurs.
bool ExtractIsDelta(std::string_view text);

}  // namespace quellix

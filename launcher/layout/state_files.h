// The small state files: one value per file, one byte per UTF-16 code unit, no line end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quellix {

inline constexpr char kDefaultEngineVersion[] = "0.0.0";
inline constexpr char kDefaultEngineVariant[] = "unknown";

// Reads the first line, drops trailing CR, LF and space bytes, and widens each byte (bytes of 0x80
// and above become U+FF00 + byte). Missing, unreadable or empty after trimming: the default.
std::string ReadStateFile(const std::filesystem::path& path, std::string_view default_value);

// Replaces the file's content with the low byte of each UTF-16 code unit of value. False only when
// the file cannot be opened.
bool WriteStateFile(const std::filesystem::path& path, std::string_view value);

std::string ReadEngineVersion();   // default "0.0.0"
std::string ReadEngineVariant();   // default "unknown"
std::string ReadStagingVersion();  // default ""

// folder/version.txt. An empty version writes nothing and succeeds.
bool WriteVersionFile(const std::filesystem::path& folder, std::string_view version);
// folder/variant.txt. An empty variant fails with a log line.
bool WriteVariantFile(const std::filesystem::path& folder, std::string_view variant);

}  // namespace quellix

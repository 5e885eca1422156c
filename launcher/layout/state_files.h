// The launcher's small state files: one value per file in the encoding common/state keeps for
// both programs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quellix {

inline constexpr char kDefaultEngineVersion[] = "0.0.0";
inline constexpr char kDefaultEngineVariant[] = "unknown";

// state::ReadStateValue: the trimmed first line, decoded; the default when there is none.
std::string ReadStateFile(const std::filesystem::path& path, std::string_view default_value);

// state::WriteStateValue: replaces the file's content with the encoded value. False when the
// file cannot be opened or not every byte reached it.
bool WriteStateFile(const std::filesystem::path& path, std::string_view value);

std::string ReadEngineVersion();   // default "0.0.0"
std::string ReadEngineVariant();   // default "unknown"
std::string ReadStagingVersion();  // default ""

// folder/version.txt. An empty version writes nothing and succeeds.
bool WriteVersionFile(const std::filesystem::path& folder, std::string_view version);
// folder/variant.txt. An empty variant fails with a log line.
bool WriteVariantFile(const std::filesystem::path& folder, std::string_view variant);

}  // namespace quellix

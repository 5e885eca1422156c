// The small state files the launcher and the updater share: one value per file, one byte per
// UTF-16 code unit, no line end. Both programs read and write them through here so the bytes
// stay the same whichever wrote them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result/result.h"

namespace quellix::state {

// Beside the launcher: written by the updater after it replaced the launcher's files, and by the
// launcher when it finishes such a replacement itself.
inline constexpr char kLauncherVersionFileName[] = "launcher_version.txt";

// The low byte of each UTF-16 code unit of the text: ASCII is kept, anything else is cut down.
std::string EncodeStateValue(std::string_view text);

// Each byte widened to one UTF-16 code unit by sign extension (bytes of 0x80 and above become
// U+FF00 + byte), as text.
std::string DecodeStateValue(std::string_view bytes);

// Reads the first line, drops trailing CR, LF and space bytes, and decodes the rest. Missing,
// unreadable or empty after trimming: the default.
std::string ReadStateValue(const std::filesystem::path& path, std::string_view default_value);

// Replaces the file's content with the encoded value. Fails when the file cannot be opened or
// not every byte reached it (a full disk shows up only when the file is closed).
Status WriteStateValue(const std::filesystem::path& path, std::string_view value);

}  // namespace quellix::state

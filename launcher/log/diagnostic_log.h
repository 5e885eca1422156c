// "downloader.log": one file in the current directory, UTF-8 with a byte-order mark, CRLF line
// ends on every platform, one open-append-close per line so the file is whole after every line.
#pragma once

#include <cstdint>
#include <string_view>

namespace quellix {

inline constexpr char kDiagnosticLogName[] = "downloader.log";
inline constexpr uint64_t kDiagnosticLogLimit = 5242880;  // 5 MB
inline constexpr char kLogTruncatedBanner[] = "=== Log truncated (exceeded 5MB limit) ===";

// The window procedure's lines; they carry their own "[WndProc] " prefix. The only channel that
// cuts the file back when it has grown past the limit.
void LogHost(std::string_view message);
// "[UpdatePaths] " lines, copied to the debugger stream.
void LogUpdatePaths(std::string_view message);
void LogStrategy(std::string_view message);
void LogDownloader(std::string_view message);
void LogUpdateManager(std::string_view message);

}  // namespace quellix

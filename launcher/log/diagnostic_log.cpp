#include "launcher/log/diagnostic_log.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/log/debug_stream.h"

namespace quellix {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Line ends are CRLF everywhere, including those inside a message, as a text-mode write on
// Windows produces them.
std::string WithCrlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Opens the log with the given mode, writes the byte-order mark if the file is empty, then the
// line. A file that cannot be opened loses the line silently.
void WriteLine(const char* mode, std::string_view prefix, std::string_view message) {
  std::FILE* file = std::fopen(kDiagnosticLogName, mode);
  if (file == nullptr) return;
  std::fseek(file, 0, SEEK_END);
  std::string line;
  if (std::ftell(file) == 0) line += kByteOrderMark;
  line += WithCrlf(std::string(prefix) + std::string(message) + "\n");
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

void Append(std::string_view prefix, std::string_view message) { WriteLine("ab", prefix, message); }

}  // namespace

void LogHost(std::string_view message) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(kDiagnosticLogName, ec);
  if (!ec && size > kDiagnosticLogLimit) {
    // Keeps nothing of the old content; if the file cannot be emptied, go on appending.
    WriteLine("wb", "", kLogTruncatedBanner);
  }
  Append("", message);
}

void LogUpdatePaths(std::string_view message) {
  Append("[UpdatePaths] ", message);
  WriteDebugStream("[UpdatePaths] " + std::string(message) + "\n");
}

void LogStrategy(std::string_view message) { Append("[Strategy] ", message); }
void LogDownloader(std::string_view message) { Append("[Downloader] ", message); }
void LogUpdateManager(std::string_view message) { Append("[UpdateManager] ", message); }

}  // namespace quellix

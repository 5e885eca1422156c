/*
 * Builds the text the demo engine shows: a title from the first line of an info file in the engine
 * folder, and summary lines about how the engine was started. Missing data is replaced rather than
 * reported. A bad info file gives a fallback title, a missing folder gets "(not found)", and a
 * time that cannot be converted becomes "?".
 */
#include "tools/demo-engine/engine_summary.h"

#include <ctime>
#include <fstream>
#include <system_error>

#include "common/text/utf.h"

namespace quellix::demo_engine {
namespace {

std::string UtcText(std::uint64_t unix_ms) {
  // Integer division drops the milliseconds; for example, 1999 ms becomes 1 s.
  const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
  std::tm parts{};
  if (gmtime_r(&seconds, &parts) == nullptr) return "?";
  char text[32];
  // The longest usual output, such as "2026-01-15 12:00:00 UTC", is 23 characters plus the
  // terminator, which fits in 32.
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

}  // namespace

std::string ReadEngineTitle(const std::filesystem::path& engine_dir) {
  std::ifstream in(engine_dir / PathFromUtf8(kEngineInfoFile), std::ios::binary);
  std::string line;
  if (in && std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // A first line that is empty after trimming, or not valid UTF-8, falls through to the fallback
    // title.
    if (!line.empty() && IsValidUtf8(line)) return line;
  }
  return "Quellix demo engine (unknown build)";
}

std::vector<std::string> SummaryLines(const std::string& title, const EngineStart& start) {
  std::error_code error;
  // The error_code overload makes a failing check count as "not found" instead of throwing.
  const bool dir_exists = std::filesystem::is_directory(start.launcher_dir, error);
  return {
      title,
      "Preset: " + (start.preset.empty() ? std::string("none (2D)") : start.preset),
      "Launcher folder: " + PathToUtf8(start.launcher_dir) + (dir_exists ? "" : " (not found)"),
      "Launch token issued: " + UtcText(start.token_issued_at_ms),
  };
}

}  // namespace quellix::demo_engine

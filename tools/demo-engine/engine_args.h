// The demo engine's command line, checked the way a real engine would before it starts:
//   Quellix.exe --launcher-token=TOKEN [--preset=PRESET] --launcher-dir=FOLDER
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quellix::demo_engine {

// A token older than this, or this far in the future, is refused: it was not made for this start.
inline constexpr std::uint64_t kMaxTokenSkewMs = 5 * 60 * 1000;

struct EngineStart {
  bool ok = false;
  std::string error;  // why the engine refuses to run, when not ok
  std::uint64_t token_issued_at_ms = 0;
  std::string preset;                  // empty when none was given
  std::filesystem::path launcher_dir;  // as given
  bool show_window = true;             // false with --no-window (tests and scripts)
};

// The presets an engine accepts, in the launcher's order.
const std::vector<std::string>& KnownPresets();

// arguments: argv without the program name. now_ms: the current time in Unix milliseconds.
EngineStart ParseEngineArguments(const std::vector<std::string>& arguments, std::uint64_t now_ms);

}  // namespace quellix::demo_engine

// The demo engine, shipped in engine packages as "Quellix.exe": refuses to run without a valid
// launcher token, then shows its build, preset and launcher folder until its window is closed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/engine/launch_token.h"
#include "launcher/layout/program_path.h"
#include "tools/demo-engine/engine_args.h"
#include "tools/demo-engine/engine_summary.h"
#include "tools/demo-engine/engine_window.h"

namespace {

constexpr int kExitRefused = 2;
constexpr int kExitNoWindow = 1;

// For unattended demos: close the window by itself after this many milliseconds.
int AutoCloseMilliseconds() {
  const char* text = std::getenv("QUELLIX_DEMO_ENGINE_AUTO_CLOSE_MS");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return (end != text && *end == '\0' && value > 0 && value < 86400000) ? static_cast<int>(value)
                                                                        : 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quellix::demo_engine;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const EngineStart start = ParseEngineArguments(arguments, quellix::SystemUnixMilliseconds());
  if (!start.ok) {
    std::fprintf(stderr, "Quellix: refusing to start: %s\n", start.error.c_str());
    return kExitRefused;
  }
  const std::string title = ReadEngineTitle(quellix::GetRunningProgramPath().parent_path());
  const std::vector<std::string> lines = SummaryLines(title, start);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (!start.show_window) return 0;
  if (const quellix::Status shown = RunEngineWindow(title, lines, AutoCloseMilliseconds());
      !shown.ok()) {
    std::fprintf(stderr, "Quellix: %s\n", shown.message().c_str());
    return kExitNoWindow;
  }
  return 0;
}

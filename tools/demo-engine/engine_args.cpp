/*
 * Turns the demo engine's command-line words into an EngineStart and refuses any start the
 * launcher would not have made. Each word must match one of three "--name=value" prefixes or be
 * "--no-window". Any other word stops parsing at once. The checks then run in a fixed order: the
 * token is present, CheckLaunchToken accepts it, and it was issued within kMaxTokenSkewMs of
 * now_ms on either side; then the preset is in KnownPresets; then a launcher folder was given. The
 * first failed check sets the error text, and a refused start keeps ok false.
 */
#include "tools/demo-engine/engine_args.h"

#include <algorithm>
#include <string_view>

#include "common/text/utf.h"
#include "launcher/engine/launch_token.h"

namespace quellix::demo_engine {
namespace {

constexpr std::string_view kTokenFlag = "--launcher-token=";
constexpr std::string_view kPresetFlag = "--preset=";
constexpr std::string_view kDirFlag = "--launcher-dir=";

// Matches on the prefix alone, so "--preset=" yields an empty value rather than failing. When the
// prefix differs, value is left untouched.
bool TakeValue(const std::string& argument, std::string_view flag, std::string& value) {
  if (argument.compare(0, flag.size(), flag) != 0) return false;
  value = argument.substr(flag.size());
  return true;
}

// A Windows command line quotes the folder; a caller that passed the quotes through literally
// still names the same folder.
std::string WithoutQuotes(std::string text) {
  // Strips one pair only, and only when both ends are quotes. Example: "\"/opt/Q L\"" becomes
  // /opt/Q L, while a lone '"' of size 1 is returned as it is.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// Only error is filled in; ok keeps its default of false and every other field keeps its default.
EngineStart Refuse(std::string error) {
  EngineStart start;
  start.error = std::move(error);
  return start;
}

}  // namespace

// A function-local static, built on the first call; the returned reference stays valid for the
// rest of the program.
const std::vector<std::string>& KnownPresets() {
  static const std::vector<std::string> presets = {"glass3d", "shutter3d", "depthonly", "sbs_lite",
                                                   "anaglyph"};
  return presets;
}

EngineStart ParseEngineArguments(const std::vector<std::string>& arguments, std::uint64_t now_ms) {
  std::string token;
  std::string preset;
  std::string launcher_dir;
  bool have_token = false;
  bool have_dir = false;
  bool show_window = true;
  // A repeated flag overwrites the earlier one. For example, two --preset words keep the second.
  for (const std::string& argument : arguments) {
    std::string value;
    if (TakeValue(argument, kTokenFlag, value)) {
      token = value;
      have_token = true;
    } else if (TakeValue(argument, kPresetFlag, value)) {
      preset = value;
    } else if (TakeValue(argument, kDirFlag, value)) {
      launcher_dir = WithoutQuotes(value);
      have_dir = true;
    } else if (argument == "--no-window") {
      show_window = false;
    } else {
      // Refusal happens inside the loop, before the token is looked at, so "--fullscreen" is
      // reported even when the token is valid.
      return Refuse("unknown argument: " + argument);
    }
  }
  // "--launcher-token=" with nothing after it sets have_token but leaves token empty, so it gets
  // the same message as a missing flag.
  if (!have_token || token.empty()) return Refuse("no launcher token: start me from the launcher");
  const LaunchTokenCheck check = CheckLaunchToken(token);
  if (!check.valid) return Refuse("invalid launcher token (" + check.error + ")");
  const std::uint64_t issued = check.issued_at_ms;
  // Inclusive edge: with a skew of 300000 ms, a token issued at now - 300000 gives issued + skew
  // == now, which is not < now, so it is accepted. One millisecond older is refused.
  if (issued + kMaxTokenSkewMs < now_ms) return Refuse("launcher token has expired");
  // The mirror of the expiry check: issued == now + 300000 is still accepted.
  if (issued > now_ms + kMaxTokenSkewMs) return Refuse("launcher token is from the future");
  // An empty preset means none was given and is allowed. Only a non-empty name must appear in
  // KnownPresets.
  if (!preset.empty() &&
      std::find(KnownPresets().begin(), KnownPresets().end(), preset) == KnownPresets().end()) {
    return Refuse("unknown preset: " + preset);
  }
  // Checked after the quotes are stripped, so "--launcher-dir=\"\"" becomes empty here and is
  // refused.
  if (!have_dir || launcher_dir.empty()) return Refuse("no launcher folder given");

  EngineStart start;
  start.ok = true;
  start.token_issued_at_ms = issued;
  start.preset = preset;
  // The folder text is kept as given, apart from quote stripping, and turned into a path by
  // PathFromUtf8. Whether it exists is not checked here.
  start.launcher_dir = PathFromUtf8(launcher_dir);
  start.show_window = show_window;
  return start;
}

}  // namespace quellix::demo_engine

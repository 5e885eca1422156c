/*
 * Runs ParseEngineArguments against a fixed clock kNow, using tokens built by MakeLaunchToken. One
 * table holds command lines that must be accepted, with the fields they must produce. Another
 * holds refusals with their exact error texts. A last test pins the token age limits to exactly
 * kMaxTokenSkewMs on both sides.
 */
#include "tools/demo-engine/engine_args.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/engine/launch_token.h"

namespace quellix::demo_engine {
namespace {

// A fixed "now" in Unix milliseconds, so every token age in these tests is exact; the value itself
// is only a reference point.
constexpr std::uint64_t kNow = 1765000000000ull;

TEST(ParseEngineArgumentsTest, AcceptsWhatTheLauncherPasses) {
  // Issued 1500 ms before kNow, well inside the skew, so every accepted case must report exactly
  // kNow - 1500.
  const std::string token = MakeLaunchToken(kNow - 1500);
  struct Case {
    std::vector<std::string> arguments;
    std::string preset;
    std::string launcher_dir;
    bool show_window;
  };
  // Word order is free: the last case puts the folder first. The third case passes literal quotes
  // around a folder with a space, and they must come back stripped.
  const Case cases[] = {
      {{"--launcher-token=" + token, "--launcher-dir=/opt/Quellix"}, "", "/opt/Quellix", true},
      {{"--launcher-token=" + token, "--preset=glass3d", "--launcher-dir=/opt/Quellix"},
       "glass3d",
       "/opt/Quellix",
       true},
      {{"--launcher-token=" + token, "--preset=sbs_lite", "--launcher-dir=\"/opt/Q L\""},
       "sbs_lite",
       "/opt/Q L",
       true},
      {{"--launcher-dir=/x", "--launcher-token=" + token, "--no-window"}, "", "/x", false},
  };
  for (const Case& c : cases) {
    const EngineStart start = ParseEngineArguments(c.arguments, kNow);
    // ASSERT stops at the first refused case and prints its error, since the field checks below
    // would be meaningless on a refusal.
    ASSERT_TRUE(start.ok) << start.error;
    EXPECT_EQ(start.token_issued_at_ms, kNow - 1500);
    EXPECT_EQ(start.preset, c.preset);
    EXPECT_EQ(start.launcher_dir.string(), c.launcher_dir);
    EXPECT_EQ(start.show_window, c.show_window);
  }
}

TEST(ParseEngineArgumentsTest, EveryKnownPresetIsAccepted) {
  // The same names in the same order as KnownPresets. The size check at the end catches a preset
  // added there but not here.
  for (const char* preset : {"glass3d", "shutter3d", "depthonly", "sbs_lite", "anaglyph"}) {
    const EngineStart start =
        ParseEngineArguments({"--launcher-token=" + MakeLaunchToken(kNow),
                              "--preset=" + std::string(preset), "--launcher-dir=/b"},
                             kNow);
    EXPECT_TRUE(start.ok) << preset << ": " << start.error;
    EXPECT_EQ(start.preset, preset);
  }
  EXPECT_EQ(KnownPresets().size(), 5u);
}

TEST(ParseEngineArgumentsTest, RefusesToRunWithoutAValidFreshToken) {
  const std::string dir = "--launcher-dir=/b";
  std::string forged = MakeLaunchToken(kNow);
  // Whatever the last character is, it becomes a different one, so the token differs from a
  // genuine one in one place and must fail the hash comparison.
  forged.back() = forged.back() == '0' ? '1' : '0';
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Each case reaches a different check in ParseEngineArguments, in the order that function runs
  // them. The errors are compared as whole strings, so any change to a message shows up here. The
  // expiry and future cases sit one millisecond past each limit.
  const Case cases[] = {
      {{dir}, "no launcher token: start me from the launcher"},
      {{"--launcher-token=", dir}, "no launcher token: start me from the launcher"},
      {{"--launcher-token=" + forged, dir}, "invalid launcher token (hash does not match)"},
      {{"--launcher-token=hello", dir}, "invalid launcher token (missing QXTOKEN_ prefix)"},
      {{"--launcher-token=" + MakeLaunchToken(kNow, "other salt"), dir},
       "invalid launcher token (hash does not match)"},
      {{"--launcher-token=" + MakeLaunchToken(kNow - kMaxTokenSkewMs - 1), dir},
       "launcher token has expired"},
      {{"--launcher-token=" + MakeLaunchToken(kNow + kMaxTokenSkewMs + 1), dir},
       "launcher token is from the future"},
      {{"--launcher-token=" + MakeLaunchToken(kNow), "--preset=stereo9000", dir},
       "unknown preset: stereo9000"},
      {{"--launcher-token=" + MakeLaunchToken(kNow)}, "no launcher folder given"},
      {{"--launcher-token=" + MakeLaunchToken(kNow), "--launcher-dir="},
       "no launcher folder given"},
      {{"--launcher-token=" + MakeLaunchToken(kNow), dir, "--fullscreen"},
       "unknown argument: --fullscreen"},
  };
  for (const Case& c : cases) {
    const EngineStart start = ParseEngineArguments(c.arguments, kNow);
    EXPECT_FALSE(start.ok) << c.error;
    EXPECT_EQ(start.error, c.error);
  }
}

TEST(ParseEngineArgumentsTest, TokenAgeLimitsAreInclusive) {
  // Tokens issued exactly kMaxTokenSkewMs before and after kNow must both pass. Together with the
  // one-millisecond-beyond refusals above, this fixes both edges.
  for (std::uint64_t issued : {kNow - kMaxTokenSkewMs, kNow + kMaxTokenSkewMs}) {
    const EngineStart start = ParseEngineArguments(
        {"--launcher-token=" + MakeLaunchToken(issued), "--launcher-dir=/b"}, kNow);
    EXPECT_TRUE(start.ok) << issued << ": " << start.error;
  }
}

}  // namespace
}  // namespace quellix::demo_engine

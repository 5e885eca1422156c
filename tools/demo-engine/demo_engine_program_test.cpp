// Runs the built demo engine as a real process, without its window.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "launcher/engine/launch_token.h"
#include "tests/support/temp_dir.h"

namespace quellix::demo_engine {
namespace {

// exit_code stays -1 when popen fails or when the program did not end through a normal exit, so a
// crash never passes as a 0 or 2 expectation.
struct RunResult {
  int exit_code = -1;
  std::string output;  // standard output and error together
};

// Single-quotes text for the shell, so spaces and other shell characters reach the program
// unchanged; each ' becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

RunResult RunProgram(const std::filesystem::path& program, const std::string& arguments) {
  RunResult result;
  // 2>&1 merges standard error into the pipe, so refusal messages printed to stderr show up in
  // output.
  const std::string command = Quoted(program.string()) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, n);
  // pclose waits for the program and returns its wait status, which the W macros below decode.
  const int status = pclose(pipe);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// A copy of the engine program in an engine folder of a temporary install, with its info file.
class DemoEngineProgramTest : public ::testing::Test {
 protected:
  // The copy sits in the temporary engine folder because main reads its title relative to its own
  // program's folder, so the info file written under engine/data is the one it finds.
  void SetUp() override {
    std::filesystem::create_directories(temp_ / "engine" / "data");
    program_ = temp_ / "engine" / "Quellix.exe";
    std::filesystem::copy_file(QUELLIX_DEMO_ENGINE_PROGRAM, program_);
  }
  quellix::testing::TempDir temp_;
  std::filesystem::path program_;
};

TEST_F(DemoEngineProgramTest, StartsWithAValidTokenAndReportsWhatItWasGiven) {
  // The CRLF first line checks that only the first line becomes the title, with the \r dropped.
  quellix::testing::WriteFile(temp_ / "engine" / "data" / "engine_info.txt",
                              "Quellix demo engine 1.1.0\r\nsecond line\n");
  const std::string token = GenerateLaunchToken();
  const RunResult run =
      RunProgram(program_, "--launcher-token=" + token + " --preset=anaglyph --launcher-dir=" +
                               Quoted(temp_.path().string()) + " --no-window");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Quellix demo engine 1.1.0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Preset: anaglyph\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Launcher folder: " + temp_.path().string() + "\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Launch token issued: "), std::string::npos) << run.output;
}

TEST_F(DemoEngineProgramTest, WithoutInfoFileOrPresetSaysSo) {
  // No info file is written here, and the launcher folder does not exist, so every line takes its
  // fallback text.
  const RunResult run = RunProgram(program_, "--launcher-token=" + GenerateLaunchToken() +
                                                 " --launcher-dir=/no/such/folder --no-window");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Quellix demo engine (unknown build)\n"), std::string::npos);
  EXPECT_NE(run.output.find("Preset: none (2D)\n"), std::string::npos);
  EXPECT_NE(run.output.find("Launcher folder: /no/such/folder (not found)\n"), std::string::npos);
}

TEST_F(DemoEngineProgramTest, RefusesToRunWithoutAValidToken) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  // Each case must end with exit code 2 (kExitRefused in main); the second token is only shaped
  // like a token, so its hash part fails the check.
  const Case cases[] = {
      {"--launcher-dir=/b --no-window", "no launcher token"},
      {"--launcher-token=QXTOKEN_1765000000000_00000000 --launcher-dir=/b --no-window",
       "invalid launcher token (hash does not match)"},
      {"--launcher-token=" + MakeLaunchToken(1000) + " --launcher-dir=/b --no-window",
       "launcher token has expired"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunProgram(program_, c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments;
    EXPECT_NE(run.output.find("Quellix: refusing to start: " + c.message), std::string::npos)
        << run.output;
  }
}

}  // namespace
}  // namespace quellix::demo_engine

#include "launcher/webview/web_process_tuning.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "common/process/process.h"

namespace quellix {
namespace {

using namespace std::chrono_literals;

// Exit code of `script` run by a shell started the way the launcher starts programs.
int RunStartedShell(const std::string& script) {
  SpawnRequest request;
  request.program = "/bin/sh";
  request.arguments = {"-c", script};
  const auto spawned = SpawnProcess(request);
  if (!spawned) return 100;
  const WaitResult waited = WaitForProcess(*spawned, 30s);
  return waited.outcome == WaitOutcome::kExited ? waited.exit_code : 101;
}

// Each case runs in a child process of its own: the tuning changes the whole process once.
TEST(WebProcessTuning, TheLauncherGetsTheTuningAndProgramsItStartsDoNot) {
  EXPECT_EXIT(
      {
        for (const EnvironmentSetting& setting : WebProcessTuning()) {
          unsetenv(std::string(setting.name).c_str());
        }
        TuneEnvironmentForWebProcesses();
        int code = TuningAddedToEnvironment().size() == WebProcessTuning().size() ? 0 : 30;
        for (const EnvironmentSetting& setting : WebProcessTuning()) {
          const std::string name(setting.name);
          const char* value = getenv(name.c_str());
          if (value == nullptr || std::string(value) != setting.value) code = 10;
          if (RunStartedShell("[ -z \"${" + name + "+set}\" ]") != 0) code = 20;
        }
        exit(code);
      },
      testing::ExitedWithCode(0), "");
}

TEST(WebProcessTuning, VariablesTheUserSetAreKeptForTheLauncherAndTheProgramsItStarts) {
  EXPECT_EXIT(
      {
        for (const EnvironmentSetting& setting : WebProcessTuning()) {
          setenv(std::string(setting.name).c_str(), "users-own", 1);
        }
        TuneEnvironmentForWebProcesses();
        int code = TuningAddedToEnvironment().empty() ? 0 : 30;
        for (const EnvironmentSetting& setting : WebProcessTuning()) {
          const std::string name(setting.name);
          const char* value = getenv(name.c_str());
          if (value == nullptr || std::string(value) != "users-own") code = 10;
          if (RunStartedShell("[ \"$" + name + "\" = users-own ]") != 0) code = 20;
        }
        exit(code);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quellix

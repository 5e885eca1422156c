#include "launcher/webview/web_process_tuning.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "common/process/process.h"
#include "tests/support/x_server.h"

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
      ::testing::ExitedWithCode(0), "");
}

// An empty value is the user's as much as any other: set is set.
TEST(WebProcessTuning, VariablesTheUserSetAreKeptForTheLauncherAndTheProgramsItStarts) {
  for (const std::string users_value : {"users-own", ""}) {
    EXPECT_EXIT(
        {
          for (const EnvironmentSetting& setting : WebProcessTuning()) {
            setenv(std::string(setting.name).c_str(), users_value.c_str(), 1);
          }
          TuneEnvironmentForWebProcesses();
          int code = TuningAddedToEnvironment().empty() ? 0 : 30;
          for (const EnvironmentSetting& setting : WebProcessTuning()) {
            const std::string name(setting.name);
            const char* value = getenv(name.c_str());
            if (value == nullptr || std::string(value) != users_value) code = 10;
            if (RunStartedShell("[ \"${" + name + "+set}\" = set ] && [ \"$" + name + "\" = '" +
                                users_value + "' ]") != 0) {
              code = 20;
            }
          }
          exit(code);
        },
        ::testing::ExitedWithCode(0), "")
        << "the user's value: '" << users_value << "'";
  }
}

// The toolkit takes the startup notification id meant for this process out of the environment when
// it opens the display; a program started afterwards must not get that id, or its window would
// answer a startup the launcher already finished (and take its stale time stamp for focus).
TEST(WebProcessTuning, TheStartupIdTheToolkitTookIsNotPassedOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: GTK not yet initialised
  EXPECT_EXIT(
      {
        int code = 0;
        {
          quellix::testing::XServer x_server;
          if (!x_server.Start()) code = 40;
          setenv("DESKTOP_STARTUP_ID", "launcher-start_TIME42", 1);
          TuneEnvironmentForWebProcesses();
          if (code == 0 && !gtk_init_check(nullptr, nullptr)) code = 41;
          if (code == 0 && getenv("DESKTOP_STARTUP_ID") != nullptr) code = 42;
          if (code == 0 && RunStartedShell("[ -z \"${DESKTOP_STARTUP_ID+set}\" ]") != 0) code = 20;
        }
        _exit(code);  // the toolkit's own allocations are not this test's to free
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quellix

#include "common/process/child_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "common/process/process.h"

namespace quellix {
namespace {

using namespace std::chrono_literals;

// Exit code of a shell started through this module that checks the two probe variables: 0 when
// the user's variable is there and the added one is not, 1 when it sees the added one, 2 when the
// user's is missing. `more` is script run before those checks, with exit codes of its own.
int ProbeStartedProgram(const std::string& more = "") {
  SpawnRequest request;
  request.program = "/bin/sh";
  request.arguments = {"-c", more +
                                 "[ -n \"${QUELLIX_PROBE_ADDED+set}\" ] && exit 1; "
                                 "[ \"$QUELLIX_PROBE_USER\" = mine ] || exit 2; exit 0"};
  const auto spawned = SpawnProcess(request);
  if (!spawned) return 100;
  const WaitResult waited = WaitForProcess(*spawned, 30s);
  return waited.outcome == WaitOutcome::kExited ? waited.exit_code : 101;
}

// Starts the probe from its destructor once armed, so while the process ends: a worker thread left
// running at exit may start a program as late as that. Defined before this module's own state is
// (this file is linked first), so destroyed after it.
struct ProbeAtExit {
  bool armed = false;
  ~ProbeAtExit() {
    if (armed) _exit(ProbeStartedProgram());
  }
} probe_at_exit;

// Each case runs in a child process of its own: the kept environment is process-wide and kept once.
TEST(ChildEnvironment, StartedProgramsGetTheEnvironmentAsItWasWhenKept) {
  EXPECT_EXIT(
      {
        setenv("QUELLIX_PROBE_USER", "mine", 1);
        KeepEnvironmentForStartedPrograms();
        setenv("QUELLIX_PROBE_ADDED", "1", 1);
        unsetenv("QUELLIX_PROBE_USER");
        KeepEnvironmentForStartedPrograms();  // a second call keeps the first copy
        exit(ProbeStartedProgram());
      },
      testing::ExitedWithCode(0), "");
}

// The toolkit removes the startup notification id from this process's environment once it has
// used it; the kept copy must not bring it back for the programs started afterwards.
TEST(ChildEnvironment, TheStartupNotificationIdIsNotKept) {
  EXPECT_EXIT(
      {
        setenv("QUELLIX_PROBE_USER", "mine", 1);
        setenv("DESKTOP_STARTUP_ID", "launcher-start_TIME42", 1);
        KeepEnvironmentForStartedPrograms();
        unsetenv("DESKTOP_STARTUP_ID");
        setenv("QUELLIX_PROBE_ADDED", "1", 1);
        exit(ProbeStartedProgram("[ -z \"${DESKTOP_STARTUP_ID+set}\" ] || exit 3; "));
      },
      testing::ExitedWithCode(0), "");
}

TEST(ChildEnvironment, ProgramsStartedWhileTheProcessEndsStillGetTheKeptEnvironment) {
  EXPECT_EXIT(
      {
        setenv("QUELLIX_PROBE_USER", "mine", 1);
        KeepEnvironmentForStartedPrograms();
        setenv("QUELLIX_PROBE_ADDED", "1", 1);
        probe_at_exit.armed = true;
        exit(99);  // the probe's own exit code replaces this one
      },
      testing::ExitedWithCode(0), "");
}

TEST(ChildEnvironment, WithoutAKeptCopyStartedProgramsGetTheCurrentEnvironment) {
  EXPECT_EXIT(
      {
        setenv("QUELLIX_PROBE_USER", "mine", 1);
        setenv("QUELLIX_PROBE_ADDED", "1", 1);
        exit(ProbeStartedProgram());
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace quellix

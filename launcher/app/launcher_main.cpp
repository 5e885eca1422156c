// QuellixLauncher: the replace job when asked for, otherwise the launcher window.
#include <string>
#include <vector>

#include "launcher/app/command_line.h"
#include "launcher/app/launcher_run.h"
#include "launcher/app/replace_job.h"
#include "launcher/layout/program_path.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);

  if (const auto job = quellix::FindReplaceJob(arguments)) {
    // The copy's source is the running program's own file, whatever argument 0 says.
    std::filesystem::path source = quellix::GetRunningProgramPath();
    if (source.empty()) source = arguments[0];
    quellix::RunReplaceJob(*job, source, quellix::RealReplaceJobSystem());
    return 0;
  }

  quellix::DevSwitches switches;
#ifdef QUELLIX_DEV_SWITCHES
  switches = quellix::ParseDevSwitches(arguments);
#endif
  return quellix::RunLauncher(arguments, switches);
}

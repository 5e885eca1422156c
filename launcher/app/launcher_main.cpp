// QuellixLauncher: the replace job when asked for, otherwise the launcher window.
#include <string>
#include <vector>

#include "launcher/app/command_line.h"
#include "launcher/app/launcher_run.h"
#include "launcher/app/replace_job.h"
#include "launcher/layout/program_path.h"

#ifndef _WIN32
#include "launcher/webview/web_process_tuning.h"
#endif

#ifdef _WIN32
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include "common/text/wide.h"
#endif

namespace {

int RunProgram(const std::vector<std::string>& arguments) {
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

}  // namespace

#ifdef _WIN32
// The windowed program's entry: the wide command line, split by the platform's rules. A command
// line that cannot be split counts as none.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<std::string> arguments;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments.push_back(quellix::Utf8FromWide(wide[i]));
    LocalFree(wide);
  }
  return RunProgram(arguments);
}
#else
int main(int argc, char** argv) {
  // Before anything starts a thread: setting variables is only safe while no other thread reads
  // the environment or starts a program.
  quellix::TuneEnvironmentForWebProcesses();
  return RunProgram(std::vector<std::string>(argv, argv + argc));
}
#endif

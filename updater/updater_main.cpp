// QuellixUpdater: replaces the launcher's files from a verified staging folder. No window, no
// console output; "updater.log" in the current directory tells what happened.
#include "updater/command_line.h"
#include "updater/updater_run.h"

int main(int argc, char** argv) {
  return quellix::updater::RunUpdater(quellix::updater::ReadCommandLine(argc, argv),
                                      quellix::updater::UpdaterSettings{});
}

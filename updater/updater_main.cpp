// QuellixUpdater: replaces the launcher's files from a verified staging folder. No window, no
// console output; "updater.log" in the current directory tells what happened.
#include <string>
#include <vector>

#include "updater/updater_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return quellix::updater::RunUpdater(args, quellix::updater::UpdaterSettings{});
}

#include "updater/command_line.h"

namespace quellix::updater {

std::vector<std::string> ReadCommandLine(int argc, char** argv) {
  // The bytes as given: file names here are bytes, and the log and paths take them unchanged.
  std::vector<std::string> args;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace quellix::updater

// The program's arguments as UTF-8 text, its own path first. On Linux they arrive already split;
// the Windows backend reads GetCommandLineW through CommandLineToArgvW and converts from UTF-16.
#pragma once

#include <string>
#include <vector>

namespace quellix::updater {

std::vector<std::string> ReadCommandLine(int argc, char** argv);

}  // namespace quellix::updater

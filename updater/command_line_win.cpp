#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include "common/text/wide.h"
#include "updater/command_line.h"

namespace quellix::updater {

std::vector<std::string> ReadCommandLine(int /*argc*/, char** /*argv*/) {
  // The narrow argv is in the ANSI code page and loses characters; the wide command line keeps
  // them, split by the same rules the launcher quotes by.
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace quellix::updater

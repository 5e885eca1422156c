// quellixctl: the launcher's core on the command line, for vendors, support and developers.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/quellixctl/command_table.h"

namespace {

// Lists every entry of Commands() with its summary and its usage line. It goes to stdout when help
// was asked for and to stderr when the command line was wrong.
void PrintOverview(std::FILE* out) {
  std::fprintf(out, "usage: quellixctl COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& c : quellix::ctl::Commands()) {
    std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    std::fprintf(out, "             quellixctl %s\n", c.usage);
  }
  std::fprintf(out, "\nexit codes: 0 success, 1 the check or operation failed, 2 usage error\n");
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is the program itself, so fewer than two entries means no command word.
  if (argc < 2) {
    std::fprintf(stderr, "quellixctl: missing command\n");
    PrintOverview(stderr);
    return quellix::ctl::kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "help" || name == "--help" || name == "-h") {
    PrintOverview(stdout);
    return quellix::ctl::kExitOk;
  }
  for (const auto& c : quellix::ctl::Commands()) {
    // Only the words after the command name are passed on, and the command's return value becomes
    // the exit code.
    if (name == c.name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "quellixctl: unknown command '%s'\n", name.c_str());
  PrintOverview(stderr);
  return quellix::ctl::kExitUsage;
}

/*
 * Keeps the registry of subcommands and the shared usage-error helper.
 */
#include "tools/quellixctl/command_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quellix::ctl {
namespace {
std::vector<Command>& MutableCommands() {
  // The vector is constructed on the first call, so Registration objects in other files can add to
  // it during static initialisation in any order.
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

const std::vector<Command>& Commands() { return MutableCommands(); }

Registration::Registration(const Command& command) {
  auto& commands = MutableCommands();
  commands.push_back(command);
  // Sorting after every push keeps the table ordered by name, whatever order the registrations run
  // in.
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
}

int UsageError(const char* command_name, const std::string& message) {
  std::fprintf(stderr, "quellixctl: %s\n", message.c_str());
  for (const Command& c : Commands()) {
    if (std::strcmp(c.name, command_name) == 0)
      std::fprintf(stderr, "usage: quellixctl %s\n", c.usage);
  }
  return kExitUsage;
}

}  // namespace quellix::ctl

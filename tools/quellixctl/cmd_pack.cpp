/*
 * Implements quellixctl pack by handing the arguments to the pack command and printing the text it
 * returns.
 */
#include <cstdio>

#include "tools/pack/pack_command.h"
#include "tools/quellixctl/command_table.h"

namespace quellix::ctl {
namespace {

int RunPack(const std::vector<std::string>& args) {
  const Result<std::string> packed = pack::RunPackCommand(args);
  if (!packed.ok()) {
    // Argument problems exit with the usage code and the usage line; every other failure exits
    // with kExitFailed.
    if (pack::IsPackUsageError(packed.error())) return UsageError("pack", packed.message());
    std::fprintf(stderr, "quellixctl: %s\n", packed.message().c_str());
    return kExitFailed;
  }
  std::printf("%s\n", packed->c_str());
  return kExitOk;
}

const Registration kRegistration({"pack", pack::kPackUsage,
                                  "pack an engine tree into a full or delta release package",
                                  RunPack});

}  // namespace
}  // namespace quellix::ctl

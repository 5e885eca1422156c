#include <cstdio>

#include "tools/pack/pack_command.h"
#include "tools/quellixctl/command_table.h"

namespace quellix::ctl {
namespace {

int RunPack(const std::vector<std::string>& args) {
  const pack::PackOutcome outcome = pack::RunPackCommand(args);
  if (outcome.exit_code == kExitUsage) return UsageError("pack", outcome.message);
  if (outcome.exit_code != kExitOk) {
    std::fprintf(stderr, "quellixctl: %s\n", outcome.message.c_str());
    return kExitFailed;
  }
  std::printf("%s\n", outcome.message.c_str());
  return kExitOk;
}

const Registration kRegistration({"pack", pack::kPackUsage,
                                  "pack an engine tree into a full or delta release package",
                                  RunPack});

}  // namespace
}  // namespace quellix::ctl

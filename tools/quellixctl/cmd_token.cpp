/*
 * Implements quellixctl token. With no arguments it prints a new launch token; with --check TOKEN
 * it prints the issue time or the reason the token is invalid.
 */
#include <cstdio>

#include "launcher/engine/launch_token.h"
#include "tools/quellixctl/command_table.h"

namespace quellix::ctl {
namespace {

int RunToken(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::printf("%s\n", GenerateLaunchToken().c_str());
    return kExitOk;
  }
  if (args.size() == 2 && args[0] == "--check") {
    const LaunchTokenCheck check = CheckLaunchToken(args[1]);
    if (!check.valid) {
      std::fprintf(stderr, "quellixctl: invalid token: %s\n", check.error.c_str());
      return kExitFailed;
    }
    // The cast makes the value match %llu whatever integer type issued_at_ms has.
    std::printf("valid, issued at %llu ms\n", static_cast<unsigned long long>(check.issued_at_ms));
    return kExitOk;
  }
  return UsageError("token", "token takes no argument, or --check TOKEN");
}

const Registration kRegistration({"token", "token | token --check TOKEN",
                                  "make a launch token for the engine, or check one", RunToken});

}  // namespace
}  // namespace quellix::ctl

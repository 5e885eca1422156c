#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/layout/install_layout.h"
#include "launcher/probe/environment_report.h"
#include "tools/quellixctl/command_table.h"

namespace quellix::ctl {
namespace {

// Prints the environment report the launcher would send for the install rooted at DIR, running
// the very same check: a staged engine that is not newer than the installed one is deleted.
int RunEnv(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0] != "--base") return UsageError("env", "env takes --base DIR");
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::absolute(PathFromUtf8(args[1]), ec);
  if (ec || !std::filesystem::is_directory(base, ec)) {
    std::fprintf(stderr, "quellixctl: %s is not a folder\n", args[1].c_str());
    return kExitFailed;
  }
  // The launcher's layout hangs off its own program folder; here it hangs off DIR instead.
  SetBaseDirectoryForTesting(base);
  const std::string report = BuildEnvironmentReport();
  ClearBaseDirectoryForTesting();
  std::printf("%s\n", report.c_str());
  return kExitOk;
}

const Registration kRegistration({"env", "env --base DIR",
                                  "environment report for the install rooted at DIR "
                                  "(deletes a staged engine that is not newer)",
                                  RunEnv});

}  // namespace
}  // namespace quellix::ctl

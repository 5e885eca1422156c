/*
 * Implements the quellixctl apply subcommand. It parses --base and an optional --grace-ms, enters
 * the existing install folder and runs the launcher's staging swap there, reporting any failure on
 * standard error.
 */
#include <chrono>
#include <cstdio>
#include <string>

#include "launcher/install/staging_swap.h"
#include "tools/quellixctl/command_table.h"
#include "tools/quellixctl/install_folder.h"
#include "tools/quellixctl/options.h"

namespace quellix::ctl {
namespace {

// At most nine digits, so the largest value, 999999999, fits any long and std::stol cannot throw.
// A sign, a space or an empty text is refused. Example: "250" gives 250 ms.
bool ParseMilliseconds(const std::string& text, std::chrono::milliseconds& out) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  out = std::chrono::milliseconds(std::stol(text));
  return true;
}

// Swaps DIR/engine_staging into DIR/engine exactly as the launcher's "applyEngineUpdate" does,
// logging to DIR/downloader.log. --grace-ms shortens the initial wait (for tests and scripts).
int RunApply(const std::vector<std::string>& args) {
  const Result<ParsedOptions> options =
      ParseOptions(args, {{"--base", true}, {"--grace-ms", true}});
  if (!options.ok()) return UsageError("apply", options.message());
  if (!options->Has("--base")) return UsageError("apply", "apply takes --base DIR");
  StagingSwapOptions swap = DefaultStagingSwapOptions();
  if (options->Has("--grace-ms") && !ParseMilliseconds(options->Value("--grace-ms"), swap.grace)) {
    return UsageError("apply", "--grace-ms takes a number of milliseconds");
  }

  // False means DIR must already exist. The object lives to the end of the function, so the swap
  // below runs with DIR as the base folder and the current directory.
  Result<ScopedInstallFolder> folder = ScopedInstallFolder::Enter(options->Value("--base"), false);
  if (!folder.ok()) {
    std::fprintf(stderr, "quellixctl: %s\n", folder.message().c_str());
    return kExitFailed;
  }
  if (!ApplyStagingUpdate(swap)) {
    std::fprintf(stderr,
                 "quellixctl: the staging swap failed and the engine folder was left as it "
                 "was; the reason is in downloader.log\n");
    return kExitFailed;
  }
  std::printf("engine_staging is now the engine\n");
  return kExitOk;
}

// This is built during static initialisation, which adds the command to the shared table.
const Registration kRegistration({"apply", "apply --base DIR [--grace-ms N]",
                                  "swap DIR/engine_staging into DIR/engine (backup, retries, "
                                  "rollback), as \"applyEngineUpdate\" does",
                                  RunApply});

}  // namespace
}  // namespace quellix::ctl

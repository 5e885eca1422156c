#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/install/staging_swap.h"
#include "launcher/layout/install_layout.h"
#include "tools/quellixctl/command_table.h"

namespace quellix::ctl {
namespace {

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
  std::string base_text;
  StagingSwapOptions options = DefaultStagingSwapOptions();
  for (size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return UsageError("apply", args[i] + " needs a value");
    if (args[i] == "--base") {
      base_text = args[i + 1];
    } else if (args[i] == "--grace-ms") {
      if (!ParseMilliseconds(args[i + 1], options.grace)) {
        return UsageError("apply", "--grace-ms takes a number of milliseconds");
      }
    } else {
      return UsageError("apply", "unknown option " + args[i]);
    }
  }
  if (base_text.empty()) return UsageError("apply", "apply takes --base DIR");

  std::error_code ec;
  const std::filesystem::path base = std::filesystem::absolute(PathFromUtf8(base_text), ec);
  if (ec || !std::filesystem::is_directory(base, ec)) {
    std::fprintf(stderr, "quellixctl: %s is not a folder\n", base_text.c_str());
    return kExitFailed;
  }
  // The launcher's layout and log hang off its own folder, which is also its current directory.
  SetBaseDirectoryOverride(base);
  std::filesystem::current_path(base, ec);
  if (ec) {
    std::fprintf(stderr, "quellixctl: cannot enter %s\n", base_text.c_str());
    return kExitFailed;
  }
  const bool applied = ApplyStagingUpdate(options);
  ClearBaseDirectoryOverride();
  if (!applied) {
    std::fprintf(stderr, "quellixctl: the staging swap failed; see downloader.log\n");
    return kExitFailed;
  }
  std::printf("engine_staging is now the engine\n");
  return kExitOk;
}

const Registration kRegistration({"apply", "apply --base DIR [--grace-ms N]",
                                  "swap DIR/engine_staging into DIR/engine (backup, retries, "
                                  "rollback), as \"applyEngineUpdate\" does",
                                  RunApply});

}  // namespace
}  // namespace quellix::ctl

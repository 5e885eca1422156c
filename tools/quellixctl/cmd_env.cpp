#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/layout/install_layout.h"
#include "launcher/probe/environment_report.h"
#include "launcher/probe/gpu_detect.h"
#include "tools/quellixctl/command_table.h"

namespace quellix::ctl {
namespace {

constexpr char kUsageProblem[] =
    "env takes --base DIR and optionally --stand-in-gpu VENDOR:MODEL:ARCH";

// Prints the environment report the launcher would send for the install rooted at DIR, running
// the very same check: a staged engine that is not newer than the installed one is deleted.
int RunEnv(const std::vector<std::string>& args) {
  std::optional<std::string> base_text;
  std::optional<GpuInfo> stand_in;
  for (size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return UsageError("env", kUsageProblem);
    if (args[i] == "--base" && !base_text) {
      base_text = args[i + 1];
    } else if (args[i] == "--stand-in-gpu" && !stand_in) {
      const Result<GpuInfo> gpu = ParseStandInGpu(args[i + 1]);
      if (!gpu) return UsageError("env", "--stand-in-gpu: " + gpu.message());
      stand_in = *gpu;
    } else {
      return UsageError("env", kUsageProblem);
    }
  }
  if (!base_text) return UsageError("env", kUsageProblem);

  std::error_code ec;
  const std::filesystem::path base = std::filesystem::absolute(PathFromUtf8(*base_text), ec);
  if (ec || !std::filesystem::is_directory(base, ec)) {
    std::fprintf(stderr, "quellixctl: %s is not a folder\n", base_text->c_str());
    return kExitFailed;
  }
  // The launcher's layout hangs off its own program folder; here it hangs off DIR instead.
  SetBaseDirectoryOverride(base);
  if (stand_in) SetStandInGpu(*stand_in);
  const std::string report = BuildEnvironmentReport();
  ClearStandInGpu();
  ClearBaseDirectoryOverride();
  std::printf("%s\n", report.c_str());
  return kExitOk;
}

const Registration kRegistration({"env", "env --base DIR [--stand-in-gpu VENDOR:MODEL:ARCH]",
                                  "environment report for the install rooted at DIR "
                                  "(deletes a staged engine that is not newer)",
                                  RunEnv});

}  // namespace
}  // namespace quellix::ctl

#include <cstdio>
#include <optional>

#include "launcher/bridge/page_messages.h"
#include "launcher/probe/environment_report.h"
#include "launcher/probe/gpu_detect.h"
#include "tools/quellixctl/command_table.h"
#include "tools/quellixctl/install_folder.h"
#include "tools/quellixctl/options.h"

namespace quellix::ctl {
namespace {

constexpr char kUsageProblem[] =
    "env takes --base DIR and optionally --stand-in-gpu VENDOR:MODEL:ARCH";

// Prints the environment report the launcher would send for the install rooted at DIR, running
// the very same check: a staged engine that is not newer than the installed one is deleted.
int RunEnv(const std::vector<std::string>& args) {
  const Result<ParsedOptions> options =
      ParseOptions(args, {{"--base", true}, {"--stand-in-gpu", true}});
  if (!options.ok()) return UsageError("env", options.message());
  if (!options->Has("--base")) return UsageError("env", kUsageProblem);
  std::optional<GpuInfo> stand_in;
  if (options->Has("--stand-in-gpu")) {
    const Result<GpuInfo> gpu = ParseStandInGpu(options->Value("--stand-in-gpu"));
    if (!gpu) return UsageError("env", "--stand-in-gpu: " + gpu.message());
    stand_in = *gpu;
  }

  // The launcher's layout hangs off its own program folder; here it hangs off DIR instead.
  Result<ScopedInstallFolder> folder = ScopedInstallFolder::Enter(options->Value("--base"), false);
  if (!folder.ok()) {
    std::fprintf(stderr, "quellixctl: %s\n", folder.message().c_str());
    return kExitFailed;
  }
  if (stand_in) SetStandInGpu(*stand_in);
  const std::string report =
      BuildEnvironmentReportMessage(GatherEnvironmentReport(DefaultEnvironmentProbes()));
  ClearStandInGpu();
  std::printf("%s\n", report.c_str());
  return kExitOk;
}

const Registration kRegistration({"env", "env --base DIR [--stand-in-gpu VENDOR:MODEL:ARCH]",
                                  "environment report for the install rooted at DIR "
                                  "(deletes a staged engine that is not newer)",
                                  RunEnv});

}  // namespace
}  // namespace quellix::ctl

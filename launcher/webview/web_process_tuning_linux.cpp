/*
 * Puts the WebKit helper tuning into the launcher's own environment at startup and records which
 * names it added, so those can be left out elsewhere. The settings table is built once, on first
 * use.
 */
#include <stdlib.h>

#include <string>

#include "common/process/child_environment.h"
#include "launcher/webview/web_process_tuning.h"

namespace quellix {
namespace {

// Filled once before any other thread exists, read-only afterwards.
std::vector<std::string> added;

}  // namespace

const std::vector<EnvironmentSetting>& WebProcessTuning() {
  static const std::vector<EnvironmentSetting> settings = {
      {"JSC_useJIT", "false"},
      {"GLIBC_TUNABLES", "glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=131072"},
  };
  return settings;
}

void TuneEnvironmentForWebProcesses() {
  // Must come before any setenv below, so the environment kept for started programs holds none of
  // the tuning.
  KeepEnvironmentForStartedPrograms();
  for (const EnvironmentSetting& setting : WebProcessTuning()) {
    const std::string name(setting.name);
    // Any set value, even an empty string, counts as the user's: it is left as it is and not
    // recorded in `added`.
    if (getenv(name.c_str()) != nullptr) continue;
    setenv(name.c_str(), std::string(setting.value).c_str(), /*overwrite=*/0);
    added.push_back(name);
  }
}

const std::vector<std::string>& TuningAddedToEnvironment() { return added; }

}  // namespace quellix

// Settings for WebKit's helper processes (web content, network) that lower their memory at idle.
// They travel in the environment, which those processes inherit; programs the launcher starts
// itself (engine, installer, updater) get the environment the launcher was started with instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellix {

struct EnvironmentSetting {
  std::string_view name;
  std::string_view value;
};

// What the web host's processes run with unless the user set the variable already:
//   JSC_useJIT=false      the page is small; the interpreter saves the JIT's code and data memory
//   GLIBC_TUNABLES        fewer malloc arenas and earlier trimming in the helper processes
const std::vector<EnvironmentSetting>& WebProcessTuning();

// Keeps the current environment for the programs the launcher starts, then adds the tuning
// variables the user has not set. Call first thing in main(), while the process has one thread.
void TuneEnvironmentForWebProcesses();

// The variables TuneEnvironmentForWebProcesses added (not the user's own): to leave out of the
// environment of programs started by other means than the launcher's own (the user's browser).
const std::vector<std::string>& TuningAddedToEnvironment();

}  // namespace quellix

// The components the bridge drives, as the running launcher wires them: the update manager with
// the strategies and the page's progress observer, the staging swap, the environment report and
// the engine launch.
#pragma once

#include "launcher/bridge/host_ports.h"

namespace quellix {

class LauncherComponents : public IBridgeComponents {
 public:
  bool StartUpdate(bool is_launcher, const UpdateRequest& request) override;
  void StartApplyStagingUpdate() override;
  std::string ReadEngineVersion() override;
  EnvironmentReport GatherEnvironmentReport() override;
  bool LaunchEngine(std::string_view command) override;
};

}  // namespace quellix

#include "launcher/app/launcher_run_common.h"

#include "launcher/probe/gpu_detect.h"

namespace quellix {

MainLoopQueue& ProcessQueue() {
  // The queue is never deleted, so no destructor runs at exit while workers may still post.
  static MainLoopQueue* queue = new MainLoopQueue();
  return *queue;
}

void ApplyDevSwitches(const DevSwitches& switches, const WarningSink& warn) {
  if (switches.stand_in_gpu.empty()) return;
  if (const Result<GpuInfo> gpu = ParseStandInGpu(switches.stand_in_gpu)) {
    SetStandInGpu(*gpu);
  } else {
    warn("Ignoring --stand-in-gpu=" + switches.stand_in_gpu + " (expected VENDOR:MODEL:ARCH)\n");
  }
}

}  // namespace quellix

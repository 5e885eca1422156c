// Platform seam: the graphics adapters in the order the platform enumerates them (DXGI on
// Windows; display-class PCI devices in bus order on Linux).
#pragma once

#include <vector>

#include "launcher/probe/gpu_info.h"

namespace quellix {

// An empty list when nothing can be enumerated.
std::vector<GpuAdapter> ListGpuAdapters();

}  // namespace quellix

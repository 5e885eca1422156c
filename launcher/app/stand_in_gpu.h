// The developer switch "--stand-in-gpu=VENDOR:MODEL:ARCH": makes the environment report name this
// GPU on machines without a supported one. ARCH is the CUDA compute capability as "8.9" or "89".
#pragma once

#include <optional>
#include <string_view>

#include "launcher/probe/gpu_info.h"

namespace quellix {

std::optional<GpuInfo> ParseStandInGpu(std::string_view text);

}  // namespace quellix

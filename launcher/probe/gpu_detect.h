// DetectGpu: the machine's graphics adapter, vendor, model and CUDA compute architecture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result/result.h"

#include "launcher/probe/gpu_info.h"

namespace quellix {

// Enumerates the adapters, picks one by the vendor rules, and for NVIDIA asks the CUDA driver
// for the compute capability, falling back to the model-name table. Never fails: whatever cannot
// be found degrades to "Unknown" / "Unknown GPU" / 0. A stand-in GPU, when set, is returned
// instead.
GpuInfo DetectGpu();

// The same rules over a given adapter list and CUDA query (the query runs for NVIDIA only and
// returns major * 10 + minor, or 0 when the driver is missing or fails).
GpuInfo DetectGpuFrom(const std::vector<GpuAdapter>& adapters,
                      const std::function<uint32_t()>& query_cuda_architecture);

// Developer switch: makes DetectGpu report this GPU, for machines without a supported one.
void SetStandInGpu(const GpuInfo& gpu);
void ClearStandInGpu();

// Reads a stand-in GPU written as "VENDOR:MODEL:ARCH", e.g. "NVIDIA:NVIDIA GeForce RTX 4090:89"
// (the model may itself hold colons: the vendor ends at the first, the architecture starts after
// the last). The vendor must be one the probe reports ("NVIDIA", "AMD", "Intel", "Unknown"); ARCH
// is the CUDA compute capability as "8.9" or "89", at most 9999. An invalid-input error with the
// reason otherwise.
Result<GpuInfo> ParseStandInGpu(std::string_view text);

}  // namespace quellix

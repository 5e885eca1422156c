// The rules that turn an adapter list into the reported GPU. Pure functions, no platform calls.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "launcher/probe/gpu_info.h"

namespace quellix {

inline constexpr uint32_t kPciVendorNvidia = 0x10DE;
inline constexpr uint32_t kPciVendorAmd = 0x1002;
inline constexpr uint32_t kPciVendorAmdCpu = 0x1022;
inline constexpr uint32_t kPciVendorIntel = 0x8086;

struct GpuVendor {
  std::string_view name;  // "NVIDIA", "AMD", "Intel" or "Unknown"
  int priority;           // 3, 2, 1 or 0: the higher one wins
};

GpuVendor VendorForPciId(uint32_t vendor_id);

// The first adapter of the best-ranked vendor; "Unknown" / "Unknown GPU" when the list is empty.
// The architecture is left at 0: it is decided afterwards, for NVIDIA only.
GpuInfo ChooseAdapter(const std::vector<GpuAdapter>& adapters);

// Compute architecture guessed from the model text when the CUDA driver cannot tell: the first
// pattern of a fixed, ordered table found anywhere in the upper-cased text; 0 when none matches.
uint32_t ArchitectureFromModelName(std::string_view model);

}  // namespace quellix

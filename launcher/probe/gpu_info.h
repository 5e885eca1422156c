// What the environment report says about the graphics adapter, and the raw adapter list it is
// chosen from.
#pragma once

#include <cstdint>
#include <string>

namespace quellix {

inline constexpr char kUnknownGpuVendor[] = "Unknown";
inline constexpr char kUnknownGpuModel[] = "Unknown GPU";

struct GpuInfo {
  std::string vendor = kUnknownGpuVendor;  // "NVIDIA", "AMD", "Intel" or "Unknown"
  std::string model = kUnknownGpuModel;    // as the driver or the PCI database names it
  uint32_t architecture = 0;               // CUDA compute capability major * 10 + minor; 0 unknown

  bool operator==(const GpuInfo&) const = default;
};

// One graphics adapter as the platform enumerates it.
struct GpuAdapter {
  uint32_t vendor_id = 0;  // PCI vendor identifier
  std::string model;       // model text a user recognises

  bool operator==(const GpuAdapter&) const = default;
};

}  // namespace quellix

// Linux backend of the adapter list: display-class PCI devices read from sysfs, named by the
// NVIDIA driver where it publishes a model name, otherwise by the PCI name database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/probe/gpu_info.h"

namespace quellix {

inline constexpr size_t kMaxGpuModelUnits = 128;

struct PciProbeRoots {
  std::filesystem::path sysfs = "/sys";                       // holds bus/pci/devices
  std::filesystem::path nvidia_proc = "/proc/driver/nvidia";  // holds gpus/<address>/information
};

// Model text for a vendor and device id from the PCI name database (empty when unknown).
using PciNameLookup = std::function<std::string(uint16_t vendor_id, uint16_t device_id)>;

// Devices of PCI base class 0x03 (VGA, XGA, 3D and other display controllers) in bus order, that
// is sorted by their domain:bus:device.function address. Devices whose vendor cannot be read are
// skipped. An unknown model becomes "<vendor> device <hex id>" (e.g. "NVIDIA device 2786").
// Model texts are cut to kMaxGpuModelUnits UTF-16 units, the room Windows adapters give them.
std::vector<GpuAdapter> ListDisplayAdaptersFromSysfs(const PciProbeRoots& roots,
                                                     const PciNameLookup& lookup_name);

// The text cut to at most max_units UTF-16 code units, never inside a character.
std::string TruncateToUtf16Units(std::string_view text, size_t max_units);

// The "Model:" value of the NVIDIA driver's per-GPU information file; empty if there is none.
std::string ModelFromNvidiaInformation(std::string_view information);

}  // namespace quellix

// Platform seam: the machine facts behind the device fingerprint and the OS version text
// (kernel32 and RtlGetVersion on Windows; gethostname, statvfs, uname and os-release on Linux).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/probe/device_fingerprint.h"

namespace quellix {

// The fingerprint's five fields for this machine; unreadable parts keep their defaults.
FingerprintFields ReadFingerprintFields();

// The Windows processor numbers (GetNativeSystemInfo's dwProcessorType and
// wProcessorArchitecture) for a machine name as uname reports it: "x86_64" gives 8664 and 9.
// Unknown machines give type 0 and architecture 0xFFFF (PROCESSOR_ARCHITECTURE_UNKNOWN).
struct ProcessorNumbers {
  uint32_t type;
  uint32_t architecture;
  bool operator==(const ProcessorNumbers&) const = default;
};
ProcessorNumbers ProcessorNumbersForMachine(std::string_view machine);

// A 64-bit file-system id folded into the 32-bit serial the fingerprint carries (both halves
// XORed, so neither is lost).
uint32_t FoldFileSystemId(uint64_t id);

}  // namespace quellix

// ComputeDeviceFingerprint: a stable, anonymous identifier of the machine, the SHA-256 digest of
// "computer name|system root|volume serial|processor type|processor architecture".
#pragma once

#include <cstdint>
#include <string>

namespace quellix {

struct FingerprintFields {
  std::string computer_name;            // empty when it cannot be read
  std::string system_root;              // "C:\" on Windows, "/" on Linux
  uint32_t volume_serial = 0;           // 0 when it cannot be read
  uint32_t processor_type = 0;          // Windows dwProcessorType numbering
  uint32_t processor_architecture = 0;  // Windows wProcessorArchitecture numbering
};

// The five fields joined by "|", numbers in decimal.
std::string BuildFingerprintSource(const FingerprintFields& fields);

// 64 lower-case hex characters (the digest of the source text's UTF-16LE form), or empty when
// the digest cannot be made.
std::string ComputeDeviceFingerprintFrom(const FingerprintFields& fields);
std::string ComputeDeviceFingerprint();

}  // namespace quellix

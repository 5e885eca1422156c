/*
 * Joins the fingerprint fields with "|" and hashes the text with ComputeStringSha256. The From
 * variant takes the fields directly, so tests can feed fixed values; the other reads this
 * machine's fields.
 */
#include "launcher/probe/device_fingerprint.h"

#include "common/hash/sha256.h"
#include "launcher/probe/system_facts.h"

namespace quellix {

std::string BuildFingerprintSource(const FingerprintFields& fields) {
  return fields.computer_name + "|" + fields.system_root + "|" +
         std::to_string(fields.volume_serial) + "|" + std::to_string(fields.processor_type) + "|" +
         std::to_string(fields.processor_architecture);
}

std::string ComputeDeviceFingerprintFrom(const FingerprintFields& fields) {
  return ComputeStringSha256(BuildFingerprintSource(fields));
}

std::string ComputeDeviceFingerprint() {
  return ComputeDeviceFingerprintFrom(ReadFingerprintFields());
}

}  // namespace quellix

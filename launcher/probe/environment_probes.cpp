/*
 * Wires the real probes into EnvironmentProbes: GPU detection, OS version text, device
 * fingerprint, checksum verification and a steady-clock reading in nanoseconds. staging_removal
 * stays empty, so stale staging is removed at once.
 */
#include "launcher/install/checksum_manifest.h"
#include "launcher/probe/device_fingerprint.h"
#include "launcher/probe/environment_report.h"
#include "launcher/probe/gpu_detect.h"
#include "launcher/probe/os_version.h"

namespace quellix {

EnvironmentProbes DefaultEnvironmentProbes() {
  EnvironmentProbes probes;
  probes.detect_gpu = DetectGpu;
  probes.os_version_text = GetOsVersionText;
  probes.device_fingerprint = ComputeDeviceFingerprint;
  probes.verify_checksums = VerifyChecksums;
  probes.monotonic_now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  };
  return probes;
}

}  // namespace quellix

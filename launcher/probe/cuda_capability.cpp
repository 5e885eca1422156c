#include "launcher/probe/cuda_capability.h"

#include "launcher/probe/cuda_driver_calls.h"

namespace quellix {
namespace {

constexpr CuResult kCudaSuccess = 0;
constexpr int kAttributeComputeCapabilityMajor = 75;
constexpr int kAttributeComputeCapabilityMinor = 76;

}  // namespace

uint32_t ReadCudaArchitecture(const CudaDriverCalls& calls) {
  if (calls.init == nullptr || calls.device_get == nullptr ||
      calls.device_get_attribute == nullptr) {
    return 0;
  }
  if (calls.init(0) != kCudaSuccess) return 0;
  CuDevice device = 0;
  if (calls.device_get(&device, 0) != kCudaSuccess) return 0;
  // The attribute calls' results are not examined: a failed read leaves its part at 0.
  int major = 0;
  int minor = 0;
  calls.device_get_attribute(&major, kAttributeComputeCapabilityMajor, device);
  calls.device_get_attribute(&minor, kAttributeComputeCapabilityMinor, device);
  // Widened first: a driver reporting nonsense must not overflow, and a negative result means
  // "not determined" rather than a huge number.
  const int64_t architecture = int64_t{major} * 10 + minor;
  if (architecture < 0 || architecture > UINT32_MAX) return 0;
  return static_cast<uint32_t>(architecture);
}

uint32_t QueryCudaArchitecture() {
  return QueryCudaArchitectureFromLibrary(CudaDriverLibraryName());
}

}  // namespace quellix

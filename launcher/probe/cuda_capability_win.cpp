#include <windows.h>

#include <cstdint>

#include "launcher/probe/cuda_capability.h"

namespace quellix {
namespace {

// The CUDA driver API's own types, declared here so the launcher needs no CUDA headers.
using CuResult = int;
using CuDevice = int;
using CuInitFn = CuResult (*)(unsigned int flags);
using CuDeviceGetFn = CuResult (*)(CuDevice* device, int ordinal);
using CuDeviceGetAttributeFn = CuResult (*)(int* value, int attribute, CuDevice device);

constexpr CuResult kCudaSuccess = 0;
constexpr int kAttributeComputeCapabilityMajor = 75;
constexpr int kAttributeComputeCapabilityMinor = 76;

// GetProcAddress returns a generic function pointer; the driver's symbols have the types above.
template <typename Fn>
Fn LookUp(HMODULE library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

uint32_t ReadArchitecture(HMODULE library) {
  const auto cu_init = LookUp<CuInitFn>(library, "cuInit");
  const auto cu_device_get = LookUp<CuDeviceGetFn>(library, "cuDeviceGet");
  const auto cu_device_get_attribute =
      LookUp<CuDeviceGetAttributeFn>(library, "cuDeviceGetAttribute");
  if (cu_init == nullptr || cu_device_get == nullptr || cu_device_get_attribute == nullptr) {
    return 0;
  }
  if (cu_init(0) != kCudaSuccess) return 0;
  CuDevice device = 0;
  if (cu_device_get(&device, 0) != kCudaSuccess) return 0;
  // The attribute calls' results are not examined: a failed read leaves its part at 0.
  int major = 0;
  int minor = 0;
  cu_device_get_attribute(&major, kAttributeComputeCapabilityMajor, device);
  cu_device_get_attribute(&minor, kAttributeComputeCapabilityMinor, device);
  // Widened first: a driver reporting nonsense must not overflow, and a negative result means
  // "not determined" rather than a huge number.
  const int64_t architecture = int64_t{major} * 10 + minor;
  if (architecture < 0 || architecture > UINT32_MAX) return 0;
  return static_cast<uint32_t>(architecture);
}

}  // namespace

const char* CudaDriverLibraryName() { return "nvcuda.dll"; }

uint32_t QueryCudaArchitecture() {
  return QueryCudaArchitectureFromLibrary(CudaDriverLibraryName());
}

uint32_t QueryCudaArchitectureFromLibrary(const std::string& library) {
  // LoadLibraryA: the driver's name is ASCII, and test libraries are named by their path.
  HMODULE handle = LoadLibraryA(library.c_str());
  if (handle == nullptr) return 0;
  const uint32_t architecture = ReadArchitecture(handle);
  FreeLibrary(handle);
  return architecture;
}

}  // namespace quellix

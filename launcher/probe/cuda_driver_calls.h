// The three CUDA driver calls the launcher makes, with the driver API's own types declared here so
// the launcher needs no CUDA headers. The platform files load the driver library and resolve the
// calls by name; reading the capability through them is the same everywhere.
#pragma once

#include <cstdint>

namespace quellix {

using CuResult = int;
using CuDevice = int;
using CuInitFn = CuResult (*)(unsigned int flags);
using CuDeviceGetFn = CuResult (*)(CuDevice* device, int ordinal);
using CuDeviceGetAttributeFn = CuResult (*)(int* value, int attribute, CuDevice device);

struct CudaDriverCalls {
  CuInitFn init = nullptr;
  CuDeviceGetFn device_get = nullptr;
  CuDeviceGetAttributeFn device_get_attribute = nullptr;
};

// `look_up(name)` answers the address of the loaded library's symbol `name` as a void*, or null.
// The driver's symbols are functions of the types above.
template <typename LookUp>
CudaDriverCalls ResolveCudaDriverCalls(LookUp look_up) {
  CudaDriverCalls calls;
  calls.init = reinterpret_cast<CuInitFn>(look_up("cuInit"));
  calls.device_get = reinterpret_cast<CuDeviceGetFn>(look_up("cuDeviceGet"));
  calls.device_get_attribute =
      reinterpret_cast<CuDeviceGetAttributeFn>(look_up("cuDeviceGetAttribute"));
  return calls;
}

// major * 10 + minor of device 0; 0 when a call is missing or fails.
uint32_t ReadCudaArchitecture(const CudaDriverCalls& calls);

}  // namespace quellix

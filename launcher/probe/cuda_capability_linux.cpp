#include <dlfcn.h>

#include <cstdint>

#include "launcher/probe/cuda_capability.h"
#include "launcher/probe/cuda_driver_calls.h"

namespace quellix {

const char* CudaDriverLibraryName() { return "libcuda.so.1"; }

uint32_t QueryCudaArchitectureFromLibrary(const std::string& library) {
  // RTLD_LOCAL keeps the driver's symbols out of the global namespace; it is gone again below.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return 0;
  const uint32_t architecture = ReadCudaArchitecture(
      ResolveCudaDriverCalls([handle](const char* name) { return dlsym(handle, name); }));
  dlclose(handle);
  return architecture;
}

}  // namespace quellix

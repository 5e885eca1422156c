#include <windows.h>

#include <cstdint>

#include "launcher/probe/cuda_capability.h"
#include "launcher/probe/cuda_driver_calls.h"

namespace quellix {

const char* CudaDriverLibraryName() { return "nvcuda.dll"; }

uint32_t QueryCudaArchitectureFromLibrary(const std::string& library) {
  // LoadLibraryA: the driver's name is ASCII, and test libraries are named by their path.
  HMODULE handle = LoadLibraryA(library.c_str());
  if (handle == nullptr) return 0;
  // GetProcAddress answers a generic function pointer; the calls are resolved from a void*.
  const uint32_t architecture =
      ReadCudaArchitecture(ResolveCudaDriverCalls([handle](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(handle, name));
      }));
  FreeLibrary(handle);
  return architecture;
}

}  // namespace quellix

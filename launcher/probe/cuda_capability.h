// Platform seam: the compute capability of CUDA device 0 from the NVIDIA driver library, loaded
// at run time ("nvcuda.dll" on Windows, "libcuda.so.1" on Linux) and never linked.
#pragma once

#include <cstdint>
#include <string>

namespace quellix {

// The driver library the launcher looks for on this platform.
const char* CudaDriverLibraryName();

// major * 10 + minor from the platform's driver library; 0 when it is missing, lacks an entry
// point, or a call fails.
uint32_t QueryCudaArchitecture();

// The same, from a named library (a file path or a name the loader searches for). The library is
// unloaded again before this returns, in every case in which it was loaded.
uint32_t QueryCudaArchitectureFromLibrary(const std::string& library);

}  // namespace quellix

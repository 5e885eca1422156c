#include "launcher/probe/gpu_detect.h"

#include <mutex>
#include <optional>

#include "launcher/probe/cuda_capability.h"
#include "launcher/probe/gpu_adapters.h"
#include "launcher/probe/gpu_choice.h"

namespace quellix {
namespace {

// Set once from the command line on the UI thread, read on the UI thread; the mutex only keeps
// tests and odd callers honest.
std::mutex g_stand_in_mutex;
std::optional<GpuInfo>& StandInGpu() {
  static std::optional<GpuInfo> stand_in;
  return stand_in;
}

}  // namespace

GpuInfo DetectGpuFrom(const std::vector<GpuAdapter>& adapters,
                      const std::function<uint32_t()>& query_cuda_architecture) {
  GpuInfo gpu = ChooseAdapter(adapters);
  if (gpu.vendor != VendorForPciId(kPciVendorNvidia).name) return gpu;
  // The driver reports on CUDA device 0, which need not be the adapter chosen above.
  if (query_cuda_architecture) gpu.architecture = query_cuda_architecture();
  if (gpu.architecture == 0) gpu.architecture = ArchitectureFromModelName(gpu.model);
  return gpu;
}

GpuInfo DetectGpu() {
  {
    std::lock_guard<std::mutex> lock(g_stand_in_mutex);
    if (StandInGpu()) return *StandInGpu();
  }
  return DetectGpuFrom(ListGpuAdapters(), QueryCudaArchitecture);
}

void SetStandInGpu(const GpuInfo& gpu) {
  std::lock_guard<std::mutex> lock(g_stand_in_mutex);
  StandInGpu() = gpu;
}

void ClearStandInGpu() {
  std::lock_guard<std::mutex> lock(g_stand_in_mutex);
  StandInGpu().reset();
}

}  // namespace quellix

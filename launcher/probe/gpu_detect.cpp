#include "launcher/probe/gpu_detect.h"

#include <charconv>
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

bool ParseStandInGpu(std::string_view text, GpuInfo* gpu, std::string* error) {
  const size_t first = text.find(':');
  const size_t last = text.rfind(':');
  if (first == std::string_view::npos || first == last) {
    *error = "expected VENDOR:MODEL:ARCH";
    return false;
  }
  const std::string_view vendor = text.substr(0, first);
  const std::string_view model = text.substr(first + 1, last - first - 1);
  const std::string_view arch = text.substr(last + 1);
  const bool known_vendor = vendor == VendorForPciId(kPciVendorNvidia).name ||
                            vendor == VendorForPciId(kPciVendorAmd).name ||
                            vendor == VendorForPciId(kPciVendorIntel).name ||
                            vendor == kUnknownGpuVendor;
  if (!known_vendor) {
    *error = "vendor must be NVIDIA, AMD, Intel or Unknown";
    return false;
  }
  if (model.empty()) {
    *error = "model is empty";
    return false;
  }
  uint32_t architecture = 0;
  const auto [end, status] = std::from_chars(arch.data(), arch.data() + arch.size(), architecture);
  if (arch.empty() || status != std::errc() || end != arch.data() + arch.size() ||
      architecture > 9999) {
    *error = "ARCH must be a decimal number up to 9999";
    return false;
  }
  gpu->vendor = std::string(vendor);
  gpu->model = std::string(model);
  gpu->architecture = architecture;
  return true;
}

}  // namespace quellix

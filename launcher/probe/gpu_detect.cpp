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
// A function-local static that is read or written only while holding g_stand_in_mutex.
std::optional<GpuInfo>& StandInGpu() {
  static std::optional<GpuInfo> stand_in;
  return stand_in;
}

// "8.9" -> 89, "89" -> 89, "0" -> 0: digits only, with at most one digit after a dot (the
// minor version), up to 9999; nothing for anything else.
std::optional<uint32_t> ParseArchitecture(std::string_view text) {
  std::string digits(text);
  const size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    // Exactly one digit must follow the dot. "12.0" passes (dot at 2, size 4) and becomes "120",
    // while "8.91", "8." and ".9" fail.
    if (dot == 0 || dot + 2 != text.size()) return std::nullopt;
    digits.erase(dot, 1);
  }
  // Allowing at most four digits keeps the value at or below 9999, so the accumulation cannot
  // overflow; "10000" fails here.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

GpuInfo DetectGpuFrom(const std::vector<GpuAdapter>& adapters,
                      const std::function<uint32_t()>& query_cuda_architecture) {
  GpuInfo gpu = ChooseAdapter(adapters);
  // Non-NVIDIA choices keep architecture 0 from ChooseAdapter.
  if (gpu.vendor != VendorForPciId(kPciVendorNvidia).name) return gpu;
  // The driver reports on CUDA device 0, which need not be the adapter chosen above.
  if (query_cuda_architecture) gpu.architecture = query_cuda_architecture();
  // A driver answer of 0, or an empty query, falls back to the table, which can still give 0.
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

Result<GpuInfo> ParseStandInGpu(std::string_view text) {
  const size_t first = text.find(':');
  const size_t last = text.rfind(':');
  // Without two distinct colons there is no separate model and architecture: "NVIDIA:RTX 5090" has
  // first equal to last, and "" has none.
  if (first == std::string_view::npos || first == last) {
    return MakeError(ErrorCategory::kInvalidInput, "expected VENDOR:MODEL:ARCH");
  }
  const std::string_view vendor = text.substr(0, first);
  const std::string_view model = text.substr(first + 1, last - first - 1);
  const std::optional<uint32_t> architecture = ParseArchitecture(text.substr(last + 1));
  // Compared case-sensitively against the probe's own names, so "nvidia" and "Matrox" are
  // rejected.
  const bool known_vendor = vendor == VendorForPciId(kPciVendorNvidia).name ||
                            vendor == VendorForPciId(kPciVendorAmd).name ||
                            vendor == VendorForPciId(kPciVendorIntel).name ||
                            vendor == kUnknownGpuVendor;
  if (!known_vendor) {
    return MakeError(ErrorCategory::kInvalidInput, "vendor must be NVIDIA, AMD, Intel or Unknown");
  }
  if (model.empty()) return MakeError(ErrorCategory::kInvalidInput, "model is empty");
  if (!architecture) {
    return MakeError(ErrorCategory::kInvalidInput,
                     "ARCH must be a compute capability such as 8.9 or 89, up to 9999");
  }
  GpuInfo gpu;
  gpu.vendor = std::string(vendor);
  gpu.model = std::string(model);
  gpu.architecture = *architecture;
  return gpu;
}

}  // namespace quellix

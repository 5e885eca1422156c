#include "launcher/probe/gpu_choice.h"

#include <string>

namespace quellix {
namespace {

struct ModelPattern {
  std::string_view pattern;
  uint32_t architecture;
};

// Order matters: "RTX 5000 Ada Generation" must hit "RTX 50" before "ADA".
constexpr ModelPattern kModelPatterns[] = {
    {"RTX 50", 120}, {"BLACKWELL", 120}, {"RTX 40", 89}, {"ADA", 89},
    {"RTX 30", 86},  {"AMPERE", 86},     {"RTX 20", 75}, {"TURING", 75},
    {"GTX 16", 75},  {"GTX 10", 61},     {"PASCAL", 61},
};

// The patterns are ASCII, so upper-casing ASCII letters is all the matching needs; bytes of
// multi-byte characters pass through unchanged.
std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

GpuVendor VendorForPciId(uint32_t vendor_id) {
  switch (vendor_id) {
    case kPciVendorNvidia:
      return {"NVIDIA", 3};
    case kPciVendorAmd:
    case kPciVendorAmdCpu:
      return {"AMD", 2};
    case kPciVendorIntel:
      return {"Intel", 1};
    default:
      return {kUnknownGpuVendor, 0};
  }
}

GpuInfo ChooseAdapter(const std::vector<GpuAdapter>& adapters) {
  GpuInfo chosen;
  int best_priority = -1;
  for (const GpuAdapter& adapter : adapters) {
    const GpuVendor vendor = VendorForPciId(adapter.vendor_id);
    // Strictly greater: among adapters of one vendor the first enumerated stays.
    if (vendor.priority > best_priority) {
      chosen.vendor = std::string(vendor.name);
      chosen.model = adapter.model;
      best_priority = vendor.priority;
    }
  }
  return chosen;
}

uint32_t ArchitectureFromModelName(std::string_view model) {
  const std::string upper = AsciiUpper(model);
  for (const ModelPattern& row : kModelPatterns) {
    if (upper.find(row.pattern) != std::string::npos) return row.architecture;
  }
  return 0;
}

}  // namespace quellix

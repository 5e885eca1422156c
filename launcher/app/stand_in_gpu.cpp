/*
 * Parses "VENDOR:MODEL:ARCH" into a GpuInfo: the vendor ends at the first colon, the architecture
 * follows the last, and ParseArchitecture turns its digits into a number.
 */
#include "launcher/app/stand_in_gpu.h"

#include <string>

namespace quellix {
namespace {

// "8.9" -> 89, "89" -> 89, "0" -> 0; nullopt for anything else.
std::optional<uint32_t> ParseArchitecture(std::string_view text) {
  std::string digits;
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) {
    digits = std::string(text);
  } else {
    // A dot needs a digit before it and exactly one character after it: ".9" and "8.91" fail,
    // "8.9" gives "89".
    if (dot == 0 || dot + 2 != text.size()) return std::nullopt;
    digits = std::string(text.substr(0, dot)) + std::string(text.substr(dot + 1));
  }
  // At most four digits keeps the value below 10000, so the loop cannot overflow.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<GpuInfo> ParseStandInGpu(std::string_view text) {
  // The model may itself contain colons: the vendor ends at the first, the architecture starts
  // after the last.
  const size_t first = text.find(':');
  const size_t last = text.rfind(':');
  // Equal positions mean a single colon, as in "NVIDIA:RTX", which leaves no model.
  if (first == std::string_view::npos || first == last) return std::nullopt;
  GpuInfo gpu;
  gpu.vendor = std::string(text.substr(0, first));
  gpu.model = std::string(text.substr(first + 1, last - first - 1));
  const auto architecture = ParseArchitecture(text.substr(last + 1));
  if (gpu.vendor.empty() || gpu.model.empty() || !architecture) return std::nullopt;
  gpu.architecture = *architecture;
  return gpu;
}

}  // namespace quellix

/*
 * Turns PCI database names into one model text. MarketingName takes the bracketed tail of the
 * device name, and ComposePciModelText prefixes that with a short or database vendor name unless
 * the name already begins with it.
 */
#include "launcher/probe/pci_model_text.h"

#include "launcher/probe/gpu_choice.h"

namespace quellix {
namespace {

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) {
      // Lowers ASCII letters only, so other bytes, including UTF-8 sequences, must match exactly.
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// "AD104 [GeForce RTX 4070]" -> "GeForce RTX 4070"; names without a bracketed tail stay whole.
std::string_view MarketingName(std::string_view device_name) {
  if (device_name.empty() || device_name.back() != ']') return device_name;
  const size_t open = device_name.rfind('[');
  // Needs at least one character between the brackets: for "GP104 []" open + 2 equals the size, so
  // the name stays whole.
  if (open == std::string_view::npos || open + 2 >= device_name.size()) return device_name;
  return device_name.substr(open + 1, device_name.size() - open - 2);
}

}  // namespace

std::string ComposePciModelText(uint32_t vendor_id, std::string_view vendor_database_name,
                                std::string_view device_database_name) {
  const std::string_view name = MarketingName(device_database_name);
  if (name.empty()) return {};
  const GpuVendor vendor = VendorForPciId(vendor_id);
  // Vendors with a positive priority from VendorForPciId use its short name; others keep the
  // database name.
  const std::string_view vendor_name = vendor.priority > 0 ? vendor.name : vendor_database_name;
  // "[NVIDIA RTX 5000 Ada]" already starts with "NVIDIA", so it gets no second prefix.
  if (vendor_name.empty() || StartsWithIgnoringAsciiCase(name, vendor_name)) {
    return std::string(name);
  }
  return std::string(vendor_name) + " " + std::string(name);
}

}  // namespace quellix

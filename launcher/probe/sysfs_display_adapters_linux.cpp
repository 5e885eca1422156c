/*
 * Lists display-class PCI devices from sysfs and gives each a model name.
 * ListDisplayAdaptersFromSysfs walks bus/pci/devices under the given root and sorts it by address.
 * It keeps devices whose class has base class 0x03 and whose vendor id reads as 16 bits. The model
 * then comes from the NVIDIA driver's information file, the supplied name lookup or
 * UnknownModelText, in that order, and is finally cut by TruncateToUtf16Units.
 */
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/probe/gpu_choice.h"
#include "launcher/probe/sysfs_display_adapters.h"

namespace quellix {
namespace {

// The top byte of the 24-bit class code: "0x030000" shifted right by 16 gives 0x03.
constexpr unsigned long kDisplayControllerBaseClass = 0x03;

std::string ReadSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file reads as empty, which every caller treats as absent.
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string_view Trim(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// sysfs writes ids as "0x10de\n"; anything else is treated as unreadable.
std::optional<unsigned long> ReadHexId(const std::filesystem::path& path) {
  const std::string text(Trim(ReadSmallFile(path)));
  // At most ten characters, "0x" plus eight hex digits; a bare "0x" fails the size check.
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  unsigned long value = 0;
  const char* first = text.data() + 2;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value, 16);
  // Rejects trailing junk such as "0x10dez" as well as pieces from_chars cannot start reading.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

std::string UnknownModelText(uint32_t vendor_id, uint32_t device_id) {
  const GpuVendor vendor = VendorForPciId(vendor_id);
  char text[64];
  // Known vendors give "AMD device ffff"; others give "PCI device 1af4:1050", both as four-digit
  // lower-case hex.
  if (vendor.priority > 0) {
    std::snprintf(text, sizeof text, "%.*s device %04x", static_cast<int>(vendor.name.size()),
                  vendor.name.data(), static_cast<unsigned>(device_id));
  } else {
    std::snprintf(text, sizeof text, "PCI device %04x:%04x", static_cast<unsigned>(vendor_id),
                  static_cast<unsigned>(device_id));
  }
  return text;
}

}  // namespace

std::string TruncateToUtf16Units(std::string_view text, size_t max_units) {
  std::u16string units = Utf8ToUtf16(text);
  // Text that already fits is returned unchanged, without the UTF-16 round trip.
  if (units.size() <= max_units) return std::string(text);
  units.resize(max_units);
  // A surrogate pair cut in half is dropped whole.
  if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
  return Utf16ToUtf8(units);
}

std::string ModelFromNvidiaInformation(std::string_view information) {
  constexpr std::string_view kKey = "Model:";
  size_t start = 0;
  while (start < information.size()) {
    size_t end = information.find('\n', start);
    if (end == std::string_view::npos) end = information.size();
    const std::string_view line = information.substr(start, end - start);
    // Only a line beginning exactly with "Model:" matches; tabs, spaces and a trailing \r around
    // the value are trimmed.
    if (line.substr(0, kKey.size()) == kKey) return std::string(Trim(line.substr(kKey.size())));
    // After the last line, end + 1 passes the size and ends the loop.
    start = end + 1;
  }
  return {};
}

std::vector<GpuAdapter> ListDisplayAdaptersFromSysfs(const PciProbeRoots& roots,
                                                     const PciNameLookup& lookup_name) {
  std::vector<std::filesystem::path> devices;
  std::error_code ec;
  // An error opening or advancing the directory ends the walk quietly, so a missing tree gives no
  // adapters.
  for (std::filesystem::directory_iterator it(roots.sysfs / "bus" / "pci" / "devices", ec), end;
       !ec && it != end; it.increment(ec)) {
    devices.push_back(it->path());
  }
  // Addresses are fixed-width lower-case hex ("0000:01:00.0"), so text order is bus order.
  std::sort(devices.begin(), devices.end(),
            [](const auto& a, const auto& b) { return a.filename() < b.filename(); });

  std::vector<GpuAdapter> adapters;
  for (const std::filesystem::path& device : devices) {
    const auto pci_class = ReadHexId(device / "class");
    // Class "0x038000" passes as 0x03; the audio class "0x040300" does not.
    if (!pci_class || (*pci_class >> 16) != kDisplayControllerBaseClass) continue;
    const auto vendor_id = ReadHexId(device / "vendor");
    // Ids wider than 16 bits are skipped, since the name lookup takes uint16_t.
    if (!vendor_id || *vendor_id > 0xFFFF) continue;
    // An unreadable device id becomes 0 instead of dropping the device.
    const uint32_t device_id = ReadHexId(device / "device").value_or(0) & 0xFFFF;

    GpuAdapter adapter;
    adapter.vendor_id = static_cast<uint32_t>(*vendor_id);
    // Only NVIDIA devices consult the driver's information file, found by the sysfs directory name
    // as its address.
    if (adapter.vendor_id == kPciVendorNvidia) {
      adapter.model = ModelFromNvidiaInformation(
          ReadSmallFile(roots.nvidia_proc / "gpus" / device.filename() / "information"));
    }
    // An empty function object skips the database step.
    if (adapter.model.empty() && lookup_name) {
      adapter.model =
          lookup_name(static_cast<uint16_t>(adapter.vendor_id), static_cast<uint16_t>(device_id));
    }
    if (adapter.model.empty()) adapter.model = UnknownModelText(adapter.vendor_id, device_id);
    // Applies to every source, the UnknownModelText fallback included.
    adapter.model = TruncateToUtf16Units(adapter.model, kMaxGpuModelUnits);
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

}  // namespace quellix

extern "C" {
#include <pci/pci.h>
}

#include "launcher/probe/pci_model_text.h"
#include "launcher/probe/pci_names.h"

namespace quellix {
namespace {

// libpci prints warnings (such as a missing name database) to standard error; here they only
// mean "no name". Name lookups need no pci_init, so the bus is never scanned.
void IgnoreMessage(char*, ...) {}

}  // namespace

std::string LookupPciModelText(uint16_t vendor_id, uint16_t device_id) {
  pci_access* access = pci_alloc();
  if (access == nullptr) return {};
  access->warning = IgnoreMessage;
  access->debug = IgnoreMessage;

  char vendor_name[256];
  char device_name[256];
  const int flags = PCI_LOOKUP_NO_NUMBERS;
  const char* vendor = pci_lookup_name(access, vendor_name, sizeof vendor_name,
                                       flags | PCI_LOOKUP_VENDOR, vendor_id);
  const char* device = pci_lookup_name(access, device_name, sizeof device_name,
                                       flags | PCI_LOOKUP_DEVICE, vendor_id, device_id);
  std::string model = device == nullptr
                          ? std::string()
                          : ComposePciModelText(vendor_id, vendor ? vendor : "", device);
  pci_cleanup(access);
  return model;
}

}  // namespace quellix

// Platform seam (Linux): names from the system's PCI name database through libpci.
#pragma once

#include <cstdint>
#include <string>

namespace quellix {

// ComposePciModelText over the database's vendor and device names; empty when the database does
// not know the device or cannot be read.
std::string LookupPciModelText(uint16_t vendor_id, uint16_t device_id);

}  // namespace quellix

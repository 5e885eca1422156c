/*
 * Lists Linux graphics adapters from display-class PCI devices in sysfs, naming each model through
 * the PCI name lookup.
 */
#include "launcher/probe/gpu_adapters.h"
#include "launcher/probe/pci_names.h"
#include "launcher/probe/sysfs_display_adapters.h"

namespace quellix {

std::vector<GpuAdapter> ListGpuAdapters() {
  return ListDisplayAdaptersFromSysfs(PciProbeRoots{}, LookupPciModelText);
}

}  // namespace quellix

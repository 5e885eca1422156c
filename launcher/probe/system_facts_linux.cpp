#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "launcher/probe/system_facts.h"

namespace quellix {
// The nearest Linux equivalents of the Windows fields:
// - computer name: the host name (Linux allows up to 64 bytes, so it is not cut to 15);
// - system root: "/", the root of the system's file tree;
// - volume serial: the root file system's id from statvfs, derived from the file system's UUID
//   on ext4, XFS and Btrfs, so it stays across reboots and changes when the volume is re-created;
// - processor numbers: the Windows constants for the running machine type (uname), as
//   GetNativeSystemInfo would report them.
FingerprintFields ReadFingerprintFields() {
  FingerprintFields fields;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) fields.computer_name = host;
  fields.system_root.assign(1, '/');  // the root of the one file tree
  struct statvfs root_info {};
  if (statvfs("/", &root_info) == 0) fields.volume_serial = FoldFileSystemId(root_info.f_fsid);
  struct utsname system {};
  if (uname(&system) == 0) {
    const ProcessorNumbers numbers = ProcessorNumbersForMachine(system.machine);
    fields.processor_type = numbers.type;
    fields.processor_architecture = numbers.architecture;
  } else {
    fields.processor_architecture = ProcessorNumbersForMachine("").architecture;
  }
  return fields;
}

}  // namespace quellix

#include <sys/stat.h>

#include "launcher/install/checksum_manifest_stat.h"

namespace quellix::manifest {

bool IsNonEmptyRegularFile(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace quellix::manifest

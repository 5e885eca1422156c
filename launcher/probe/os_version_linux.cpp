/*
 * Builds the Linux OS version text from the distribution name in os-release and the kernel release
 * from uname, joined by LinuxVersionText.
 */
#include <sys/utsname.h>

#include <fstream>
#include <iterator>

#include "launcher/probe/os_version.h"

namespace quellix {
namespace {

std::string ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives an empty string, which GetOsVersionText takes as absent
  // before trying the next path.
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string GetOsVersionText() {
  // /etc/os-release overrides the vendor's copy in /usr/lib, as os-release(5) prescribes.
  std::string os_release = ReadWholeFile("/etc/os-release");
  if (os_release.empty()) os_release = ReadWholeFile("/usr/lib/os-release");
  struct utsname system {};
  // A failed uname leaves the release empty, and the tests show that an empty release yields the
  // name alone.
  const std::string kernel_release = uname(&system) == 0 ? system.release : "";
  return LinuxVersionText(DistributionNameFromOsRelease(os_release), kernel_release);
}

}  // namespace quellix

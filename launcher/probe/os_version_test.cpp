/*
 * Table tests for the version-text helpers, plus one check against the running machine.
 * WindowsVersionText is driven by major, minor and build numbers, DistributionNameFromOsRelease by
 * raw os-release text, and LinuxVersionText by a name and a kernel release. ThisMachine reads
 * os-release and uname itself and expects GetOsVersionText to produce the same text.
 */
#include "launcher/probe/os_version.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include <fstream>
#include <iterator>

namespace quellix {
namespace {

TEST(OsVersion, WindowsNamingTable) {
  // Build 22000 is the boundary: 10.0 from 22000 up reads as Windows 11 and 21999 still as Windows
  // 10. Pairs without a known name fall back to "Windows NT major.minor", and no version at all
  // gives plain "Windows 10".
  const struct {
    std::optional<WindowsVersion> version;
    const char* text;
  } cases[] = {
      {WindowsVersion{10, 0, 22631}, "Windows 11 (Build 22631)"},
      {WindowsVersion{10, 0, 22000}, "Windows 11 (Build 22000)"},
      {WindowsVersion{10, 0, 21999}, "Windows 10 (Build 21999)"},
      {WindowsVersion{10, 0, 19045}, "Windows 10 (Build 19045)"},
      {WindowsVersion{6, 3, 9600}, "Windows 8.1 (Build 9600)"},
      {WindowsVersion{6, 2, 9200}, "Windows 8 (Build 9200)"},
      {WindowsVersion{6, 1, 7601}, "Windows 7 (Build 7601)"},
      {WindowsVersion{6, 0, 6002}, "Windows NT 6.0 (Build 6002)"},
      {WindowsVersion{10, 1, 30000}, "Windows NT 10.1 (Build 30000)"},
      {std::nullopt, "Windows 10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsVersionText(c.version), c.text);
  }
}

TEST(OsVersion, DistributionNameFromOsRelease) {
  // Cases cover double and single quotes, backslash escapes, a CRLF line end, NAME used when
  // PRETTY_NAME is absent, a key that merely ends in PRETTY_NAME, and the "Linux" fallback.
  const struct {
    const char* os_release;
    const char* name;
  } cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\nPRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
      {"NAME=\"Arch Linux\"\n", "Arch Linux"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ bye\"\n", "Say \"hi\" \\ bye"},
      {"PRETTY_NAME=Plain\r\n", "Plain"},
      {"XPRETTY_NAME=\"No\"\nID=x\n", "Linux"},
      {"", "Linux"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DistributionNameFromOsRelease(c.os_release), c.name) << c.os_release;
  }
}

TEST(OsVersion, LinuxTextCarriesTheKernelRelease) {
  EXPECT_EQ(LinuxVersionText("Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64"),
            "Debian GNU/Linux 12 (bookworm) (Build 6.1.0-18-amd64)");
  // An empty kernel release drops the " (Build ...)" suffix entirely.
  EXPECT_EQ(LinuxVersionText("Linux", ""), "Linux");
}

#ifndef _WIN32
TEST(OsVersion, ThisMachine) {
  std::string os_release;
  // Mirrors GetOsVersionText's order: /usr/lib/os-release is used only when /etc/os-release reads
  // as empty.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path, std::ios::binary);
    os_release.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!os_release.empty()) break;
  }
  struct utsname system {};
  ASSERT_EQ(uname(&system), 0);
  // Built by hand rather than through LinuxVersionText, so the suffix format is checked a second
  // time.
  const std::string expected =
      DistributionNameFromOsRelease(os_release) + " (Build " + system.release + ")";
  EXPECT_EQ(GetOsVersionText(), expected);
}
#endif

}  // namespace
}  // namespace quellix

/*
 * Tests the sysfs adapter listing against a fake directory tree and a fixed two-entry name table,
 * so the results do not depend on the machine. It also tests truncation and the NVIDIA information
 * parsing, and, in the last test, the system's own libpci database. FakePciTree writes class,
 * vendor and device files under a temporary root laid out like /sys/bus/pci/devices and the NVIDIA
 * proc tree; roots() points ListDisplayAdaptersFromSysfs at them.
 */
#include "launcher/probe/sysfs_display_adapters.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "launcher/probe/pci_names.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using testing::TempDir;
using testing::WriteFile;

// A fake /sys and /proc/driver/nvidia built file by file, as the kernel lays them out.
class FakePciTree {
 public:
  // Both roots lie inside the same temporary directory, so one TempDir holds the whole fake tree.
  PciProbeRoots roots() const { return {dir_ / "sys", dir_ / "proc-nvidia"}; }

  void AddDevice(const std::string& address, const char* pci_class, const char* vendor,
                 const char* device) {
    const auto folder = dir_ / "sys" / "bus" / "pci" / "devices" / address;
    // A null argument leaves that file out, which models an unreadable attribute.
    if (pci_class) WriteFile(folder / "class", pci_class);
    if (vendor) WriteFile(folder / "vendor", vendor);
    if (device) WriteFile(folder / "device", device);
  }
  void AddNvidiaInformation(const std::string& address, const std::string& text) {
    WriteFile(dir_ / "proc-nvidia" / "gpus" / address / "information", text);
  }

 private:
  TempDir dir_;
};

// A name database of two entries, so the reader's tests do not depend on the system's copy.
std::string FakeNames(uint16_t vendor, uint16_t device) {
  // Keyed by vendor and device id pairs; any other pair gives an empty string, which the reader
  // treats as unknown.
  static const std::map<std::pair<uint16_t, uint16_t>, std::string> names = {
      {{0x8086, 0x3E92}, "Intel UHD Graphics 630"},
      {{0x10DE, 0x2786}, "NVIDIA GeForce RTX 4070"},
  };
  const auto it = names.find({vendor, device});
  return it == names.end() ? "" : it->second;
}

TEST(SysfsDisplayAdapters, ListsDisplayDevicesInBusOrder) {
  FakePciTree tree;
  // Created out of order on purpose; directory order is not bus order.
  tree.AddDevice("0000:01:00.0", "0x030000\n", "0x10de\n", "0x2786\n");
  tree.AddDevice("0000:00:02.0", "0x030000\n", "0x8086\n", "0x3e92\n");
  tree.AddDevice("0000:00:1f.3", "0x040300\n", "0x8086\n", "0xa348\n");  // audio: skipped
  tree.AddDevice("0000:00:00.0", "0x060000\n", "0x8086\n", "0x3e0f\n");  // host bridge
  tree.AddDevice("0000:02:00.0", "0x038000\n", "0x1002\n", "0xffff\n");  // display, unnamed
  tree.AddDevice("0000:03:00.0", "0x030200\n", "0x1af4\n", "0x1050\n");  // 3D, other vendor
  // Still a display controller, but without a vendor file it is skipped.
  tree.AddDevice("0000:04:00.0", "0x030000\n", nullptr, "0x1111\n");     // vendor unreadable
  // A class that fails ReadHexId drops the device before its vendor is even read.
  tree.AddDevice("0000:05:00.0", "garbage\n", "0x10de\n", "0x2786\n");   // class unreadable
  tree.AddDevice("0001:00:00.0", "0x030100\n", "0x8086\n", "0x3e92\n");  // XGA, next domain

  // In address order: 0000:00:02.0 and 0000:01:00.0 are named from the table, and 0000:02:00.0 is
  // an unnamed AMD device. 0000:03:00.0 takes the PCI form because its vendor is unknown, and
  // 0001:00:00.0 is in the second domain.
  const std::vector<GpuAdapter> expected = {
      {0x8086, "Intel UHD Graphics 630"}, {0x10DE, "NVIDIA GeForce RTX 4070"},
      {0x1002, "AMD device ffff"},        {0x1AF4, "PCI device 1af4:1050"},
      {0x8086, "Intel UHD Graphics 630"},
  };
  EXPECT_EQ(ListDisplayAdaptersFromSysfs(tree.roots(), FakeNames), expected);
}

TEST(SysfsDisplayAdapters, NvidiaDriverModelNameComesFirst) {
  FakePciTree tree;
  tree.AddDevice("0000:01:00.0", "0x030000\n", "0x10de\n", "0x2786\n");
  tree.AddDevice("0000:02:00.0", "0x030200\n", "0x10de\n", "0x2786\n");
  // The driver's model wins over the table entry, which would lack "SUPER".
  tree.AddNvidiaInformation("0000:01:00.0",
                            "Model: \t\t NVIDIA GeForce RTX 4070 SUPER\nIRQ:   \t\t 185\n"
                            "GPU UUID: \t GPU-0000\n");
  // The second GPU's information file has no model line: the database names it.
  tree.AddNvidiaInformation("0000:02:00.0", "IRQ:   \t\t 186\n");

  const std::vector<GpuAdapter> expected = {
      {0x10DE, "NVIDIA GeForce RTX 4070 SUPER"},
      {0x10DE, "NVIDIA GeForce RTX 4070"},
  };
  EXPECT_EQ(ListDisplayAdaptersFromSysfs(tree.roots(), FakeNames), expected);
}

TEST(SysfsDisplayAdapters, ModelTextIsCutTo128Units) {
  FakePciTree tree;
  tree.AddDevice("0000:01:00.0", "0x030000\n", "0x10de\n", "0x2786\n");
  // 200 ASCII characters are 200 UTF-16 units, cut to 128.
  tree.AddNvidiaInformation("0000:01:00.0", "Model: " + std::string(200, 'M') + "\n");
  const auto adapters = ListDisplayAdaptersFromSysfs(tree.roots(), FakeNames);
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].model, std::string(128, 'M'));
}

TEST(SysfsDisplayAdapters, TruncateToUtf16Units) {
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, two UTF-16 units
  // The "ét" case shows the limit counts UTF-16 units, not bytes: two units keep three bytes of
  // UTF-8.
  const struct {
    std::string text;
    size_t max_units;
    std::string expected;
  } cases[] = {
      {"GeForce", 128, "GeForce"},
      {"GeForce", 3, "GeF"},
      {"ab" + clef, 4, "ab" + clef},
      {"ab" + clef, 3, "ab"},  // half a surrogate pair is dropped
      {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TruncateToUtf16Units(c.text, c.max_units), c.expected) << c.text;
  }
}

TEST(SysfsDisplayAdapters, MissingTreeGivesNoAdapters) {
  // Nothing has been written under sys, so the devices directory does not exist.
  FakePciTree tree;
  EXPECT_TRUE(ListDisplayAdaptersFromSysfs(tree.roots(), FakeNames).empty());
}

TEST(SysfsDisplayAdapters, NvidiaInformationModelLine) {
  // Cases cover a model line that is not first, a CRLF end, no model line, empty text and a key
  // with no value.
  const struct {
    const char* information;
    const char* model;
  } cases[] = {
      {"Model: \t\t NVIDIA GeForce RTX 4070\nIRQ: 1\n", "NVIDIA GeForce RTX 4070"},
      {"IRQ: 1\nModel:\tTesla T4\r\n", "Tesla T4"},
      {"IRQ: 1\n", ""},
      {"", ""},
      {"Model:", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelFromNvidiaInformation(c.information), c.model) << c.information;
  }
}

// The system's real PCI name database, through libpci, finds the marketing names.
TEST(SysfsDisplayAdapters, LibpciNamesKnownDevices) {
  // Depends on the machine's PCI name database holding these entries; device 0xFFFF is unknown and
  // must give empty text.
  const struct {
    uint16_t vendor;
    uint16_t device;
    const char* model;
  } cases[] = {
      {0x10DE, 0x2786, "NVIDIA GeForce RTX 4070"},
      {0x10DE, 0x1B80, "NVIDIA GeForce GTX 1080"},
      {0x8086, 0x3E92, "Intel UHD Graphics 630"},
      {0x10DE, 0xFFFF, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LookupPciModelText(c.vendor, c.device), c.model) << std::hex << c.device;
  }
}

}  // namespace
}  // namespace quellix

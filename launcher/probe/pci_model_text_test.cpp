/*
 * Table test of ComposePciModelText over database entries from several vendors, including names
 * without brackets, empty brackets, an empty vendor name and an empty device name.
 */
#include "launcher/probe/pci_model_text.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

// Ids 0x10DE, 0x1002 and 0x8086 take the short names NVIDIA, AMD and Intel; 0x1AF4 keeps its full
// database name, and an empty database vendor adds no prefix at all.
TEST(PciModelText, MarketingNameWithShortVendor) {
  const struct {
    uint32_t vendor_id;
    const char* vendor_name;
    const char* device_name;
    const char* expected;
  } cases[] = {
      {0x10DE, "NVIDIA Corporation", "AD104 [GeForce RTX 4070]", "NVIDIA GeForce RTX 4070"},
      {0x10DE, "NVIDIA Corporation", "GA102GL [RTX A6000]", "NVIDIA RTX A6000"},
      {0x10DE, "NVIDIA Corporation", "TU104GL [Quadro RTX 4000]", "NVIDIA Quadro RTX 4000"},
      {0x10DE, "NVIDIA Corporation", "[NVIDIA RTX 5000 Ada]", "NVIDIA RTX 5000 Ada"},
      {0x1002, "Advanced Micro Devices, Inc. [AMD/ATI]", "Navi 31 [Radeon RX 7900 XT/7900 XTX]",
       "AMD Radeon RX 7900 XT/7900 XTX"},
      {0x8086, "Intel Corporation", "CoffeeLake-S GT2 [UHD Graphics 630]",
       "Intel UHD Graphics 630"},
      {0x8086, "Intel Corporation", "HD Graphics 530", "Intel HD Graphics 530"},
      {0x1AF4, "Red Hat, Inc.", "Virtio 1.0 GPU", "Red Hat, Inc. Virtio 1.0 GPU"},
      {0x1234, "", "Bochs display", "Bochs display"},
      {0x10DE, "NVIDIA Corporation", "GP104 []", "NVIDIA GP104 []"},  // empty brackets stay
      {0x10DE, "NVIDIA Corporation", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposePciModelText(c.vendor_id, c.vendor_name, c.device_name), c.expected)
        << c.device_name;
  }
}

}  // namespace
}  // namespace quellix

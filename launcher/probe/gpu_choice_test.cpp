/*
 * Checks the pure GPU rules: which adapter wins by vendor rank, how PCI vendor ids map to names
 * and ranks, and how model text maps to an architecture through the ordered pattern table.
 */
#include "launcher/probe/gpu_choice.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

struct ChoiceCase {
  const char* name;
  std::vector<GpuAdapter> adapters;
  GpuInfo expected;
};

// ChooseAdapter never sets an architecture, so every expected value ends in 0. An empty list keeps
// the default Unknown names, because nothing beats the starting rank of -1. A lone unknown-vendor
// adapter still supplies its own model at rank 0.
TEST(GpuChoice, FirstAdapterOfTheBestVendorWins) {
  const ChoiceCase cases[] = {
      {"nothing found", {}, {"Unknown", "Unknown GPU", 0}},
      {"laptop lists Intel first, NVIDIA second",
       {{0x8086, "Intel(R) UHD Graphics 630"}, {0x10DE, "NVIDIA GeForce RTX 4070 Laptop GPU"}},
       {"NVIDIA", "NVIDIA GeForce RTX 4070 Laptop GPU", 0}},
      {"two NVIDIA adapters: the first enumerated",
       {{0x10DE, "NVIDIA GeForce RTX 3090"}, {0x10DE, "NVIDIA GeForce RTX 4090"}},
       {"NVIDIA", "NVIDIA GeForce RTX 3090", 0}},
      {"software rasteriser only keeps its own name",
       {{0x1414, "Microsoft Basic Render Driver"}},
       {"Unknown", "Microsoft Basic Render Driver", 0}},
      {"two unknown adapters: the first",
       {{0x1AF4, "Red Hat, Inc. Virtio 1.0 GPU"}, {0x1414, "Microsoft Basic Render Driver"}},
       {"Unknown", "Red Hat, Inc. Virtio 1.0 GPU", 0}},
      {"AMD by its 0x1022 id",
       {{0x1022, "AMD Radeon(TM) Graphics"}},
       {"AMD", "AMD Radeon(TM) Graphics", 0}},
      {"AMD by its 0x1002 id beats Intel",
       {{0x8086, "Intel Arc A770"}, {0x1002, "AMD Radeon RX 7900 XTX"}},
       {"AMD", "AMD Radeon RX 7900 XTX", 0}},
      {"NVIDIA beats AMD listed first",
       {{0x1002, "AMD Radeon RX 6600"}, {0x10DE, "NVIDIA GeForce GTX 1080"}},
       {"NVIDIA", "NVIDIA GeForce GTX 1080", 0}},
      {"Intel beats the software rasteriser listed first",
       {{0x1414, "Microsoft Basic Render Driver"}, {0x8086, "Intel(R) Iris(R) Xe Graphics"}},
       {"Intel", "Intel(R) Iris(R) Xe Graphics", 0}},
      {"an empty model text is kept as it is", {{0x8086, ""}}, {"Intel", "", 0}},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(ChooseAdapter(c.adapters), c.expected) << c.name;
  }
}

// Includes ids outside the table, 0x0000 and 0x10DF, which must fall to Unknown with rank 0;
// failure messages print ids in hex.
TEST(GpuChoice, VendorTable) {
  const struct {
    uint32_t id;
    std::string_view name;
    int priority;
  } cases[] = {
      {0x10DE, "NVIDIA", 3},  {0x1002, "AMD", 2},     {0x1022, "AMD", 2},     {0x8086, "Intel", 1},
      {0x1414, "Unknown", 0}, {0x0000, "Unknown", 0}, {0x10DF, "Unknown", 0},
  };
  for (const auto& c : cases) {
    const GpuVendor vendor = VendorForPciId(c.id);
    EXPECT_EQ(vendor.name, c.name) << std::hex << c.id;
    EXPECT_EQ(vendor.priority, c.priority) << std::hex << c.id;
  }
}

// A text matching no pattern, such as GTX 980 or the empty string, gives 0. The inline notes mark
// the cases where first-match order or plain substring search decides the result.
TEST(GpuChoice, ModelPatternTableInOrder) {
  const struct {
    const char* model;
    uint32_t architecture;
  } cases[] = {
      {"NVIDIA GeForce RTX 5090", 120},
      {"NVIDIA RTX PRO 6000 Blackwell Workstation Edition", 120},
      {"NVIDIA GeForce RTX 4070", 89},
      {"NVIDIA RTX 5000 Ada Generation", 120},  // "RTX 50" comes before "ADA"
      {"NVIDIA RTX 2000 Ada Generation", 89},
      {"Quadro RTX 4000", 89},  // "RTX 40" although it is a Turing card
      {"NVIDIA GeForce RTX 3060 Ti", 86},
      {"NVIDIA A100 (Ampere)", 86},
      {"NVIDIA GeForce RTX 2080 SUPER", 75},
      {"NVIDIA TITAN RTX (Turing)", 75},
      {"NVIDIA GeForce GTX 1660 SUPER", 75},
      {"NVIDIA GeForce GTX 1080 Ti", 61},
      {"NVIDIA Quadro P4000 (Pascal)", 61},
      {"NVIDIA GeForce GTX 980", 0},
      {"NVIDIA Cicada Edition", 89},    // "ADA" inside another word still matches
      {"nvidia geforce rtx 4090", 89},  // matching ignores case
      {"RTX40", 0},                     // the space is part of the pattern
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArchitectureFromModelName(c.model), c.architecture) << c.model;
  }
}

}  // namespace
}  // namespace quellix

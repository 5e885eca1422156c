/*
 * Checks ParseStandInGpu against a table of inputs, each with whether it should parse and, when it
 * does, the expected vendor, model and architecture.
 */
#include "launcher/app/stand_in_gpu.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(ParseStandInGpuTest, Table) {
  struct Case {
    const char* text;
    bool valid;
    GpuInfo expected;
  };
  // "8.9" and "86" both parse as digit runs, and "0" is accepted because a dotless ARCH needs only
  // digits.
  const Case cases[] = {
      {"NVIDIA:GeForce RTX 4090:8.9", true, {"NVIDIA", "GeForce RTX 4090", 89}},
      {"NVIDIA:GeForce RTX 3060:86", true, {"NVIDIA", "GeForce RTX 3060", 86}},
      {"AMD:Radeon RX 7900 XTX:0", true, {"AMD", "Radeon RX 7900 XTX", 0}},
      {"NVIDIA:Model: with colon:7.5", true, {"NVIDIA", "Model: with colon", 75}},
      {"NVIDIA:RTX", false, {}},
      {"NVIDIA", false, {}},
      {":RTX:8.9", false, {}},
      {"NVIDIA::8.9", false, {}},
      {"NVIDIA:RTX:", false, {}},
      {"NVIDIA:RTX:8.x", false, {}},
      {"NVIDIA:RTX:8.91", false, {}},
      {"NVIDIA:RTX:.9", false, {}},
  };
  for (const auto& c : cases) {
    const auto gpu = ParseStandInGpu(c.text);
    // Stops at the first case with the wrong validity, naming its input.
    ASSERT_EQ(gpu.has_value(), c.valid) << c.text;
    if (gpu) {
      EXPECT_EQ(*gpu, c.expected) << c.text;
    }
  }
}

}  // namespace
}  // namespace quellix

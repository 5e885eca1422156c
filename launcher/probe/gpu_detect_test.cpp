#include "launcher/probe/gpu_detect.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(GpuDetect, StandInGpuReplacesDetection) {
  SetStandInGpu({"NVIDIA", "NVIDIA GeForce RTX 4090 (stand-in)", 89});
  EXPECT_EQ(DetectGpu(), (GpuInfo{"NVIDIA", "NVIDIA GeForce RTX 4090 (stand-in)", 89}));
  SetStandInGpu({"AMD", "AMD Radeon RX 7900 XTX", 0});
  EXPECT_EQ(DetectGpu().vendor, "AMD");
  ClearStandInGpu();
  EXPECT_NE(DetectGpu().model, "AMD Radeon RX 7900 XTX");
}

TEST(GpuDetect, ParseStandInGpu) {
  const struct {
    const char* text;
    bool ok;
    GpuInfo gpu;
  } cases[] = {
      {"NVIDIA:NVIDIA GeForce RTX 4090:89", true, {"NVIDIA", "NVIDIA GeForce RTX 4090", 89}},
      {"AMD:AMD Radeon RX 7900 XTX:0", true, {"AMD", "AMD Radeon RX 7900 XTX", 0}},
      {"Intel:Arc: A770:0", true, {"Intel", "Arc: A770", 0}},
      {"Unknown:Unknown GPU:0", true, {"Unknown", "Unknown GPU", 0}},
      {"NVIDIA:RTX 5090:120", true, {"NVIDIA", "RTX 5090", 120}},
      {"nvidia:RTX 5090:120", false, {}},
      {"NVIDIA:RTX 5090", false, {}},
      {"NVIDIA::89", false, {}},
      {"NVIDIA:RTX:", false, {}},
      {"NVIDIA:RTX:8.9", false, {}},
      {"NVIDIA:RTX:-1", false, {}},
      {"NVIDIA:RTX:10000", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    GpuInfo gpu;
    std::string error;
    EXPECT_EQ(ParseStandInGpu(c.text, &gpu, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(gpu, c.gpu) << c.text;
      EXPECT_TRUE(error.empty()) << c.text;
    } else {
      EXPECT_EQ(gpu, GpuInfo{}) << "left untouched: " << c.text;
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
}

}  // namespace
}  // namespace quellix

#include "launcher/probe/gpu_detect.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(GpuDetect, StandInGpuReplacesDetection) {
  SetStandInGpu({"NVIDIA", "NVIDIA GeForce RTX 4090 (stand-in)", 89});
  EXPECT_EQ(DetectGpu(), (GpuInfo{"NVIDIA", "NVIDIA GeForce RTX 4090 (stand-in)", 89}));
  // A second set replaces the first.
  SetStandInGpu({"AMD", "AMD Radeon RX 7900 XTX", 0});
  EXPECT_EQ(DetectGpu().vendor, "AMD");
  ClearStandInGpu();
  EXPECT_NE(DetectGpu().model, "AMD Radeon RX 7900 XTX");
}

// The one reader of the stand-in switch, shared by the launcher and quellixctl.
TEST(GpuDetect, ParseStandInGpu) {
  const struct {
    const char* text;
    bool ok;
    GpuInfo gpu;
  } cases[] = {
      {"NVIDIA:NVIDIA GeForce RTX 4090:89", true, {"NVIDIA", "NVIDIA GeForce RTX 4090", 89}},
      {"NVIDIA:GeForce RTX 4090:8.9", true, {"NVIDIA", "GeForce RTX 4090", 89}},
      {"NVIDIA:Model: with colon:7.5", true, {"NVIDIA", "Model: with colon", 75}},
      {"AMD:AMD Radeon RX 7900 XTX:0", true, {"AMD", "AMD Radeon RX 7900 XTX", 0}},
      {"Intel:Arc: A770:0", true, {"Intel", "Arc: A770", 0}},
      {"Unknown:Unknown GPU:0", true, {"Unknown", "Unknown GPU", 0}},
      {"NVIDIA:RTX 5090:120", true, {"NVIDIA", "RTX 5090", 120}},
      {"NVIDIA:RTX 5090:12.0", true, {"NVIDIA", "RTX 5090", 120}},
      {"NVIDIA:RTX:9999", true, {"NVIDIA", "RTX", 9999}},
      {"nvidia:RTX 5090:120", false, {}},
      {"Matrox:G200:0", false, {}},
      {":RTX:8.9", false, {}},
      {"NVIDIA", false, {}},
      {"NVIDIA:RTX 5090", false, {}},
      {"NVIDIA::89", false, {}},
      {"NVIDIA:RTX:", false, {}},
      {"NVIDIA:RTX:8.x", false, {}},
      {"NVIDIA:RTX:8.91", false, {}},
      {"NVIDIA:RTX:.9", false, {}},
      {"NVIDIA:RTX:8.", false, {}},
      {"NVIDIA:RTX:-1", false, {}},
      {"NVIDIA:RTX:+1", false, {}},
      {"NVIDIA:RTX:10000", false, {}},
      {"NVIDIA:RTX:99999999999", false, {}},
      {"", false, {}},
  };
  // Valid cases cover colons inside the model, dotted and plain architectures, and the 9999 limit.
  // Every invalid case must give an invalid-input error with a non-empty message, whichever rule
  // it breaks.
  for (const auto& c : cases) {
    const Result<GpuInfo> gpu = ParseStandInGpu(c.text);
    ASSERT_EQ(gpu.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*gpu, c.gpu) << c.text;
    } else {
      EXPECT_EQ(gpu.error().category, ErrorCategory::kInvalidInput) << c.text;
      EXPECT_FALSE(gpu.message().empty()) << c.text;
    }
  }
}

}  // namespace
}  // namespace quellix

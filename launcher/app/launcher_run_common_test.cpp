#include "launcher/app/launcher_run_common.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/probe/gpu_detect.h"

namespace quellix {
namespace {

class ApplyDevSwitchesTest : public ::testing::Test {
 protected:
  ~ApplyDevSwitchesTest() override { ClearStandInGpu(); }

  std::vector<std::string> Apply(const std::string& stand_in_gpu) {
    DevSwitches switches;
    switches.stand_in_gpu = stand_in_gpu;
    std::vector<std::string> warnings;
    ApplyDevSwitches(switches, [&warnings](const std::string& line) { warnings.push_back(line); });
    return warnings;
  }
};

TEST_F(ApplyDevSwitchesTest, AValidStandInGpuReplacesDetectionWithoutWarning) {
  EXPECT_TRUE(Apply("AMD:Radeon RX 7900:0").empty());
  const GpuInfo gpu = DetectGpu();
  EXPECT_EQ(gpu.vendor, "AMD");
  EXPECT_EQ(gpu.model, "Radeon RX 7900");
}

TEST_F(ApplyDevSwitchesTest, AnInvalidStandInGpuIsIgnoredWithOneWarning) {
  SetStandInGpu({"NVIDIA", "kept", 89});
  const std::vector<std::string> warnings = Apply("Acme:Model");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Ignoring --stand-in-gpu=Acme:Model (expected VENDOR:MODEL:ARCH)\n");
  EXPECT_EQ(DetectGpu().model, "kept");
}

TEST_F(ApplyDevSwitchesTest, NoSwitchNoWarning) { EXPECT_TRUE(Apply("").empty()); }

}  // namespace
}  // namespace quellix

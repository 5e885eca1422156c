#include "launcher/probe/version_compare.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(VersionCompare, IsVersionNewer) {
  const struct {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"1.3.0", "1.2.9", true},
      {"1.2.9", "1.3.0", false},
      {"1.2.0", "1.2.0", false},
      {"v1.2.0", "1.2.0", false},  // the v prefix is dropped
      {"V1.2.1", "1.2.0", true},
      {"1.2.1", "v1.2.0", true},
      {"1.2", "1.2.0", false},  // padded to three components
      {"1.2.0", "1.2", false},
      {"1.2.0.5", "1.2.0", false},  // a fourth component is ignored
      {"1.10.0", "1.9.9", true},    // numbers, not text
      {"1.9.9", "1.10.0", false},
      {"1.x.0", "1.0.0", false},  // no digits reads as 0
      {"1.0.0", "1.x.0", false},
      {"1.1x.0", "1.0.9", true},  // trailing non-digits ignored
      {"1. 2.0", "1.1.0", true},  // leading white space allowed
      {"1.+2.0", "1.1.0", true},
      {"1.-1.0", "1.0.0", false},  // negative numbers compare as numbers
      {"1.0.0", "1.-1.0", true},
      {"2.0.0", "1.99999999999.0", true},
      {"1.99999999999.0", "1.0.0", false},  // beyond 32 bits reads as 0
      {"1.2147483647.0", "1.2147483646.0", true},
      {"1.2147483648.0", "1.0.0", false},
      {"", "1.0.0", false},  // an empty a is never newer
      {"", "", false},
      {"0.0.1", "", true},  // anything is newer than nothing
      {"v", "", true},
      {"1..2", "1.0.1", true},
      {"2", "1.9.9", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsVersionNewer(c.a, c.b), c.newer) << "\"" << c.a << "\" vs \"" << c.b << "\"";
  }
}

TEST(VersionCompare, ParseVersionComponents) {
  const struct {
    const char* text;
    std::vector<int32_t> components;
  } cases[] = {
      {"", {}},
      {"v", {0, 0, 0}},
      {"1", {1, 0, 0}},
      {"1.2", {1, 2, 0}},
      {"1.2.3.4", {1, 2, 3, 4}},
      {"V01.002.3", {1, 2, 3}},
      {" 7.\t8.-9", {7, 8, -9}},
      {"1.2.", {1, 2, 0}},
      {"vv1.2.3", {0, 2, 3}},  // only one v is dropped
      {"-2147483648.2147483647.2147483648", {-2147483648, 2147483647, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseVersionComponents(c.text), c.components) << c.text;
  }
}

}  // namespace
}  // namespace quellix

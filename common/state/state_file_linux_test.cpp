#include <gtest/gtest.h>

#include "common/state/state_file.h"
#include "tests/support/temp_dir.h"

namespace quellix::state {
namespace {

// A file that opens but takes no bytes: the failure shows only when the buffered bytes are written
// out on close, and must still be reported.
TEST(StateValueFileFullDevice, WriteFailsWhenTheBytesDoNotLand) {
  testing::TempDir dir;
  std::filesystem::create_symlink("/dev/full", dir / "full.txt");
  const Status written = WriteStateValue(dir / "full.txt", "1.0");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().category, ErrorCategory::kSystem);
}

}  // namespace
}  // namespace quellix::state

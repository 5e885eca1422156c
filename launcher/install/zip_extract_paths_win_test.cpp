#include <gtest/gtest.h>

#include "launcher/install/zip_extract_paths.h"

namespace quellix::zip_paths {
namespace {

// The file-system library hands out Windows paths with backslashes, and joining an entry's
// relative name may leave forward slashes in them: both separate the root from what is inside.
TEST(ZipContainmentWindows, BackslashesAndSlashesBothSeparateTheRoot) {
  const struct {
    const char* target;
    const char* root;
    bool inside;
  } cases[] = {
      {"C:\\i\\engine_staging\\Quellix.exe", "C:\\i\\engine_staging", true},
      {"C:\\i\\engine_staging\\data/a.pak", "C:\\i\\engine_staging", true},
      {"Z:\\tmp\\I\\Engine_Staging\\a.txt", "z:\\tmp\\i\\engine_staging", true},
      {"C:\\i\\engine_staging", "C:\\i\\engine_staging", true},
      {"C:\\i\\engine_staging2\\a.txt", "C:\\i\\engine_staging", false},
      {"C:\\i\\engine", "C:\\i\\engine_staging", false},
      {"D:\\i\\engine_staging\\a.txt", "C:\\i\\engine_staging", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsInsideRoot(c.target, c.root, true), c.inside) << c.target << " in " << c.root;
  }
}

}  // namespace
}  // namespace quellix::zip_paths

#include <windows.h>

#include <gtest/gtest.h>

#include "launcher/install/file_copy.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A file another program holds open without sharing cannot be read or replaced: the copy reports
// the sharing violation and leaves the target as it was.
TEST(FileCopyWin, FilesHeldWithoutSharingFailTheCopy) {
  for (const bool hold_source : {true, false}) {
    SCOPED_TRACE(hold_source ? "source held" : "target held");
    TempDir dir;
    WriteFile(dir / "a.dll", "new");
    WriteFile(dir / "b.dll", "old");
    HANDLE held =
        CreateFileW((dir / (hold_source ? "a.dll" : "b.dll")).wstring().c_str(), GENERIC_READ,
                    /*dwShareMode=*/0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Status copied = CopyFileReplacing(dir / "a.dll", dir / "b.dll");
    CloseHandle(held);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().code, ERROR_SHARING_VIOLATION) << copied.message();
    EXPECT_EQ(ReadFile(dir / "b.dll"), "old");
  }
}

}  // namespace
}  // namespace quellix

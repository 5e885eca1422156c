#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "launcher/webview/web_data_folder.h"

namespace quellix {
namespace {

// The temporary-files folder exactly as the system reports it (with its own trailing separator)
// and then "\Quellix_Launcher_WebView2": the separator comes out doubled, which Windows accepts.
TEST(WebDataFolderWinTest, IsTheTemporaryFolderAsReportedPlusTheName) {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  ASSERT_GT(length, 0u);
  ASSERT_EQ(temp[length - 1], L'\\');
  EXPECT_EQ(WebDataFolder().wstring(), std::wstring(temp) + L"\\Quellix_Launcher_WebView2");
}

}  // namespace
}  // namespace quellix

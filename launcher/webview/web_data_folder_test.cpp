#include "launcher/webview/web_data_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quellix {
namespace {

TEST(WebDataFolderTest, Table) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"cache home set",
       {{"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}},
       "/c/Quellix_Launcher_WebView2"},
      {"home only", {{"HOME", "/home/ann"}}, "/home/ann/.cache/Quellix_Launcher_WebView2"},
      {"relative cache home ignored",
       {{"XDG_CACHE_HOME", "rel"}, {"HOME", "/h"}},
       "/h/.cache/Quellix_Launcher_WebView2"},
      {"empty cache home ignored",
       {{"XDG_CACHE_HOME", ""}, {"HOME", "/h"}},
       "/h/.cache/Quellix_Launcher_WebView2"},
      {"nothing", {}, ""},
      {"relative home", {{"HOME", "h"}}, ""},
  };
  for (const auto& c : cases) {
    const auto getenv = [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(WebDataFolder(getenv), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quellix

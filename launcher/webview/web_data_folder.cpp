#include "launcher/webview/web_data_folder.h"

#include "common/text/utf.h"

namespace quellix {
namespace {

bool IsAbsoluteText(const char* text) { return text != nullptr && text[0] == '/'; }

}  // namespace

std::filesystem::path WebDataFolder(const std::function<const char*(const char*)>& getenv) {
  // A relative XDG_CACHE_HOME is invalid by the base-directory rules and is ignored.
  if (const char* cache = getenv("XDG_CACHE_HOME"); IsAbsoluteText(cache)) {
    return PathFromUtf8(cache) / kWebDataFolderName;
  }
  if (const char* home = getenv("HOME"); IsAbsoluteText(home)) {
    return PathFromUtf8(home) / ".cache" / kWebDataFolderName;
  }
  return {};
}

}  // namespace quellix

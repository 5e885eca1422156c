/*
 * Builds the web data folder path inside the temporary-files folder that GetTempPathW reports, or
 * returns an empty path when that folder can't be read or isn't an existing directory.
 */
#include <windows.h>

#include <string>

#include "common/text/wide.h"
#include "launcher/webview/web_data_folder.h"

namespace quellix {

std::filesystem::path WebDataFolder() {
  std::wstring temp(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
  // GetTempPathW returns 0 on failure, and returns a size at least as large as the buffer when the
  // buffer is too small; both cases give an empty path.
  if (length == 0 || length >= temp.size()) return {};
  temp.resize(length);
  const DWORD attributes = GetFileAttributesW(temp.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return {};
  }
  // Appended as text: path's operator/ would fold the separators.
  return std::filesystem::path(temp + L"\\" + WideFromUtf8(kWebDataFolderName));
}

}  // namespace quellix

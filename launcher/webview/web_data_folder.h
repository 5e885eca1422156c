// Where the web view keeps its data (localStorage, cookies, cache): per user and persistent, so a
// stored sign-in survives restarts and no other user of the machine can read it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "common/result/result.h"

namespace quellix {

inline constexpr char kWebDataFolderName[] = "Quellix_Launcher_WebView2";

// Linux: $XDG_CACHE_HOME (when set to an absolute path), else $HOME/.cache, +
// "/Quellix_Launcher_WebView2". Empty when neither gives an absolute folder. The environment is
// read through `getenv`.
std::filesystem::path WebDataFolder(const std::function<const char*(const char*)>& getenv);

// The folder for this user. Windows: the temporary-files folder exactly as GetTempPathW reports
// it (with its trailing separator) + "\Quellix_Launcher_WebView2"; the doubled separator is
// harmless. The folder lies in the user's own profile and WebView2 creates it. Empty when there
// is no such folder.
std::filesystem::path WebDataFolder();

// Linux: makes the folder (and any missing parent) exist and readable by its owner only: it holds
// the sign-in token. A folder that already exists with wider modes is tightened.
Status PrepareWebDataFolder(const std::filesystem::path& folder);

}  // namespace quellix

// Every place the launcher keeps things, derived from one base folder: the running program's
// folder in production, a temporary folder in tests. Computed anew on each call; no disk access.
#pragma once

#include <filesystem>
#include <string>

#include "common/state/state_file.h"

namespace quellix {

inline constexpr char kEngineProgramName[] = "Quellix.exe";
inline constexpr char kEngineFolderName[] = "engine";
inline constexpr char kStagingFolderName[] = "engine_staging";
inline constexpr char kBackupFolderName[] = "engine_old";
inline constexpr char kTempFolderName[] = "tmp";
inline constexpr char kTempUpdateFolderName[] = "temp_update";
inline constexpr char kVersionFileName[] = "version.txt";
inline constexpr char kVariantFileName[] = "variant.txt";
// Shared with the updater, which writes it too.
inline constexpr auto& kLauncherVersionFileName = state::kLauncherVersionFileName;

// The program's folder, or empty when its path is unknown or 260 characters or longer (then
// every location below is relative to the current directory).
std::filesystem::path GetBaseDirectory();
std::filesystem::path GetEngineDirectory();
std::filesystem::path GetEngineExecutablePath();
std::filesystem::path GetEngineVersionFilePath();
std::filesystem::path GetEngineVariantFilePath();
std::filesystem::path GetStagingDirectory();
std::filesystem::path GetStagingExecutablePath();
std::filesystem::path GetStagingVersionFilePath();
std::filesystem::path GetBackupDirectory();
std::filesystem::path GetTempDirectory();
std::filesystem::path GetTempUpdateDirectory();
std::filesystem::path GetLauncherVersionFilePath();

// The base folder for a program at this path (exposed for tests of the length rule).
std::filesystem::path BaseDirectoryFromProgramPath(const std::filesystem::path& program);

// Points the whole layout at another base folder: tests use a temporary install, and quellixctl
// works on the install named on its command line.
void SetBaseDirectoryOverride(const std::filesystem::path& base);
void ClearBaseDirectoryOverride();

// Start-up: creates B, B/tmp and B/engine and makes B the current directory, ignoring errors.
// Does nothing when B is empty.
void PrepareBaseDirectories();

}  // namespace quellix

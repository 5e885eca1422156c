// Starting the new launcher once its files are in place. Backend: program_start_linux.cpp; on
// Windows CreateProcessW with no command line and no inherited handles.
#pragma once

#include <filesystem>
#include <string_view>

namespace quellix::updater {

// Our own programs carry ".exe" on Windows and no suffix elsewhere.
std::string_view ExecutableSuffix();

// Starts the program with no arguments, the updater's environment and current directory, and no
// handles of the updater, detached so that it outlives the updater. False with the system's error
// code (errno here, the last-error code on Windows) when it could not be started.
bool StartDetachedProgram(const std::filesystem::path& program, int* error_code);

}  // namespace quellix::updater

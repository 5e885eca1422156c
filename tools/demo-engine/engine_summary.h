// What the demo engine shows about itself and how it was started.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/demo-engine/engine_args.h"

namespace quellix::demo_engine {

inline constexpr char kEngineInfoFile[] = "data/engine_info.txt";

// The first line of data/engine_info.txt in the engine's folder (which names the engine build),
// or "Quellix demo engine (unknown build)".
std::string ReadEngineTitle(const std::filesystem::path& engine_dir);

// The lines the window shows and the program prints: title, preset, launcher folder (and whether
// it exists), token time in UTC.
std::vector<std::string> SummaryLines(const std::string& title, const EngineStart& start);

}  // namespace quellix::demo_engine

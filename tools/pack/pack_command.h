// "quellixctl pack": packs an engine tree into a full or delta package in a releases folder and
// records it in the folder's "version.json".
//
//   pack full  --from DIR --version V --variant NAME --releases OUT
//              [--changelog TEXT | --changelog-file FILE] [--mandatory] [--rollout PERCENT]
//              [--published-at ISO8601] [--id ID]
//   pack delta --base OLD_DIR --base-version OLD_V --from NEW_DIR --version V --variant NAME
//              --releases OUT
#pragma once

#include <string>
#include <vector>

#include "common/result/result.h"

namespace quellix::pack {

inline constexpr char kPackUsage[] =
    "pack full --from DIR --version V --variant NAME --releases OUT [--changelog TEXT | "
    "--changelog-file FILE] [--mandatory] [--rollout PERCENT] [--published-at ISO8601] [--id ID]"
    " | pack delta --base OLD_DIR --base-version OLD_V --from NEW_DIR --version V --variant NAME "
    "--releases OUT";

// The code of the kInvalidInput errors that say the words themselves are wrong (the caller shows
// the usage with them); every other error is a pack that was tried and failed.
inline constexpr int kPackUsageErrorCode = 2;
bool IsPackUsageError(const Error& error);

// args: the words after "pack". The value is one line that says what was packed.
Result<std::string> RunPackCommand(const std::vector<std::string>& args);

// The archive names inside the releases folder.
std::string FullPackageName(const std::string& version, const std::string& variant);
std::string DeltaPackageName(const std::string& base_version, const std::string& version,
                             const std::string& variant);

}  // namespace quellix::pack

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

namespace quellix::pack {

inline constexpr char kPackUsage[] =
    "pack full --from DIR --version V --variant NAME --releases OUT [--changelog TEXT | "
    "--changelog-file FILE] [--mandatory] [--rollout PERCENT] [--published-at ISO8601] [--id ID]"
    " | pack delta --base OLD_DIR --base-version OLD_V --from NEW_DIR --version V --variant NAME "
    "--releases OUT";

struct PackOutcome {
  int exit_code = 0;    // 0 packed, 1 failed, 2 usage
  std::string message;  // what was packed, or why not
};

// args: the words after "pack".
PackOutcome RunPackCommand(const std::vector<std::string>& args);

// The archive names inside the releases folder.
std::string FullPackageName(const std::string& version, const std::string& variant);
std::string DeltaPackageName(const std::string& base_version, const std::string& version,
                             const std::string& variant);

}  // namespace quellix::pack

// The one command-line parser of quellixctl's subcommands: "--name VALUE" options, "--name"
// switches and plain positional words, in any order. A word after "--" is always positional.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/result/result.h"

namespace quellix::ctl {

struct OptionRule {
  const char* name;  // with its dashes: "--base"
  bool takes_value;
};

struct ParsedOptions {
  std::map<std::string, std::string> values;
  std::set<std::string> switches;
  std::vector<std::string> positional;

  bool Has(const std::string& name) const {
    return values.count(name) != 0 || switches.count(name) != 0;
  }
  // The option's value, or `fallback` when it was not given.
  std::string Value(const std::string& name, const std::string& fallback = {}) const;
};

// kInvalidInput errors whose message says in plain words what is wrong: an unknown option, an
// option without its value, an option given twice, too many words.
Result<ParsedOptions> ParseOptions(const std::vector<std::string>& args,
                                   const std::vector<OptionRule>& rules, size_t max_positional = 0);

}  // namespace quellix::ctl

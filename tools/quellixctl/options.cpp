/*
 * Parses a subcommand's words in one left-to-right pass against a list of rules. A word that
 * starts with a dash and is at least two characters long is looked up as an option. An option that
 * takes a value consumes the next word whatever it looks like, and any other word is positional.
 * Every refusal is a kInvalidInput error that stops the pass at the first offending word.
 */
#include "tools/quellixctl/options.h"

namespace quellix::ctl {
namespace {

// Exact, case-sensitive match by linear search. The returned pointer refers into `rules` and lives
// as long as that vector.
const OptionRule* Find(const std::vector<OptionRule>& rules, const std::string& name) {
  for (const OptionRule& rule : rules) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

Error Invalid(std::string message) {
  return MakeError(ErrorCategory::kInvalidInput, std::move(message));
}

}  // namespace

std::string ParsedOptions::Value(const std::string& name, const std::string& fallback) const {
  const auto found = values.find(name);
  return found == values.end() ? fallback : found->second;
}

Result<ParsedOptions> ParseOptions(const std::vector<std::string>& args,
                                   const std::vector<OptionRule>& rules, size_t max_positional) {
  ParsedOptions parsed;
  bool only_positional = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Positional when "--" was seen earlier, when the word is shorter than two characters (so ""
    // and "-"), or when it does not start with a dash.
    if (only_positional || word.size() < 2 || word.compare(0, 1, "-") != 0) {
      // Checked before pushing, so the first word past the limit is the one named. With a limit of
      // 0, any positional word is refused.
      if (parsed.positional.size() == max_positional) {
        return Invalid(max_positional == 0 ? "unexpected word '" + word + "'"
                                           : "too many words: '" + word + "' is one too many");
      }
      parsed.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      only_positional = true;
      continue;
    }
    const OptionRule* rule = Find(rules, word);
    if (rule == nullptr) return Invalid("unknown option " + word);
    // Has looks at both values and switches, so a repeat of either kind is refused.
    if (parsed.Has(word)) return Invalid(word + " is given more than once");
    if (!rule->takes_value) {
      parsed.switches.insert(word);
      continue;
    }
    // The next word is taken without a check, so "--base --delta" gives --base the value
    // "--delta".
    if (i + 1 >= args.size()) return Invalid(word + " needs a value");
    parsed.values[word] = args[++i];
  }
  return parsed;
}

}  // namespace quellix::ctl

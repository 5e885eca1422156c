#include "common/process/command_line_quote.h"

namespace quellix {

std::string QuoteCommandLineArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote escape each other, and one more escapes the quote.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  // Before the closing quote, backslashes must be doubled so that they do not escape it.
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

std::string BuildCommandLine(std::string_view program, const std::vector<std::string>& arguments) {
  // The program's name is split by the loader's own rule (up to the next quote, no escapes),
  // so it is quoted as it stands; a path cannot contain a quote.
  std::string line = "\"" + std::string(program) + "\"";
  for (const std::string& argument : arguments) {
    line += ' ';
    line += QuoteCommandLineArgument(argument);
  }
  return line;
}

}  // namespace quellix

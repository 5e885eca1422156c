// The subcommands of quellixctl. Each cmd_*.cpp registers one with a static Registration.
#pragma once

#include <string>
#include <vector>

namespace quellix::ctl {

// Exit codes shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Command {
  const char* name;
  const char* usage;                                 // one line: "sha256 FILE | sha256 --text TEXT"
  const char* summary;                               // what it does, for the overview
  int (*run)(const std::vector<std::string>& args);  // args after the subcommand name
};

const std::vector<Command>& Commands();

struct Registration {
  explicit Registration(const Command& command);
};

// Prints "quellixctl: <message>" and the command's usage to standard error; returns kExitUsage.
int UsageError(const char* command_name, const std::string& message);

}  // namespace quellix::ctl

/*
 * Table tests for the command-line parsing. Each FindReplaceJob case gives the arguments and, when
 * a job is expected, its three fields. The ParseProcessId cases pair a text with its number. The
 * switch test checks two switches together and that argument zero is never read.
 */
#include "launcher/app/command_line.h"

#include <gtest/gtest.h>

#include <climits>

namespace quellix {
namespace {

TEST(FindReplaceJobTest, Table) {
  // old_path, pid and version are compared only when found is true.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool found;
    std::string old_path;
    long long pid;
    std::string version;
  };
  const Case cases[] = {
      {"no arguments", {"/opt/q/QuellixLauncher"}, false, "", 0, ""},
      {"full job",
       {"/n/QuellixLauncher", "--replace-old", "/o/QuellixLauncher", "1234", "2.0.1"},
       true,
       "/o/QuellixLauncher",
       1234,
       "2.0.1"},
      {"last argument", {"p", "x", "--replace-old"}, false, "", 0, ""},
      {"second to last", {"p", "--replace-old", "/o"}, false, "", 0, ""},
      {"only two after", {"p", "--replace-old", "/o", "12"}, false, "", 0, ""},
      {"extra arguments ignored",
       {"p", "--foo", "--replace-old", "/o", "7", "1.0", "--bar"},
       true,
       "/o",
       7,
       "1.0"},
      {"argument zero is never the switch", {"--replace-old", "/o", "7", "1.0"}, false, "", 0, ""},
      {"case-sensitive", {"p", "--Replace-Old", "/o", "7", "1.0"}, false, "", 0, ""},
      {"first qualifying occurrence",
       {"p", "--replace-old", "a", "1", "v1", "--replace-old", "b", "2", "v2"},
       true,
       "a",
       1,
       "v1"},
      {"non-numeric id", {"p", "--replace-old", "/o", "abc", "1.0"}, true, "/o", 0, "1.0"},
  };
  for (const auto& c : cases) {
    const auto job = FindReplaceJob(c.arguments);
    // ASSERT stops at the first case whose presence differs, and the case's name shows which one.
    ASSERT_EQ(job.has_value(), c.found) << c.name;
    if (!job) continue;
    EXPECT_EQ(job->old_path, c.old_path) << c.name;
    EXPECT_EQ(job->pid, c.pid) << c.name;
    EXPECT_EQ(job->version, c.version) << c.name;
  }
}

TEST(ParseProcessIdTest, Table) {
  // Covers each edge of the conversion: white space, trailing junk, both signs, a sign followed by
  // a space, both clamps, the exact 32-bit maximum, and a hex prefix, which stops at the x and
  // gives 0.
  const std::pair<std::string, long long> cases[] = {
      {"1234", 1234},
      {"  42", 42},
      {"\t\n7", 7},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-5", -5},
      {"+9", 9},
      {"- 5", 0},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {"2147483647", INT_MAX},
      {"0x10", 0},
  };
  for (const auto& [text, pid] : cases) EXPECT_EQ(ParseProcessId(text), pid) << text;
}

TEST(ParseDevSwitchesTest, Table) {
  const DevSwitches none = ParseDevSwitches({"p"});
  EXPECT_FALSE(none.automation);
  EXPECT_EQ(none.stand_in_gpu, "");
  // The GPU value keeps its spaces and colons as given; only the prefix is cut off.
  const DevSwitches both =
      ParseDevSwitches({"p", "--automation", "--stand-in-gpu=NVIDIA:RTX 4090:8.9"});
  EXPECT_TRUE(both.automation);
  EXPECT_EQ(both.stand_in_gpu, "NVIDIA:RTX 4090:8.9");
  // Argument zero is the program, not a switch.
  EXPECT_FALSE(ParseDevSwitches({"--automation"}).automation);
}

}  // namespace
}  // namespace quellix

/*
 * Table tests for the text-search field helpers, pinning how they treat missing keys, white space,
 * escapes, duplicates, case and numbers at and past the 64-bit limit.
 */
#include "launcher/bridge/json_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace quellix {
namespace {

struct StringCase {
  const char* name;
  std::string text;
  std::string key;
  std::string expected;
};

TEST(ExtractJsonStringTest, Table) {
  // Cases show the fragment must be exact: a space after the colon, a number value or a different
  // case gives empty, and an escaped quote ends the value, so "a\"b" yields a followed by one
  // backslash.
  const StringCase cases[] = {
      {"plain", R"({"cmd":"startUpdate","version":"1.2.0"})", "version", "1.2.0"},
      {"missing key", R"({"cmd":"startUpdate"})", "version", ""},
      {"no closing quote", R"({"version":"1.2.0)", "version", ""},
      {"empty value", R"({"version":""})", "version", ""},
      {"first occurrence wins", R"({"version":"1.0","version":"2.0"})", "version", "1.0"},
      {"escaped quote ends early", R"({"version":"a\"b"})", "version", "a\\"},
      {"space after colon does not match", R"({"version": "1.2.0"})", "version", ""},
      {"number is not a string", R"({"version":12})", "version", ""},
      {"key is case-sensitive", R"({"Version":"1.2.0"})", "version", ""},
      {"suffix of another key", R"({"gpuVersion":"9","version":"1"})", "version", "1"},
      {"non-ASCII kept as bytes", "{\"version\":\"v\xC3\xA9\"}", "version", "v\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractJsonString(c.text, c.key), c.expected) << c.name;
  }
}

TEST(CleanDownloadUrlTest, Table) {
  // The raw a\\/b has its pair at index 2 replaced to give a\/b, then the search restarts at index
  // 1 and finds the new pair, giving a/b; a backslash without a slash stays.
  const std::pair<std::string, std::string> cases[] = {
      {R"(https:\/\/cdn.example\/a\/b.zip)", "https://cdn.example/a/b.zip"},
      {"https://plain/url", "https://plain/url"},
      {"", ""},
      // A backslash before an escaped slash forms a new pair once the first is replaced.
      {R"(a\\/b)", "a/b"},
      {R"(a\\\\/b)", "a/b"},
      {R"(a\b)", R"(a\b)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanDownloadUrl(in), out) << in;
}

struct UnsignedCase {
  const char* name;
  std::string text;
  uint64_t expected;
};

TEST(ExtractJsonUnsignedTest, Table) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Digits are read until the first non-digit, so 12.5 gives 12 and a minus sign or quote gives 0;
  // 18446744073709551615 is the exact maximum and one more saturates to it.
  const UnsignedCase cases[] = {
      {"plain", R"({"uncompressedSizeBytes":5000})", 5000},
      {"quoted gives zero", R"({"uncompressedSizeBytes":"5000"})", 0},
      {"followed by another field", R"({"uncompressedSizeBytes":5000,"isDelta":true})", 5000},
      {"at end of text", R"({"uncompressedSizeBytes":42)", 42},
      {"missing", R"({"cmd":"startUpdate"})", 0},
      {"space after colon", R"({"uncompressedSizeBytes": 5000})", 0},
      {"negative", R"({"uncompressedSizeBytes":-5})", 0},
      {"fraction stops at the point", R"({"uncompressedSizeBytes":12.5})", 12},
      {"largest value", R"({"uncompressedSizeBytes":18446744073709551615})", kMax},
      {"beyond 64 bits saturates", R"({"uncompressedSizeBytes":18446744073709551616})", kMax},
      {"far beyond 64 bits", R"({"uncompressedSizeBytes":99999999999999999999999999})", kMax},
      {"leading zeros", R"({"uncompressedSizeBytes":007})", 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractJsonUnsigned(c.text, "uncompressedSizeBytes"), c.expected) << c.name;
  }
}

TEST(ExtractIsDeltaTest, Table) {
  // Only the compact unquoted form counts, wherever it sits in the text.
  const std::pair<std::string, bool> cases[] = {
      {R"({"isDelta":true})", true},
      {R"({"isDelta":false})", false},
      {R"({"cmd":"startUpdate"})", false},
      {R"({"isDelta":"true"})", false},
      {R"({"isDelta": true})", false},
      {R"({"uncompressedSizeBytes":5000,"isDelta":true})", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ExtractIsDelta(text), expected) << text;
}

}  // namespace
}  // namespace quellix

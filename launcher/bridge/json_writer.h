// The one way the host writes JSON for the page: every text value is escaped and, when its bytes
// are not UTF-8, repaired (each bad byte becomes U+FFFD) so the page's parser always accepts it;
// every number is written without regard to the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quellix {

// A JSON string literal, quotes included.
std::string JsonQuoted(std::string_view text);

// A compact JSON object (no white space) with its members in the order they are added. Keys are
// the protocol's own words and are written as they are.
class JsonObjectWriter {
 public:
  JsonObjectWriter& String(std::string_view key, std::string_view value);
  JsonObjectWriter& Integer(std::string_view key, int64_t value);
  JsonObjectWriter& Unsigned(std::string_view key, uint64_t value);
  // Fixed notation with `decimals` digits after a dot; values that JSON cannot carry (not a
  // number, infinities) are written as 0 with the same digits.
  JsonObjectWriter& Fixed(std::string_view key, double value, int decimals);
  JsonObjectWriter& Bool(std::string_view key, bool value);

  // The finished object.
  std::string Text() const { return text_ + "}"; }

 private:
  void Key(std::string_view key);

  std::string text_ = "{";
};

}  // namespace quellix

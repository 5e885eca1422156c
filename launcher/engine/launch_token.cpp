/*
 * Builds and checks launch tokens made of a prefix, a decimal millisecond time, an underscore and
 * eight hexadecimal hash digits. MakeLaunchToken formats a time together with TokenHash of that
 * time and a salt, and GenerateLaunchToken supplies the time from a clock. CheckLaunchToken splits
 * a token at its last underscore, parses both parts strictly and recomputes the hash. It returns a
 * refusal naming the first step that failed.
 */
#include "launcher/engine/launch_token.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "common/text/utf.h"

namespace quellix {
namespace {

constexpr std::string_view kPrefix = "QXTOKEN_";
constexpr std::size_t kHashDigits = 8;

// The hashed text is the decimal time, an underscore and the salt; time 42 with salt "s" hashes
// "42_s".
std::uint32_t TokenHash(std::uint64_t unix_ms, std::string_view salt) {
  std::string text = std::to_string(unix_ms);
  text += '_';
  text += salt;
  return Djb2Hash(text);
}

// Plain decimal as the launcher writes it: digits only, no leading zero, fits in 64 bits.
bool ParseDecimal(std::string_view digits, std::uint64_t& value) {
  // Refusing a leading zero gives each value exactly one spelling: "0" passes, while "01" and
  // "007" are refused.
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
  value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying so value * 10 + digit cannot wrap. For "18446744073709551616" the
    // last step has value 1844674407370955161 against (2^64 - 1 - 6) / 10 = 1844674407370955160,
    // so it is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseHash(std::string_view hex, std::uint32_t& value) {
  // Exactly eight digits are required; HexValue accepts either letter case.
  if (hex.size() != kHashDigits) return false;
  value = 0;
  for (char c : hex) {
    const int nibble = HexValue(c);
    if (nibble < 0) return false;
    // Each digit shifts in from the right, so "0000002A" gives 42.
    value = (value << 4) | static_cast<std::uint32_t>(nibble);
  }
  return true;
}

LaunchTokenCheck Refused(std::string error) {
  LaunchTokenCheck check;
  check.error = std::move(error);
  return check;
}

}  // namespace

std::uint64_t SystemUnixMilliseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned value.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::uint32_t Djb2Hash(std::string_view text) {
  std::uint32_t hash = 5381;
  // Unsigned arithmetic wraps modulo 2^32, as the DJB2 rule expects.
  for (const char16_t unit : Utf8ToUtf16(text)) hash = hash * 33u + unit;
  return hash;
}

std::string MakeLaunchToken(std::uint64_t unix_ms, std::string_view salt) {
  char buffer[64];
  // %08X pads the hash to eight upper-case digits. The longest token is 8 + 20 + 1 + 8 = 37
  // characters, which fits the 64-byte buffer.
  std::snprintf(buffer, sizeof(buffer), "QXTOKEN_%llu_%08X",
                static_cast<unsigned long long>(unix_ms), TokenHash(unix_ms, salt));
  return buffer;
}

std::string GenerateLaunchToken() { return GenerateLaunchToken(SystemUnixMilliseconds); }

std::string GenerateLaunchToken(const UnixMillisecondClock& clock) {
  return MakeLaunchToken(clock());
}

LaunchTokenCheck CheckLaunchToken(std::string_view token, std::string_view salt) {
  // substr clamps to the token's length, so a short token such as "QXTOKEN" compares unequal
  // instead of throwing.
  if (token.substr(0, kPrefix.size()) != kPrefix) return Refused("missing QXTOKEN_ prefix");
  const std::size_t last_underscore = token.rfind('_');
  // The prefix itself ends in an underscore, so rfind finds at least index 7. Index 7 means no
  // second underscore: "QXTOKEN_1765000000000" is refused here.
  if (last_underscore < kPrefix.size()) return Refused("missing hash part");
  std::uint64_t issued_at = 0;
  // The time part is everything between the prefix and the last underscore, so an extra underscore
  // such as in "17650_00000000_..." stays in it and fails ParseDecimal.
  if (!ParseDecimal(token.substr(kPrefix.size(), last_underscore - kPrefix.size()), issued_at)) {
    return Refused("time part is not a plain decimal number");
  }
  std::uint32_t hash = 0;
  if (!ParseHash(token.substr(last_underscore + 1), hash)) {
    return Refused("hash part is not 8 hexadecimal digits");
  }
  // Numbers are compared, not text, so lower-case hash digits pass too.
  if (hash != TokenHash(issued_at, salt)) return Refused("hash does not match");
  LaunchTokenCheck check;
  check.valid = true;
  check.issued_at_ms = issued_at;
  return check;
}

}  // namespace quellix

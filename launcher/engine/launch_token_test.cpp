/*
 * Tests the token module. Djb2Hash and MakeLaunchToken are checked against fixed expected values,
 * and GenerateLaunchToken is checked with both an injected and the system clock. CheckLaunchToken
 * is checked for accepting its own tokens and for giving the exact refusal message for each
 * malformed or forged form. Cases sit in tables checked with EXPECT, so every failing case is
 * reported rather than only the first.
 */
#include "launcher/engine/launch_token.h"

#include <cctype>
#include <cstdint>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(Djb2HashTest, KnownValues) {
  // Worked out independently from the text's UTF-16LE code units (iconv -t UTF-16LE, then
  // H = H * 33 + unit modulo 2^32): 5381 * 33 + 'a' = 177670 = 0x2B606. The non-ASCII cases hash
  // code units, not UTF-8 bytes: "\u00E9" is one unit, "\u20AC" one, U+1F600 two (a surrogate
  // pair).
  struct Case {
    std::string_view text;
    std::uint32_t hash;
  };
  // The empty text leaves the seed 5381 unchanged, because the loop over code units never runs.
  for (const Case& c : {Case{"", 5381u}, Case{"a", 0x0002B606u}, Case{"1_x", 0x0B87900Du},
                        Case{"1_\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 0x820A6147u},
                        Case{"Gr\xC3\xBC\xC3\x9F"
                             "e",
                             0x0D469C3Eu}}) {
    EXPECT_EQ(Djb2Hash(c.text), c.hash) << c.text;
  }
}

TEST(MakeLaunchTokenTest, ReferenceTokens) {
  // Reference tokens from an independent implementation of the format.
  struct Case {
    std::uint64_t unix_ms;
    std::string_view token;
  };
  // Covers 0 and the largest 64-bit value, the two ends of what %llu writes and ParseDecimal reads
  // back.
  for (const Case& c :
       {Case{1765000000000ull, "QXTOKEN_1765000000000_F5B838E4"}, Case{0ull, "QXTOKEN_0_072D46F1"},
        Case{18446744073709551615ull, "QXTOKEN_18446744073709551615_9A927D78"}}) {
    EXPECT_EQ(MakeLaunchToken(c.unix_ms), c.token);
  }
}

TEST(MakeLaunchTokenTest, HashIsDjb2OfTimeUnderscoreSalt) {
  // DJB2 of "1700000000123_Quellix_Bind_Salt_2026_HiddenPhrases" and of
  // "42_Salz_f\u00FCr_Gr\u00FC\u00DFe", worked out independently over their UTF-16LE code units.
  EXPECT_EQ(MakeLaunchToken(1700000000123ull), "QXTOKEN_1700000000123_D824251F");
  // The literal is split before "e" because a hexadecimal escape would otherwise take that letter
  // as one more digit.
  EXPECT_EQ(MakeLaunchToken(42,
                            "Salz_f\xC3\xBCr_Gr\xC3\xBC\xC3\x9F"
                            "e"),
            "QXTOKEN_42_67AEA44F");
}

TEST(MakeLaunchTokenTest, SaltChangesTheHashOnly) {
  const std::string with_default = MakeLaunchToken(42);
  const std::string with_other = MakeLaunchToken(42, "other_salt");
  EXPECT_NE(with_default, with_other);
  // Eleven characters are the eight of the prefix, "42" and "_", so only the hash part may differ.
  EXPECT_EQ(with_default.substr(0, 11), with_other.substr(0, 11));  // "QXTOKEN_42_"
}

TEST(GenerateLaunchTokenTest, UsesTheInjectedClock) {
  // A lambda returning a fixed value stands as the clock, so the token does not depend on the
  // system time.
  const std::string token = GenerateLaunchToken([] { return std::uint64_t{1765000000000}; });
  EXPECT_EQ(token, MakeLaunchToken(1765000000000ull));
  // Two launches in the same millisecond get the same token.
  EXPECT_EQ(token, GenerateLaunchToken([] { return std::uint64_t{1765000000000}; }));
}

TEST(GenerateLaunchTokenTest, SystemClockTokenHasThirteenDigitsAndChecks) {
  const std::uint64_t before = SystemUnixMilliseconds();
  const std::string token = GenerateLaunchToken();
  const std::uint64_t after = SystemUnixMilliseconds();
  // Demands a thirteen-digit time with no leading zero, a form the system clock's current time
  // must have for this test to pass.
  EXPECT_TRUE(std::regex_match(token, std::regex("QXTOKEN_[1-9][0-9]{12}_[0-9A-F]{8}"))) << token;
  const LaunchTokenCheck check = CheckLaunchToken(token);
  // ASSERT stops the test here so the time bounds are not compared against a refused token's zero.
  ASSERT_TRUE(check.valid) << check.error;
  // The token was made between the two clock readings, so its time must lie between them.
  EXPECT_GE(check.issued_at_ms, before);
  EXPECT_LE(check.issued_at_ms, after);
}

TEST(CheckLaunchTokenTest, AcceptsTokensItWasMadeFor) {
  for (std::uint64_t t : {0ull, 7ull, 1765000000000ull, 18446744073709551615ull}) {
    const LaunchTokenCheck check = CheckLaunchToken(MakeLaunchToken(t));
    EXPECT_TRUE(check.valid) << t << ": " << check.error;
    EXPECT_EQ(check.issued_at_ms, t);
    EXPECT_TRUE(check.error.empty());
  }
}

TEST(CheckLaunchTokenTest, HashDigitsCompareAsNumbers) {
  std::string lower = MakeLaunchToken(1765000000000ull);  // ..._F5B838E4
  // Only the characters after the last underscore are lowered, because a lowered prefix would be
  // refused before the hash is looked at.
  for (std::size_t i = lower.rfind('_') + 1; i < lower.size(); ++i) {
    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
  }
  EXPECT_TRUE(CheckLaunchToken(lower).valid);
}

TEST(CheckLaunchTokenTest, RefusesMalformedOrForgedTokens) {
  const std::string good = MakeLaunchToken(1765000000000ull);
  std::string flipped = good;
  // Replaces the last hash digit with one that certainly differs, whatever it was, so the digest
  // no longer matches.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  struct Case {
    std::string token;
    std::string_view error;
  };
  // The expected message follows from the order of the checks. "QXTOKEN_" has only the prefix's
  // underscore, so it lacks a hash part. "QXTOKEN__F5B838E4" leaves an empty time part. A trailing
  // space makes the hash part nine characters long.
  const Case cases[] = {
      {"", "missing QXTOKEN_ prefix"},
      {"QXTOKEN", "missing QXTOKEN_ prefix"},
      {"qxtoken_1765000000000_F5B838E4", "missing QXTOKEN_ prefix"},
      {"XQTOKEN_1765000000000_F5B838E4", "missing QXTOKEN_ prefix"},
      {"QXTOKEN_", "missing hash part"},
      {"QXTOKEN_1765000000000", "missing hash part"},
      {"QXTOKEN__F5B838E4", "time part is not a plain decimal number"},
      {"QXTOKEN_01765000000000_F5B838E4", "time part is not a plain decimal number"},
      {"QXTOKEN_+1765000000000_F5B838E4", "time part is not a plain decimal number"},
      {"QXTOKEN_17650_00000000_F5B838E4", "time part is not a plain decimal number"},
      {"QXTOKEN_18446744073709551616_9A927D78", "time part is not a plain decimal number"},
      {"QXTOKEN_1765000000000_F5B838E", "hash part is not 8 hexadecimal digits"},
      {"QXTOKEN_1765000000000_F5B838E44", "hash part is not 8 hexadecimal digits"},
      {"QXTOKEN_1765000000000_G5B838E4", "hash part is not 8 hexadecimal digits"},
      {"QXTOKEN_1765000000000_", "hash part is not 8 hexadecimal digits"},
      {good + " ", "hash part is not 8 hexadecimal digits"},
      {flipped, "hash does not match"},
      {"QXTOKEN_1765000000001" + good.substr(good.rfind('_')), "hash does not match"},
      {MakeLaunchToken(1765000000000ull, "another_salt"), "hash does not match"},
  };
  // Each case must fail, and fail with exactly the listed reason.
  for (const Case& c : cases) {
    const LaunchTokenCheck check = CheckLaunchToken(c.token);
    EXPECT_FALSE(check.valid) << c.token;
    EXPECT_EQ(check.error, c.error) << c.token;
  }
}

TEST(CheckLaunchTokenTest, OtherSaltChecksItsOwnTokens) {
  const std::string token = MakeLaunchToken(99, "another_salt");
  EXPECT_TRUE(CheckLaunchToken(token, "another_salt").valid);
  // The same token fails under the default salt, since the recomputed hash differs.
  EXPECT_FALSE(CheckLaunchToken(token).valid);
}

}  // namespace
}  // namespace quellix

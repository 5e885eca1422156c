// The per-launch token the launcher hands the engine, and the check a receiver of one makes.
//
// A token is "QXTOKEN_" + T + "_" + H: T is the time of the launch in whole milliseconds since
// 1970-01-01 UTC in decimal, H the DJB2 hash of T's text, "_" and a salt both sides know, as
// eight upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quellix {

// The salt compiled into the launcher; a program that checks tokens needs the same one.
inline constexpr std::string_view kLaunchTokenSalt = "Quellix_Bind_Salt_2026_HiddenPhrases";

// Milliseconds since 1970-01-01 00:00 UTC.
using UnixMillisecondClock = std::function<std::uint64_t()>;

// The system clock, in whole milliseconds since the Unix epoch.
std::uint64_t SystemUnixMilliseconds();

// DJB2 over the text's UTF-16 code units: H = 5381, then H = H * 33 + unit, wrapping at 2^32. A
// character outside ASCII counts as its code unit (two for a surrogate pair), not its UTF-8 bytes.
std::uint32_t Djb2Hash(std::string_view text);

// The token for a launch at unix_ms, hashed with the given salt.
std::string MakeLaunchToken(std::uint64_t unix_ms, std::string_view salt = kLaunchTokenSalt);

// The token for a launch now (or at the injected clock's time).
std::string GenerateLaunchToken();
std::string GenerateLaunchToken(const UnixMillisecondClock& clock);

struct LaunchTokenCheck {
  bool valid = false;
  std::uint64_t issued_at_ms = 0;  // T, when valid
  std::string error;               // why the token was refused, when not valid
};

// Checks a token as its receiver does: the prefix, T as plain decimal, eight hexadecimal digits
// after the last underscore, and H recomputed from T and the salt.
LaunchTokenCheck CheckLaunchToken(std::string_view token, std::string_view salt = kLaunchTokenSalt);

}  // namespace quellix

// Which element names a relative path may hold. The portable rules only keep a path inside its
// folder; the Windows rules also refuse names the Windows file system would read as something
// else (a stream, a device, a different file), so a listed name cannot reach past what it says.
#pragma once

#include <string_view>

namespace quellix::path {

enum class NamePolicy {
  kPortable,
  kWindows,
};

// The rules of the file system the program runs on.
#ifdef _WIN32
inline constexpr NamePolicy kHostNamePolicy = NamePolicy::kWindows;
#else
inline constexpr NamePolicy kHostNamePolicy = NamePolicy::kPortable;
#endif

// One element (no separators; "." and ".." are handled by the caller) under the Windows rules:
// refused when it holds a colon (an alternate data stream or a drive), a control character or
// one of <>"|?*; when it ends in a dot or a space (Windows drops those, so "a." opens "a"); when
// its name before the first dot is a device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, also with
// superscript digits, any letter case, "NUL.txt" included); or when it has the form of a short
// alias ("ENGINE~1", "PROGRA~2.EXE"), which may name another, longer file.
bool IsAllowedWindowsElement(std::string_view element);

// The element under the given policy; every element passes the portable one.
bool IsAllowedElement(std::string_view element, NamePolicy policy);

}  // namespace quellix::path

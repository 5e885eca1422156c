// Lexical rules for the relative names packages carry: where a root ends, what a name means once
// "." and ".." are applied, and whether it stays inside the folder it is read against. No file
// system access: the callers add their own checks (links, case, existence) on top.
#pragma once

#include <string>
#include <string_view>

#include "common/path/name_policy.h"
#include "common/result/result.h"

namespace quellix::path {

// Both '/' and '\' separate elements: packages are written on Windows and elsewhere.
bool IsSeparator(char c);

// Length of the root at the start of a name, the separators after it included: a drive ("C:"),
// a network or device prefix ("//server", "\\?\"), or leading separators. 0 for a relative name.
size_t RootLength(std::string_view name);

// The name as a path below a folder, lexically normalised: empty and "." elements dropped, each
// ".." cancelling the element before it, elements joined with '/'. "" is the folder itself.
// Fails (invalid input) when the name has a root, when a ".." climbs above the folder, or when
// an element is refused by the policy.
Result<std::string> ContainedRelativePath(std::string_view name, NamePolicy policy);

// True when every element of a relative name other than "." and ".." passes the policy.
bool ElementsAllowed(std::string_view name, NamePolicy policy);

// True when target is the folder itself or lies below it, both as '/'-separated absolute texts:
// the folder text followed by a separator must begin target's text, so a sibling
// "engine_staging2" never passes for "engine_staging". ignore_case compares ASCII letters
// without case (for file systems that ignore it).
bool IsInsideFolder(std::string_view target_text, std::string_view folder_text, bool ignore_case);

}  // namespace quellix::path

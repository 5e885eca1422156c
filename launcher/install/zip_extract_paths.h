// Entry-name translation and path containment for the zip extractor, kept apart from libzip so
// each rule can be tested on its own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quellix::zip_paths {

// The stored name bytes as text by the one rule for names (path::NameBytesToUtf8: always UTF-8,
// whatever the archive's flags say) with every backslash turned into a forward slash.
std::string EntryNameToUtf8(std::string_view raw_name);

// Drops a leading root from a '/'-separated name: a drive ("C:" with or without separators
// after it), a network or device prefix ("//server"), or leading separators; the separators
// after the root go too. False when what is left still starts with a root (such a name could
// only point outside the destination), or holds an element the platform's name rules refuse.
bool StripEntryRoot(std::string_view name, std::string* relative);

// The weak canonical form (existing prefix resolved through the file system, symbolic links
// included), falling back to the lexical form; lexically normalised in every case.
std::filesystem::path ResolveTarget(const std::filesystem::path& full_path);

// True when any element of the path is exactly "..".
bool HasParentElement(const std::filesystem::path& path);

// The destination root as text, without a trailing separator unless it is the file-system root.
std::string RootText(const std::filesystem::path& canonical_root);

// True when target is the root itself or lies below it (path::IsInsideFolder), separators spelled
// either way where the platform has two.
bool IsInsideRoot(std::string_view target_text, std::string_view root_text, bool ignore_case);

}  // namespace quellix::zip_paths

/*
 * Implements the words after "pack". RunPackCommand dispatches on the first word to PackFull or
 * PackDelta. Each of these parses and validates its options, packs an engine tree into the
 * packages folder under the releases folder, and records the result through the release list
 * functions. Errors that mean the words themselves are wrong come from Usage, which carries
 * kPackUsageErrorCode so IsPackUsageError can tell them apart from failures during packing. Every
 * option check runs before the packages folder is created or any file is written.
 */
#include "tools/pack/pack_command.h"

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <system_error>

#include "common/text/utf.h"
#include "tools/pack/package_packer.h"
#include "tools/pack/release_list.h"

namespace quellix::pack {
namespace {

namespace fs = std::filesystem;

constexpr char kPackagesFolder[] = "packages";

// kInvalidInput plus kPackUsageErrorCode is exactly the pair that IsPackUsageError tests for.
Error Usage(std::string why) {
  return MakeError(ErrorCategory::kInvalidInput, std::move(why), kPackUsageErrorCode);
}

// Keys are the option words including their dashes, such as "--from". flags holds the value-less
// options that were seen.
struct Options {
  std::map<std::string, std::string> values;
  std::set<std::string> flags;

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  // at() throws for an absent name, so every caller checks Has first.
  const std::string& Get(const std::string& name) const { return values.at(name); }
};

// Reads "--name value" pairs and the given value-less flags.
Status ParseOptions(const std::vector<std::string>& args, const std::set<std::string>& with_value,
                    const std::set<std::string>& flags, Options& options) {
  // Starts at 1 because args[0] is the subcommand word.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Flags are checked first. A flag given twice simply stays in the set, while a value option
    // given twice is refused below.
    if (flags.count(arg) != 0) {
      options.flags.insert(arg);
    } else if (with_value.count(arg) != 0) {
      if (i + 1 >= args.size()) return Usage(arg + " needs a value");
      if (options.Has(arg)) return Usage(arg + " is given twice");
      // ++i consumes the next word as the value whatever it looks like, so in "--from --version"
      // the word "--version" becomes the value of --from.
      options.values[arg] = args[++i];
    } else {
      return Usage("unknown option " + arg);
    }
  }
  return Status::Ok();
}

bool IsVersion(const std::string& text) {
  static const std::regex pattern(R"(^\d+(\.\d+){0,3}$)");
  return std::regex_match(text, pattern);
}

// Variant names end up in file names and in the page's filters: lower-case letters, digits, '_'.
bool IsVariant(const std::string& text) {
  // From 1 to 32 characters. "TRT/10" fails on both the capitals and the '/'.
  static const std::regex pattern(R"(^[a-z0-9_]{1,32}$)");
  return std::regex_match(text, pattern);
}

Status CheckRequired(const Options& options, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // An option given with an empty value counts as missing, so "--releases" followed by ""
    // reports "missing --releases".
    if (!options.Has(name) || options.Get(name).empty()) return Usage("missing " + name);
  }
  return Status::Ok();
}

Status PreparePackagesFolder(const fs::path& releases) {
  std::error_code ec;
  // An existing folder is not an error; ec is set only when creation fails.
  fs::create_directories(releases / kPackagesFolder, ec);
  if (!ec) return Status::Ok();
  return SystemError(
      ec.value(), "cannot create " + PathToUtf8(releases / kPackagesFolder) + ": " + ec.message());
}

std::string Summary(const fs::path& zip, const PackedPackage& packed) {
  return "packed " + PathToUtf8(zip) + ": " + std::to_string(packed.members.size()) + " files, " +
         std::to_string(packed.size_bytes) + " bytes (" +
         std::to_string(packed.uncompressed_size_bytes) + " unpacked), sha256 " + packed.sha256;
}

Result<std::string> PackFull(const std::vector<std::string>& args) {
  Options options;
  if (Status parsed = ParseOptions(args,
                                   {"--from", "--version", "--variant", "--releases", "--changelog",
                                    "--changelog-file", "--rollout", "--published-at", "--id"},
                                   {"--mandatory"}, options);
      !parsed.ok()) {
    return parsed.error();
  }
  // Presence is checked before format, so a missing option is reported before a badly formed one.
  if (Status given = CheckRequired(options, {"--from", "--version", "--variant", "--releases"});
      !given.ok()) {
    return given.error();
  }
  FullRelease release;
  release.version = options.Get("--version");
  release.variant = options.Get("--variant");
  if (!IsVersion(release.version)) return Usage("--version must be dotted numbers like 1.2.0");
  if (!IsVariant(release.variant)) return Usage("--variant must be lower-case letters, digits, _");
  if (options.Has("--changelog") && options.Has("--changelog-file")) {
    return Usage("give --changelog or --changelog-file, not both");
  }
  if (options.Has("--changelog")) release.changelog = options.Get("--changelog");
  if (options.Has("--changelog-file")) {
    std::ifstream in(PathFromUtf8(options.Get("--changelog-file")), std::ios::binary);
    if (!in)
      return MakeError(ErrorCategory::kSystem, "cannot read " + options.Get("--changelog-file"));
    // The whole file is read in binary mode, so its line ends reach the record unchanged.
    release.changelog.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!IsValidUtf8(release.changelog)) {
      return MakeError(ErrorCategory::kInvalidInput, "the changelog file is not UTF-8");
    }
  }
  if (options.Has("--rollout")) {
    // Accepts 0 to 100 with no sign and no leading zero. "0", "25" and "100" match; "101", "07"
    // and "-1" do not. A value that matches always fits std::stoi.
    static const std::regex percent(R"(^(100|[1-9]?\d)$)");
    if (!std::regex_match(options.Get("--rollout"), percent)) {
      return Usage("--rollout must be a whole number from 0 to 100");
    }
    release.rollout_percent = std::stoi(options.Get("--rollout"));
  }
  // When --published-at is not given, the current UTC time is used; it goes through the same
  // format check.
  release.published_at =
      options.Has("--published-at") ? options.Get("--published-at") : UtcNowIso8601();
  if (!IsIso8601Time(release.published_at)) {
    return Usage("--published-at must look like 2026-01-15T12:00:00Z");
  }
  if (options.Has("--id")) release.id = options.Get("--id");
  release.is_mandatory = options.flags.count("--mandatory") != 0;

  const fs::path releases = PathFromUtf8(options.Get("--releases"));
  // The folder is created only after every option has passed its checks.
  if (Status prepared = PreparePackagesFolder(releases); !prepared.ok()) return prepared.error();
  const std::string name = FullPackageName(release.version, release.variant);
  const fs::path zip = releases / kPackagesFolder / name;
  const Result<PackedPackage> result = PackFullPackage(PathFromUtf8(options.Get("--from")), zip);
  if (!result.ok()) return result.error();
  const PackedPackage& packed = *result;
  // Relative to the releases folder and always joined with '/', whatever the platform's separator.
  release.download_url = std::string(kPackagesFolder) + "/" + name;
  release.size_bytes = packed.size_bytes;
  release.uncompressed_size_bytes = packed.uncompressed_size_bytes;
  release.checksum_sha256 = packed.sha256;
  // The record is written only after the zip has been packed, so its size and digest describe the
  // file now in the folder.
  if (Status recorded = UpsertFullRelease(releases, release); !recorded.ok()) {
    return recorded.error();
  }
  return Summary(zip, packed);
}

Result<std::string> PackDelta(const std::vector<std::string>& args) {
  Options options;
  // Every delta option is required and there are no flags, so the same list serves as the set of
  // accepted options.
  const std::vector<std::string> required = {"--base",    "--base-version", "--from",
                                             "--version", "--variant",      "--releases"};
  if (Status parsed = ParseOptions(args, {required.begin(), required.end()}, {}, options);
      !parsed.ok()) {
    return parsed.error();
  }
  if (Status given = CheckRequired(options, required); !given.ok()) return given.error();
  DeltaRelease delta;
  delta.version = options.Get("--version");
  delta.base_version = options.Get("--base-version");
  delta.variant = options.Get("--variant");
  if (!IsVersion(delta.version) || !IsVersion(delta.base_version)) {
    return Usage("--version and --base-version must be dotted numbers like 1.2.0");
  }
  // Equal versions are refused before anything is created or packed.
  if (delta.version == delta.base_version) return Usage("--base-version equals --version");
  if (!IsVariant(delta.variant)) return Usage("--variant must be lower-case letters, digits, _");

  const fs::path releases = PathFromUtf8(options.Get("--releases"));
  if (Status prepared = PreparePackagesFolder(releases); !prepared.ok()) return prepared.error();
  const std::string name = DeltaPackageName(delta.base_version, delta.version, delta.variant);
  const fs::path zip = releases / kPackagesFolder / name;
  const Result<PackedPackage> result = PackDeltaPackage(PathFromUtf8(options.Get("--base")),
                                                        PathFromUtf8(options.Get("--from")), zip);
  if (!result.ok()) return result.error();
  const PackedPackage& packed = *result;
  delta.download_url = std::string(kPackagesFolder) + "/" + name;
  delta.size_bytes = packed.size_bytes;
  delta.uncompressed_size_bytes = packed.uncompressed_size_bytes;
  delta.checksum_sha256 = packed.sha256;
  // Recording can fail after the zip already exists, for example when no full release for this
  // version has been recorded yet.
  if (Status recorded = SetDeltaMembers(releases, delta); !recorded.ok()) {
    std::error_code ec;
    fs::remove(zip, ec);  // a package no record points at would only mislead
    return recorded.error();
  }
  return Summary(zip, packed);
}

}  // namespace

bool IsPackUsageError(const Error& error) {
  // Both the category and the code must match; any other error counts as a pack that was tried and
  // failed.
  return error.category == ErrorCategory::kInvalidInput && error.code == kPackUsageErrorCode;
}

// Example: version "1.1.0" and variant "trt10" give the fixed prefix, then "-1.1.0-trt10", then
// ".zip".
std::string FullPackageName(const std::string& version, const std::string& variant) {
  return "Quellix-" + version + "-" + variant + ".zip";
}

std::string DeltaPackageName(const std::string& base_version, const std::string& version,
                             const std::string& variant) {
  // Example: 1.0.0 to 1.1.0 for "trt10" gives the fixed prefix, then
  // "-1.0.0-to-1.1.0-trt10-delta.zip".
  return "Quellix-" + base_version + "-to-" + version + "-" + variant + "-delta.zip";
}

Result<std::string> RunPackCommand(const std::vector<std::string>& args) {
  // args[0] stays in args when it is passed on, which is why ParseOptions starts at index 1.
  if (args.empty()) return Usage("pack needs full or delta");
  if (args[0] == "full") return PackFull(args);
  if (args[0] == "delta") return PackDelta(args);
  return Usage("pack needs full or delta, not " + args[0]);
}

}  // namespace quellix::pack

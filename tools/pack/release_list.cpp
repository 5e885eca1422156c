/*
 * Keeps the JSON release list of a releases folder. Each operation reads the whole array, changes
 * one record matched by version and gpuVariant, and writes the array back through a temporary
 * file. ReadList turns a missing file into an empty array and refuses text that is not a JSON
 * array, so a broken list is returned as an error before anything is written. ordered_json keeps
 * the member order of records as they were read. Two helpers format and check ISO 8601 times.
 */
#include "tools/pack/release_list.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/text/utf.h"

namespace quellix::pack {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A missing file, or an exists failure, gives an empty list; a read error other than reaching the
// end of the file fails.
Status ReadList(const fs::path& file, Json& list) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    list = Json::array();
    return Status::Ok();
  }
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    return MakeError(ErrorCategory::kSystem, "cannot read " + PathToUtf8(file));
  }
  // Parsed without exceptions, so a parse failure shows up as a discarded value.
  list = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (list.is_discarded()) {
    return MakeError(ErrorCategory::kInvalidInput,
                     PathToUtf8(file) + " is not valid JSON; left as it is");
  }
  if (!list.is_array()) {
    return MakeError(ErrorCategory::kInvalidInput,
                     PathToUtf8(file) + " is not a JSON array; left as it is");
  }
  return Status::Ok();
}

// Replaces the file only once the new text is completely on disk.
Status WriteList(const fs::path& file, const Json& list) {
  // The temporary sits beside the target, for example version.json.tmp, so the rename stays within
  // one folder.
  const fs::path temporary = fs::path(file).concat(".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << list.dump(2) << '\n';
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(temporary, ec);
      return MakeError(ErrorCategory::kSystem, "cannot write " + PathToUtf8(temporary));
    }
  }
  std::error_code ec;
  // The rename replaces the existing list. On failure the error is built first, because ec is
  // reused by remove.
  fs::rename(temporary, file, ec);
  if (ec) {
    Error failed =
        SystemError(ec.value(), "cannot replace " + PathToUtf8(file) + ": " + ec.message());
    fs::remove(temporary, ec);
    return failed;
  }
  return Status::Ok();
}

// Matches only object records whose version and gpuVariant equal the given strings. A missing
// member compares as null and never matches.
bool IsRecordOf(const Json& record, const std::string& version, const std::string& variant) {
  return record.is_object() && record.value("version", Json()) == version &&
         record.value("gpuVariant", Json()) == variant;
}

// A string id is used as it is, and any other id as its JSON text, so 1 becomes "1".
std::string IdText(const Json& id) { return id.is_string() ? id.get<std::string>() : id.dump(); }

}  // namespace

Status UpsertFullRelease(const fs::path& releases_dir, const FullRelease& release) {
  const fs::path file = releases_dir / kReleaseListName;
  Json list;
  if (Status read = ReadList(file, list); !read.ok()) return read;
  // The default id for version 1.1.0 and variant trt10 is "1.1.0-trt10".
  const std::string id = release.id.empty() ? release.version + "-" + release.variant : release.id;
  Json* target = nullptr;
  // The loop visits every record even after a match, so an id clash anywhere fails before anything
  // is written. When several records match, the last one is updated.
  for (Json& record : list) {
    if (IsRecordOf(record, release.version, release.variant)) {
      target = &record;
    } else if (record.is_object() && record.contains("id") && IdText(record["id"]) == id) {
      return MakeError(
          ErrorCategory::kInvalidInput,
          "release id " + id + " is already used by another release in " + PathToUtf8(file));
    }
  }
  if (target == nullptr) {
    // The pointer is taken after push_back, so it refers to the element now stored in the list.
    list.push_back(Json::object());
    target = &list.back();
  }
  Json& record = *target;
  // Only these members are set, so other members of an existing record, such as the delta members,
  // stay as they were.
  record["id"] = id;
  record["version"] = release.version;
  record["gpuVariant"] = release.variant;
  record["status"] = "active";
  record["publishedAt"] = release.published_at;
  record["rolloutPercent"] = release.rollout_percent;
  record["sizeBytes"] = release.size_bytes;
  record["uncompressedSizeBytes"] = release.uncompressed_size_bytes;
  record["checksumSha256"] = release.checksum_sha256;
  record["changelog"] = release.changelog;
  record["isMandatory"] = release.is_mandatory;
  record["downloadUrl"] = release.download_url;
  return WriteList(file, list);
}

Status SetDeltaMembers(const fs::path& releases_dir, const DeltaRelease& delta) {
  const fs::path file = releases_dir / kReleaseListName;
  Json list;
  if (Status read = ReadList(file, list); !read.ok()) return read;
  for (Json& record : list) {
    // Only the first matching record gets the delta members, and the list is written at once.
    if (!IsRecordOf(record, delta.version, delta.variant)) continue;
    record["deltaBaseVersion"] = delta.base_version;
    record["deltaDownloadUrl"] = delta.download_url;
    record["deltaChecksumSha256"] = delta.checksum_sha256;
    record["deltaSizeBytes"] = delta.size_bytes;
    record["deltaUncompressedSizeBytes"] = delta.uncompressed_size_bytes;
    return WriteList(file, list);
  }
  return MakeError(ErrorCategory::kInvalidInput, "no release " + delta.version + " for variant " +
                                                     delta.variant + " in " + PathToUtf8(file) +
                                                     "; pack its full package first");
}

// gmtime_s and gmtime_r both fill parts in UTC, and the 20-character result fits the 32-byte
// buffer.
std::string UtcNowIso8601() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

bool IsIso8601Time(const std::string& text) {
  // Built once on first use. Seconds are required, the fraction takes one to nine digits, and the
  // zone is Z or ±HH:MM; regex_match requires the whole text to match.
  static const std::regex pattern(
      R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})$)");
  return std::regex_match(text, pattern);
}

}  // namespace quellix::pack

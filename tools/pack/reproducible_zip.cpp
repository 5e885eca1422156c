/*
 * Writes a zip archive through libzip, adding each member in the order given and giving every
 * entry the same compression, DOS timestamp and Unix attributes. WriteReproducibleZip opens a
 * fresh archive, calls AddMember for each member and commits with zip_close. Any failure discards
 * the archive handle before returning. ZipFailure turns the archive's current libzip error into an
 * Error in the archive category.
 */
#include "tools/pack/reproducible_zip.h"

#include <sys/stat.h>
#include <zip.h>

#include <system_error>

#include "common/text/utf.h"

namespace quellix::pack {
namespace {

// 1980-01-01 00:00:00, the earliest DOS date: set as DOS fields, so no time zone is involved.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

std::string ZipErrorText(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

Error ZipFailure(zip_t* archive, const std::string& what) {
  return MakeError(ErrorCategory::kArchive, what + ": " + ZipErrorText(archive),
                   zip_error_code_zip(zip_get_error(archive)));
}

Status AddMember(zip_t* archive, const ZipMember& member) {
  // Offset 0 and length -1 take the whole file.
  zip_source_t* source = zip_source_file(archive, PathToUtf8(member.source).c_str(), 0, -1);
  if (source == nullptr) return ZipFailure(archive, "cannot read " + PathToUtf8(member.source));
  const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
  // Only on this failure does the source still belong to the caller, so it is freed here; after a
  // successful add the archive owns it.
  if (index < 0) {
    zip_source_free(source);
    return ZipFailure(archive, "cannot add " + member.name);
  }
  const zip_uint64_t entry = static_cast<zip_uint64_t>(index);
  // The file-type bit and permission bits are shifted into the upper 16 bits of the external
  // attributes, where Unix unzip tools read the mode. Level 9 deflate and the fixed DOS time are
  // the same for every entry.
  const zip_uint32_t mode = S_IFREG | (member.executable ? 0755u : 0644u);
  if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 9) != 0 ||
      zip_file_set_dostime(archive, entry, kDosTime, kDosDate, 0) != 0 ||
      zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, mode << 16) != 0) {
    return ZipFailure(archive, "cannot set the attributes of " + member.name);
  }
  return Status::Ok();
}

}  // namespace

Status WriteReproducibleZip(const std::filesystem::path& zip_path,
                            const std::vector<ZipMember>& members) {
  if (members.empty()) return MakeError(ErrorCategory::kInvalidInput, "nothing to pack");
  std::error_code ec;
  std::filesystem::remove(zip_path, ec);
  int open_error = 0;
  zip_t* archive = zip_open(PathToUtf8(zip_path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &open_error);
  if (archive == nullptr) {
    zip_error_t details;
    zip_error_init_with_code(&details, open_error);
    Error failed = MakeError(
        ErrorCategory::kArchive,
        "cannot create " + PathToUtf8(zip_path) + ": " + zip_error_strerror(&details), open_error);
    zip_error_fini(&details);
    return failed;
  }
  for (const ZipMember& member : members) {
    if (Status added = AddMember(archive, member); !added.ok()) {
      // Discarding writes nothing, so a member that fails leaves no new archive.
      zip_discard(archive);
      return added;
    }
  }
  if (zip_close(archive) != 0) {
    Error failed = ZipFailure(archive, "cannot write " + PathToUtf8(zip_path));
    zip_discard(archive);
    std::filesystem::remove(zip_path, ec);
    return failed;
  }
  return Status::Ok();
}

}  // namespace quellix::pack

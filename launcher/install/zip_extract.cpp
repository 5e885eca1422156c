#include "launcher/install/zip_extract.h"

#include <zip.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/entry_hasher.h"
#include "launcher/install/zip_extract_io.h"
#include "launcher/install/zip_extract_paths.h"

namespace quellix {
namespace {

// The smallest possible zip file is a lone end-of-central-directory record. libzip would take
// an empty file for an empty archive; a package of zero bytes is a broken download instead.
constexpr long kSmallestArchive = 22;
// Large enough that the copy loop costs little next to inflating and writing.
constexpr size_t kCopyBufferSize = 256 * 1024;
// An entry whose size the archive does not declare is still not allowed to fill the disk.
constexpr zip_uint64_t kUndeclaredEntryCeiling = zip_uint64_t{16} << 30;
// The DOS directory attribute in the low byte of an entry's external attributes.
constexpr zip_uint32_t kDosDirectoryAttribute = 0x10;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

Error Refused(std::string why) { return MakeError(ErrorCategory::kArchive, std::move(why)); }

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using EntryReader = std::unique_ptr<zip_file_t, EntryCloser>;

// Opens the archive through a stream this call owns; libzip closes the stream with the archive.
Archive OpenArchive(const std::filesystem::path& zip) {
  std::FILE* stream = zip_io::OpenArchiveStream(zip);
  if (stream == nullptr) return nullptr;
  if (std::fseek(stream, 0, SEEK_END) != 0 || std::ftell(stream) < kSmallestArchive ||
      std::fseek(stream, 0, SEEK_SET) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
  if (source == nullptr) {
    std::fclose(stream);
    zip_error_fini(&error);
    return nullptr;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) zip_source_free(source);  // closes the stream
  zip_error_fini(&error);
  return Archive(archive);
}

bool IsDirectoryEntry(zip_t* archive, zip_uint64_t index, const std::string& raw_name) {
  if (!raw_name.empty() && raw_name.back() == '/') return true;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  return zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 &&
         (attributes & kDosDirectoryAttribute) != 0;
}

// A program packed on Unix carries its mode in the high half of the external attributes; the
// engine program must stay runnable after installation.
bool IsExecutableEntry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0 ||
      opsys != ZIP_OPSYS_UNIX)
    return false;
  const zip_uint32_t mode = attributes >> 16;
  constexpr zip_uint32_t kFileTypeMask = 0170000;
  constexpr zip_uint32_t kRegularFile = 0100000;
  constexpr zip_uint32_t kAnyExecute = 0111;
  return (mode & kFileTypeMask) == kRegularFile && (mode & kAnyExecute) != 0;
}

// Streams one file entry into target, letting libzip check the CRC-32; only stored and
// deflated, unencrypted entries are taken. With a hasher, each buffer is hashed on its thread
// while this one writes it.
bool ExtractFileEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                      const std::filesystem::path& target, std::vector<char>& buffer,
                      EntryHasher* hasher) {
  if (target.has_parent_path()) zip_io::CreateFolders(target.parent_path());
  zip_io::EntryOutput output;
  if (!output.Open(target)) return false;
  if ((stat.valid & ZIP_STAT_COMP_METHOD) == 0 ||
      (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE))
    return false;
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
    return false;
  EntryReader reader(zip_fopen_index(archive, index, 0));
  if (!reader) return false;
  // The central directory's size bounds what one entry may write: a small package must not
  // inflate into a disk-filling file before its mismatch is noticed at the end.
  const zip_uint64_t limit =
      (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : kUndeclaredEntryCeiling;
  zip_uint64_t total = 0;
  for (;;) {
    char* chunk = hasher != nullptr ? hasher->AcquireBuffer() : buffer.data();
    const size_t capacity = hasher != nullptr ? EntryHasher::kBufferSize : buffer.size();
    const zip_int64_t got = zip_fread(reader.get(), chunk, capacity);
    if (got < 0) return false;
    if (got == 0) {
      if (hasher != nullptr) hasher->Submit(chunk, 0);
      break;
    }
    if (static_cast<zip_uint64_t>(got) > limit - total) return false;
    if (hasher != nullptr) hasher->Submit(chunk, static_cast<size_t>(got));
    if (!output.Write(chunk, static_cast<size_t>(got))) return false;
    total += static_cast<zip_uint64_t>(got);
  }
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && total != stat.size) return false;
  FileIdentity identity;
  if (!output.Close(IsExecutableEntry(archive, index), hasher != nullptr ? &identity : nullptr))
    return false;
  if (hasher != nullptr) hasher->EndFile(identity);
  return true;
}

// Every file entry of the archive below root, in central-directory order.
Status ExtractEntries(zip_t* archive, const std::filesystem::path& root,
                      const std::string& root_text, EntryHasher* hasher) {
  std::vector<char> buffer(hasher != nullptr ? 0 : kCopyBufferSize);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Raw names: libzip would otherwise re-read names without the UTF-8 flag as CP437.
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 ||
        (stat.valid & ZIP_STAT_NAME) == 0 || stat.name == nullptr)
      return Refused("cannot read entry " + std::to_string(index));
    const std::string raw_name = stat.name;
    const std::string name = zip_paths::EntryNameToUtf8(raw_name);
    if (name.empty()) continue;

    std::string relative;
    if (!zip_paths::StripEntryRoot(name, &relative))
      return Refused("entry " + name + " has an unusable root");
    const std::filesystem::path target = zip_paths::ResolveTarget(root / PathFromUtf8(relative));
    if (zip_paths::HasParentElement(target) ||
        !zip_paths::IsInsideRoot(PathToUtf8(target), root_text, zip_io::kFileNamesIgnoreCase))
      return Refused("entry " + name + " lies outside the destination");

    if (IsDirectoryEntry(archive, index, raw_name)) {
      zip_io::CreateFolders(target);
      continue;
    }
    if (!ExtractFileEntry(archive, index, stat, target, buffer, hasher)) {
      if (hasher != nullptr) hasher->DropFile();
      return Refused("cannot extract entry " + name);
    }
  }
  return Status::Ok();
}

}  // namespace

Status ExtractZipToDirectory(const std::filesystem::path& zip,
                             const std::filesystem::path& destination) {
  return ExtractZipToDirectory(zip, destination, nullptr);
}

Status ExtractZipToDirectory(const std::filesystem::path& zip,
                             const std::filesystem::path& destination, ExtractedDigests* digests) {
  Archive archive = OpenArchive(zip);
  if (!archive) return Refused("cannot open the archive " + PathToUtf8(zip));

  zip_io::CreateFolders(destination);
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(destination, ec);
  if (ec) return Refused("cannot resolve the destination " + PathToUtf8(destination));
  std::filesystem::path root = std::filesystem::weakly_canonical(absolute, ec);
  if (ec || root.empty()) root = absolute.lexically_normal();
  const std::string root_text = zip_paths::RootText(root);
  if (root_text.empty())
    return Refused("cannot resolve the destination " + PathToUtf8(destination));

  if (digests == nullptr) return ExtractEntries(archive.get(), root, root_text, nullptr);
  EntryHasher hasher(*digests);
  if (!hasher.running()) return ExtractEntries(archive.get(), root, root_text, nullptr);
  Status extracted = ExtractEntries(archive.get(), root, root_text, &hasher);
  hasher.Drain();
  return extracted;
}

int32_t ExtractionHresult(const Status& extraction) {
  constexpr int32_t kOk = 0;
  constexpr auto kFail = static_cast<int32_t>(0x80004005u);
  return extraction.ok() ? kOk : kFail;
}

}  // namespace quellix

#include "launcher/install/zip_extract.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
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
// The stream is handed out too when asked for, for finding where entries lie.
Archive OpenArchive(const std::filesystem::path& zip, std::FILE** opened_stream = nullptr) {
  std::FILE* stream = zip_io::OpenArchiveStream(zip);
  if (stream == nullptr) return nullptr;
  // The stream's own position call: std::ftell's long ends at 2 GiB where a long is 32 bits.
  if (std::fseek(stream, 0, SEEK_END) != 0 || zip_io::StreamPosition(stream) < kSmallestArchive ||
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
  if (opened_stream != nullptr) *opened_stream = archive != nullptr ? stream : nullptr;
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

// One entry as the extraction treats it, worked out before any entry is written.
struct PlannedEntry {
  zip_uint64_t index = 0;
  zip_stat_t stat{};
  std::string name;  // for messages
  std::filesystem::path target;
  bool directory = false;
  // Where the entry's data begins in the archive; known only when its space is to be released.
  uint64_t data_offset = 0;
};

// The entries to extract, in central-directory order, up to the first one refused outright
// (unreadable, or outside the destination): that refusal is the result once the entries before
// it are extracted, as it would be if they were taken one by one.
struct ExtractionPlan {
  std::vector<PlannedEntry> entries;
  Status refusal = Status::Ok();
};

ExtractionPlan PlanEntries(zip_t* archive, const std::filesystem::path& root,
                           const std::string& root_text) {
  ExtractionPlan plan;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    PlannedEntry entry;
    entry.index = static_cast<zip_uint64_t>(i);
    zip_stat_init(&entry.stat);
    // Raw names: libzip would otherwise re-read names without the UTF-8 flag as CP437.
    if (zip_stat_index(archive, entry.index, ZIP_FL_ENC_RAW, &entry.stat) != 0 ||
        (entry.stat.valid & ZIP_STAT_NAME) == 0 || entry.stat.name == nullptr) {
      plan.refusal = Refused("cannot read entry " + std::to_string(entry.index));
      break;
    }
    const std::string raw_name = entry.stat.name;
    entry.stat.name = nullptr;  // owned by the archive handle that read it
    entry.name = zip_paths::EntryNameToUtf8(raw_name);
    if (entry.name.empty()) continue;

    std::string relative;
    if (!zip_paths::StripEntryRoot(entry.name, &relative)) {
      plan.refusal = Refused("entry " + entry.name + " has an unusable root");
      break;
    }
    entry.target = zip_paths::ResolveTarget(root / PathFromUtf8(relative));
    if (zip_paths::HasParentElement(entry.target) ||
        !zip_paths::IsInsideRoot(PathToUtf8(entry.target), root_text,
                                 zip_io::kFileNamesIgnoreCase)) {
      plan.refusal = Refused("entry " + entry.name + " lies outside the destination");
      break;
    }
    entry.directory = IsDirectoryEntry(archive, entry.index, raw_name);
    plan.entries.push_back(std::move(entry));
  }
  return plan;
}

// Finds where each file entry's data lies, so that its stretch can be handed back once it is
// written (ArchiveSpace::kReleasedAsUnpacked). Opening an entry leaves the archive stream just past
// its local header's fixed part, which libzip reads to find the data; the name and extra field
// lengths that end it say where the data begins. False, and nothing is to be released, when any
// entry's place cannot be told or two entries' bytes meet: entries that share bytes would
// otherwise fail or not depending on which one was written first.
bool FindDataOffsets(zip_t* archive, std::FILE* stream, std::vector<PlannedEntry>& entries) {
  constexpr int64_t kFixedHeader = 30;
  constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
  std::vector<std::pair<uint64_t, uint64_t>> extents;  // local header to end of data
  for (PlannedEntry& entry : entries) {
    if (entry.directory) continue;
    if ((entry.stat.valid & ZIP_STAT_COMP_SIZE) == 0) return false;
    // libzip reads nothing of an entry that stores no bytes, not even its local header: opening
    // it would leave the stream where the entry before left it. It has nothing to hand back, and
    // nothing of it is read that a neighbour's release could take away.
    if (entry.stat.comp_size == 0) continue;
    EntryReader reader(zip_fopen_index(archive, entry.index, 0));
    if (!reader) return false;
    const int64_t after_fixed = zip_io::StreamPosition(stream);
    unsigned char fixed[kFixedHeader];
    if (after_fixed < kFixedHeader ||
        !zip_io::ReadAt(stream, after_fixed - kFixedHeader, fixed, sizeof fixed)) {
      return false;
    }
    const auto field = [&fixed](size_t at, size_t bytes) {
      uint32_t value = 0;
      for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(fixed[at + i]) << (8 * i);
      return value;
    };
    if (field(0, 4) != kLocalHeaderSignature) return false;
    const auto header = static_cast<uint64_t>(after_fixed - kFixedHeader);
    entry.data_offset = static_cast<uint64_t>(after_fixed) + field(26, 2) + field(28, 2);
    extents.emplace_back(header, entry.data_offset + entry.stat.comp_size);
  }
  std::sort(extents.begin(), extents.end());
  for (size_t i = 1; i < extents.size(); ++i) {
    if (extents[i].first < extents[i - 1].second) return false;
  }
  return true;
}

// Folders on the way to targets, already found free of links, as most targets share them.
using ClearFolders = std::unordered_set<std::filesystem::path::string_type>;

// Whether the target may be a file that another name reaches too, which its spelling does not
// show: the targets are resolved as far as they exist, so a link still on the path leads nowhere
// yet (and an entry may create where it leads), and an existing file may have more hard links.
bool TargetMayHaveOtherNames(const std::filesystem::path& target, ClearFolders& clear_folders) {
  std::error_code ec;
  std::filesystem::path existing = target;
  std::vector<std::filesystem::path::string_type> walked;
  while (!std::filesystem::exists(std::filesystem::status(existing, ec))) {
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(existing, ec))) return true;
    std::filesystem::path parent = existing.parent_path();
    if (parent.empty() || parent == existing || clear_folders.count(parent.native()) != 0) {
      existing.clear();
      break;
    }
    existing = std::move(parent);
    walked.push_back(existing.native());
  }
  clear_folders.insert(walked.begin(), walked.end());
  return existing == target && std::filesystem::is_regular_file(existing, ec) &&
         std::filesystem::hard_link_count(existing, ec) > 1 && !ec;
}

// Whether the order of the entries decides what lands on the disk: two entries write the same
// file (the later one wins), or one writes a file where another needs a folder. Such archives
// are extracted one entry after the other. Where names ignore case, any name below the root
// beyond ASCII counts as a possible clash rather than folding it the way the file system would.
bool OrderMatters(const std::vector<PlannedEntry>& entries, const std::string& root_text) {
  std::unordered_set<std::string> files;
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  ClearFolders clear_folders;
  for (const PlannedEntry& entry : entries) {
    if (TargetMayHaveOtherNames(entry.target, clear_folders)) return true;
    // Every target lies inside the root (the plan checked it); only what follows it can clash.
    const std::string text = PathToUtf8(entry.target);
    std::string key = text.substr(std::min(root_text.size(), text.size()));
    for (char& c : key) {
      if (c == '\\') c = '/';
      if (zip_io::kFileNamesIgnoreCase) {
        if ((static_cast<unsigned char>(c) & 0x80) != 0) return true;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    if (!entry.directory && !files.insert(key).second) return true;
    keys.push_back(std::move(key));
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i];
    if (entries[i].directory && files.count(key) != 0) return true;
    for (size_t slash = key.find('/', 1); slash != std::string::npos;
         slash = key.find('/', slash + 1)) {
      if (files.count(key.substr(0, slash)) != 0) return true;
    }
  }
  return false;
}

// The planned entries, shared by the workers that extract them. They are handed out in order, so
// when a worker fails every earlier entry has already been taken and is finished by the time the
// workers end: the failure reported is the first by order, as a single worker would meet it.
class EntryQueue {
 public:
  explicit EntryQueue(const ExtractionPlan& plan) : plan_(plan) {}

  const PlannedEntry* Next() {
    if (failed_.load()) return nullptr;
    const size_t position = next_.fetch_add(1);
    return position < plan_.entries.size() ? &plan_.entries[position] : nullptr;
  }

  void Fail(const PlannedEntry& entry) {
    const auto position = static_cast<size_t>(&entry - plan_.entries.data());
    std::lock_guard<std::mutex> lock(mutex_);
    first_failed_ = std::min(first_failed_, position);
    failed_.store(true);
  }

  Status Result() const {
    if (first_failed_ < plan_.entries.size()) {
      return Refused("cannot extract entry " + plan_.entries[first_failed_].name);
    }
    return plan_.refusal;
  }

 private:
  const ExtractionPlan& plan_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  size_t first_failed_ = SIZE_MAX;
};

// One worker: takes entries until none is left or one failed, through its own archive handle
// (libzip handles are not shared between threads), hashing what it writes when digests are
// wanted and handing back the archive's space when asked to.
void ExtractQueuedEntries(zip_t* archive, const std::filesystem::path& zip,
                          ExtractedDigests* digests, ArchiveSpace space, EntryQueue& queue) {
  std::optional<EntryHasher> hasher;
  if (digests != nullptr) {
    hasher.emplace(*digests);
    // Without its thread the files go unrecorded, and the check afterwards reads them back.
    if (!hasher->running()) hasher.reset();
  }
  std::optional<zip_io::ArchiveSpaceRelease> release;
  if (space == ArchiveSpace::kReleasedAsUnpacked) release.emplace(zip);
  std::vector<char> buffer(hasher ? 0 : kCopyBufferSize);
  while (const PlannedEntry* entry = queue.Next()) {
    if (entry->directory) {
      zip_io::CreateFolders(entry->target);
      continue;
    }
    if (!ExtractFileEntry(archive, entry->index, entry->stat, entry->target, buffer,
                          hasher ? &*hasher : nullptr)) {
      if (hasher) hasher->DropFile();
      queue.Fail(*entry);
      break;
    }
    if (release) release->Release(entry->data_offset, entry->data_offset + entry->stat.comp_size);
  }
  if (hasher) hasher->Drain();
}

}  // namespace

Status ExtractZipToDirectory(const std::filesystem::path& zip,
                             const std::filesystem::path& destination) {
  return ExtractZipToDirectory(zip, destination, nullptr);
}

Status ExtractZipToDirectory(const std::filesystem::path& zip,
                             const std::filesystem::path& destination, ExtractedDigests* digests,
                             ArchiveSpace space) {
  std::FILE* stream = nullptr;
  Archive archive = OpenArchive(zip, &stream);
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

  ExtractionPlan plan = PlanEntries(archive.get(), root, root_text);
  if (space == ArchiveSpace::kReleasedAsUnpacked &&
      !FindDataOffsets(archive.get(), stream, plan.entries)) {
    space = ArchiveSpace::kKept;
  }
  EntryQueue queue(plan);
  // A second worker, with a handle of its own, puts the other core to work: writing the files
  // into the system's cache costs as much as reading and checking them.
  Archive second;
  if (plan.entries.size() > 1 && !OrderMatters(plan.entries, root_text)) second = OpenArchive(zip);
  std::thread helper;
  if (second) {
    try {
      helper = std::thread(ExtractQueuedEntries, second.get(), std::cref(zip), digests, space,
                           std::ref(queue));
    } catch (const std::system_error&) {
      // One worker does it all.
    }
  }
  ExtractQueuedEntries(archive.get(), zip, digests, space, queue);
  if (helper.joinable()) helper.join();
  return queue.Result();
}

int32_t ExtractionHresult(const Status& extraction) {
  constexpr int32_t kOk = 0;
  constexpr auto kFail = static_cast<int32_t>(0x80004005u);
  return extraction.ok() ? kOk : kFail;
}

}  // namespace quellix

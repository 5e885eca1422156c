/*
 * Writes zip archives for tests through libzip, then edits the written file in place where libzip
 * would not store a name as given. Each Add call appends an Entry; Write hands the entries to
 * libzip in that order, putting a same-length placeholder in place of every name that is not
 * printable ASCII or repeats an earlier one. It then parses the central directory back and
 * overwrites each placeholder's bytes in the central and local headers. LocateZipEntry and
 * CorruptZipEntryData reuse the same parser on an archive Write has finished.
 */
#include "tests/support/zip_builder.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <utility>

#include "common/text/utf.h"

namespace quellix::testing {
namespace {

// Zip record signatures, read little-endian from the first four bytes of each record.
constexpr uint32_t kEndOfCentralDirectorySignature = 0x06054b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
// Fixed parts of the end, central and local records, before their variable-length name, extra and
// comment fields.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// General-purpose flag bit 11: the name is UTF-8.
constexpr uint16_t kUtf8NameFlag = 1u << 11;
constexpr uint32_t kDosDirectoryAttribute = 0x10;
// Unix file types as zip's external attributes store them, whatever the building platform.
constexpr uint32_t kUnixRegular = 0100000;
constexpr uint32_t kUnixDirectory = 0040000;
constexpr uint32_t kUnixSymlink = 0120000;

// Little-endian; the caller must keep at + 1 inside the string.
uint16_t Read16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}
// Bytes 50 4b 05 06 at at give 0x06054b50.
uint32_t Read32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(Read16(b, at)) | static_cast<uint32_t>(Read16(b, at + 2)) << 16;
}

// A short read yields an empty string, which every caller treats as failure.
std::string ReadRange(std::fstream& file, uint64_t offset, size_t length) {
  std::string bytes(length, '\0');
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(bytes.data(), static_cast<std::streamsize>(length));
  if (!file || static_cast<size_t>(file.gcount()) != length) return {};
  return bytes;
}

// Errors are not checked here; callers test the stream after flushing.
void WriteRange(std::fstream& file, uint64_t offset, const std::string& bytes) {
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One central-directory record, as much of it as the helpers here need.
struct CentralRecord {
  // Record offsets are absolute positions in the file, taken from the end record's directory
  // offset plus the position inside the directory.
  uint64_t record_offset = 0;  // of the central header itself
  uint16_t name_length = 0;
  uint64_t local_header_offset = 0;
  uint64_t compressed_size = 0;
};

// Parses the central directory of a plain archive; false when the layout is not understood.
bool ReadCentralDirectory(std::fstream& file, std::vector<CentralRecord>* records) {
  file.seekg(0, std::ios::end);
  const auto end = static_cast<uint64_t>(file.tellg());
  if (end < kEndRecordSize) return false;
  // The end record may be followed by a comment of up to 65535 bytes, so only that much tail can
  // hold it.
  const size_t tail_length = static_cast<size_t>(std::min<uint64_t>(end, 65535 + kEndRecordSize));
  const std::string tail = ReadRange(file, end - tail_length, tail_length);
  if (tail.empty()) return false;
  size_t eocd = std::string::npos;
  // Scans backwards from the last position where a whole end record fits: a 22-byte tail tests
  // only position 0.
  for (size_t at = tail_length - kEndRecordSize + 1; at-- > 0;) {
    if (Read32(tail, at) == kEndOfCentralDirectorySignature) {
      eocd = at;
      break;
    }
  }
  if (eocd == std::string::npos) return false;
  // End-record fields: total entry count at 10, directory size at 12, directory offset at 16.
  const uint16_t count = Read16(tail, eocd + 10);
  const uint32_t cd_size = Read32(tail, eocd + 12);
  const uint32_t cd_offset = Read32(tail, eocd + 16);
  const std::string cd = ReadRange(file, cd_offset, cd_size);
  if (cd.size() != cd_size) return false;
  size_t at = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (at + kCentralHeaderSize > cd.size() || Read32(cd, at) != kCentralHeaderSignature)
      return false;
    CentralRecord r;
    r.record_offset = cd_offset + at;
    // Central fields: compressed size at 20, name length at 28, extra length at 30, comment length
    // at 32, local header offset at 42.
    r.compressed_size = Read32(cd, at + 20);
    r.name_length = Read16(cd, at + 28);
    r.local_header_offset = Read32(cd, at + 42);
    records->push_back(r);
    at += kCentralHeaderSize + r.name_length + Read16(cd, at + 30) + Read16(cd, at + 32);
  }
  return true;
}

bool IsPlainAscii(const std::string& name) {
  // Bytes at or above 0x7f fail the test through either signedness of char, so every non-ASCII
  // name is patched.
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// A name of the given length that no other entry has: base-62 digits of the entry's index.
std::string Placeholder(size_t index, size_t length) {
  static constexpr char kDigits[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string name(length, '0');
  // Fills digits from the right and leaves leading '0's: index 63 with length 3 gives "011".
  for (size_t i = length; i-- > 0 && index > 0; index /= 62) name[i] = kDigits[index % 62];
  return name;
}

// True when the index has a distinct placeholder of that length (62^length > index).
bool PlaceholderFits(size_t index, size_t length) {
  // An empty name has no room for any placeholder, so a repeated empty name fails Write.
  if (length == 0) return false;
  // Index 62: length 1 leaves 1 (no fit), length 2 leaves 0 (fits).
  for (size_t i = 0; i < length && index > 0; ++i) index /= 62;
  return index == 0;
}

}  // namespace

// An entry's position in entries_ is its index in the archive, which patching and LocateZipEntry
// depend on.
ZipBuilder& ZipBuilder::AddFile(std::string raw_name, std::string bytes, ZipMethod method) {
  // Members in order: raw_name, bytes, source, method, kind, password.
  entries_.push_back({std::move(raw_name), std::move(bytes), {}, method, Kind::kFile, {}});
  return *this;
}

ZipBuilder& ZipBuilder::AddExecutableFile(std::string raw_name, std::string bytes) {
  entries_.push_back(
      {std::move(raw_name), std::move(bytes), {}, ZipMethod::kDeflate, Kind::kExecutable, {}});
  return *this;
}

ZipBuilder& ZipBuilder::AddEncryptedFile(std::string raw_name, std::string bytes,
                                         std::string password) {
  entries_.push_back({std::move(raw_name),
                      std::move(bytes),
                      {},
                      ZipMethod::kDeflate,
                      Kind::kFile,
                      std::move(password)});
  return *this;
}

ZipBuilder& ZipBuilder::AddFileFromDisk(std::string raw_name, std::filesystem::path source,
                                        ZipMethod method) {
  entries_.push_back({std::move(raw_name), {}, std::move(source), method, Kind::kDiskFile, {}});
  return *this;
}

ZipBuilder& ZipBuilder::AddDirectory(std::string raw_name) {
  entries_.push_back({std::move(raw_name), {}, {}, ZipMethod::kStored, Kind::kDirectory, {}});
  return *this;
}

ZipBuilder& ZipBuilder::AddSymlink(std::string raw_name, std::string target) {
  // The link target is stored as the entry's data.
  entries_.push_back(
      {std::move(raw_name), std::move(target), {}, ZipMethod::kStored, Kind::kSymlink, {}});
  return *this;
}

bool ZipBuilder::Write(const std::filesystem::path& zip_path, std::string* error) const {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };

  // libzip refuses duplicate names and may re-encode odd bytes, so such entries go in under a
  // placeholder of the same length and get their real name patched in afterwards.
  std::set<std::string> seen;
  std::vector<bool> needs_patch(entries_.size(), false);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::string& name = entries_[i].raw_name;
    // The first occurrence of a name keeps it; for "a", "a" only entry 1 is patched, stored first
    // as "1".
    needs_patch[i] = !IsPlainAscii(name) || !seen.insert(name).second;
    if (needs_patch[i] && !PlaceholderFits(i, name.size()))
      return fail("entry " + std::to_string(i) + ": name too short for a unique placeholder");
  }

  int open_error = 0;
  std::error_code ec;
  std::filesystem::remove(zip_path, ec);
  if (entries_.empty()) {
    // libzip deletes an archive left without entries; an empty archive is its end record alone.
    std::ofstream out(zip_path, std::ios::binary);
    // A 22-byte end record with every count, size and offset zero.
    const std::string end_record = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    out.write(end_record.data(), static_cast<std::streamsize>(end_record.size()));
    return out ? true : fail("cannot write the empty archive");
  }
  zip_t* archive = zip_open(PathToUtf8(zip_path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &open_error);
  if (archive == nullptr) return fail("zip_open failed with code " + std::to_string(open_error));

  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    zip_source_t* source = e.kind == Kind::kDiskFile
                               ? zip_source_file(archive, PathToUtf8(e.source).c_str(), 0, -1)
                               : zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
    if (source == nullptr) {
      std::string why = zip_strerror(archive);
      zip_discard(archive);
      return fail("cannot make a source for entry " + std::to_string(i) + ": " + why);
    }
    const std::string stored_name = needs_patch[i] ? Placeholder(i, e.raw_name.size()) : e.raw_name;
    // ZIP_FL_ENC_RAW stores the name bytes without conversion.
    const zip_int64_t index = zip_file_add(archive, stored_name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0) {
      std::string why = zip_strerror(archive);
      // A source that zip_file_add rejected is still owned here.
      zip_source_free(source);
      zip_discard(archive);
      return fail("cannot add entry " + std::to_string(i) + ": " + why);
    }
    const auto idx = static_cast<zip_uint64_t>(index);
    // kDeflate, and any other method value, maps to deflate.
    const zip_int32_t method = e.method == ZipMethod::kStored  ? ZIP_CM_STORE
                               : e.method == ZipMethod::kBzip2 ? ZIP_CM_BZIP2
                                                               : ZIP_CM_DEFLATE;
    bool set = zip_set_file_compression(archive, idx, method, 0) == 0;
    if (set && !e.password.empty())
      set = zip_file_set_encryption(archive, idx, ZIP_EM_AES_256, e.password.c_str()) == 0;
    if (!set) {
      std::string why = zip_strerror(archive);
      zip_discard(archive);
      return fail("cannot set the method of entry " + std::to_string(i) + ": " + why);
    }
    // The Unix mode sits in the high 16 bits, file type plus permissions: regular 0644 becomes
    // 0100644 << 16.
    uint32_t attributes = static_cast<uint32_t>(kUnixRegular | 0644) << 16;
    if (e.kind == Kind::kExecutable) attributes = static_cast<uint32_t>(kUnixRegular | 0755) << 16;
    if (e.kind == Kind::kDirectory)
      attributes = static_cast<uint32_t>(kUnixDirectory | 0755) << 16 | kDosDirectoryAttribute;
    if (e.kind == Kind::kSymlink) attributes = static_cast<uint32_t>(kUnixSymlink | 0777) << 16;
    zip_file_set_external_attributes(archive, idx, 0, ZIP_OPSYS_UNIX, attributes);
  }
  // zip_close writes everything; when it fails the archive is still open and is discarded.
  if (zip_close(archive) != 0) {
    std::string why = zip_strerror(archive);
    zip_discard(archive);
    return fail("zip_close failed: " + why);
  }

  if (std::find(needs_patch.begin(), needs_patch.end(), true) == needs_patch.end()) return true;

  std::fstream file(zip_path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<CentralRecord> records;
  // Matching records to entries by index relies on the central directory listing entries in the
  // order they were added.
  if (!file || !ReadCentralDirectory(file, &records) || records.size() != entries_.size())
    return fail("cannot read back the central directory to patch names");
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!needs_patch[i]) continue;
    const std::string& name = entries_[i].raw_name;
    const CentralRecord& r = records[i];
    const std::string local = ReadRange(file, r.local_header_offset, kLocalHeaderSize);
    // The stored name must have the real name's length so overwriting it shifts no other byte.
    if (local.empty() || Read32(local, 0) != kLocalHeaderSignature || r.name_length != name.size())
      return fail("unexpected header layout for entry " + std::to_string(i));
    // Names follow the fixed header directly, in both the central and the local record.
    WriteRange(file, r.record_offset + kCentralHeaderSize, name);
    WriteRange(file, r.local_header_offset + kLocalHeaderSize, name);
    // Names that are not valid UTF-8 keep the flag clear.
    if (!IsPlainAscii(name) && IsValidUtf8(name)) {
      // Mark UTF-8 names the way common tools do (libzip refuses a flagged name that is not).
      const std::string central_flags = ReadRange(file, r.record_offset + 8, 2);
      const uint16_t flags = static_cast<uint16_t>(Read16(central_flags, 0) | kUtf8NameFlag);
      const std::string encoded{static_cast<char>(flags & 0xff), static_cast<char>(flags >> 8)};
      WriteRange(file, r.record_offset + 8, encoded);
      WriteRange(file, r.local_header_offset + 6, encoded);
    }
  }
  // One stream check after flushing covers every write above.
  file.flush();
  if (!file) return fail("cannot patch entry names");
  return true;
}

bool LocateZipEntry(const std::filesystem::path& zip_path, size_t index,
                    ZipEntryLocation* location) {
  std::fstream file(zip_path, std::ios::in | std::ios::binary);
  std::vector<CentralRecord> records;
  if (!file || !ReadCentralDirectory(file, &records) || index >= records.size()) return false;
  const CentralRecord& r = records[index];
  const std::string local = ReadRange(file, r.local_header_offset, kLocalHeaderSize);
  if (local.empty() || Read32(local, 0) != kLocalHeaderSignature) return false;
  location->local_header_offset = r.local_header_offset;
  // Data starts after the local header, its name (length at 26) and its extra field (length at
  // 28), which may differ from the central record's.
  location->data_offset =
      r.local_header_offset + kLocalHeaderSize + Read16(local, 26) + Read16(local, 28);
  location->compressed_size = r.compressed_size;
  return true;
}

bool CorruptZipEntryData(const std::filesystem::path& zip_path, size_t index) {
  ZipEntryLocation where;
  // An entry with no stored data has no byte to flip.
  if (!LocateZipEntry(zip_path, index, &where) || where.compressed_size == 0) return false;
  std::fstream file(zip_path, std::ios::in | std::ios::out | std::ios::binary);
  // With data at 100 and 10 stored bytes, byte 105 is changed.
  const uint64_t at = where.data_offset + where.compressed_size / 2;
  std::string byte = ReadRange(file, at, 1);
  if (byte.empty()) return false;
  // XOR with a nonzero constant always changes the byte.
  byte[0] = static_cast<char>(byte[0] ^ 0x5a);
  WriteRange(file, at, byte);
  file.flush();
  return static_cast<bool>(file);
}

}  // namespace quellix::testing

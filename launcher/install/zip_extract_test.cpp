#include "launcher/install/zip_extract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::ZipBuilder;
using testing::ZipMethod;

// Every path below root (relative, '/'-separated), with "/" after folders.
std::set<std::string> TreeOf(const fs::path& root) {
  std::set<std::string> tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::string rel = it->path().lexically_relative(root).generic_string();
    if (it->is_directory() && !it->is_symlink()) rel += "/";
    tree.insert(rel);
  }
  return tree;
}

// A work folder holding the archive and the destination "dest"; anything that appears in the
// work folder outside "dest" was written where it must never be.
class ZipExtractTest : public ::testing::Test {
 protected:
  fs::path Zip() const { return archives_ / "package.zip"; }
  fs::path Dest() const { return work_ / "dest"; }

  void Build(const ZipBuilder& builder) {
    std::string error;
    ASSERT_TRUE(builder.Write(Zip(), &error)) << error;
  }

  std::set<std::string> OutsideDest() const {
    std::set<std::string> outside;
    for (const std::string& p : TreeOf(work_.path()))
      if (p.rfind("dest/", 0) != 0) outside.insert(p);
    return outside;
  }

  TempDir archives_;
  TempDir work_;
};

constexpr bool kExtracts = true;
constexpr bool kRefused = false;

// A refusal is an archive error that says what was refused: the update log carries nothing else.
void ExpectRefused(const Status& extraction) {
  ASSERT_FALSE(extraction.ok());
  EXPECT_EQ(extraction.error().category, ErrorCategory::kArchive);
  EXPECT_FALSE(extraction.message().empty());
}

enum class Kind { kFile, kStoredFile, kDirectory, kSymlink };
struct Entry {
  std::string name;
  std::string data;
  Kind kind = Kind::kFile;
};

struct ArchiveCase {
  const char* label;
  std::vector<Entry> entries;
  bool extracts;
  // Expected contents of the destination: path -> bytes ("/" suffix: an empty folder). Checked
  // in full, so nothing unexpected may appear either.
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
};

ZipBuilder BuilderFor(const std::vector<Entry>& entries) {
  ZipBuilder b;
  for (const Entry& e : entries) {
    switch (e.kind) {
      case Kind::kFile:
        b.AddFile(e.name, e.data);
        break;
      case Kind::kStoredFile:
        b.AddFile(e.name, e.data, ZipMethod::kStored);
        break;
      case Kind::kDirectory:
        b.AddDirectory(e.name);
        break;
      case Kind::kSymlink:
        b.AddSymlink(e.name, e.data);
        break;
    }
  }
  return b;
}

TEST_F(ZipExtractTest, EntryNamesLandInsideOrFailTheArchive) {
  const std::string kUtf8Name = "caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.txt";
  const ArchiveCase cases[] = {
      {"plain files and stored data",
       {{"a.txt", "alpha"}, {"b/c.bin", "gamma", Kind::kStoredFile}},
       kExtracts,
       {{"a.txt", "alpha"}, {"b/c.bin", "gamma"}},
       {"b/"}},
      {"climbing out", {{"ok.txt", "x"}, {"../evil.txt", "evil"}}, kRefused, {{"ok.txt", "x"}}, {}},
      {"climbing out through a folder", {{"a/../../evil.txt", "evil"}}, kRefused, {}, {}},
      {"climbing with backslashes", {{"a\\..\\..\\evil.txt", "evil"}}, kRefused, {}, {}},
      {"climbing back inside", {{"a/../b.txt", "b"}}, kExtracts, {{"b.txt", "b"}}, {}},
      {"dot elements", {{"./x/./y.txt", "y"}}, kExtracts, {{"x/y.txt", "y"}}, {"x/"}},
      {"leading slash", {{"/abs/file.txt", "f"}}, kExtracts, {{"abs/file.txt", "f"}}, {"abs/"}},
      {"drive and slash", {{"C:/abs/file.txt", "f"}}, kExtracts, {{"abs/file.txt", "f"}}, {"abs/"}},
      {"drive and backslash",
       {{"C:\\abs\\file.txt", "f"}},
       kExtracts,
       {{"abs/file.txt", "f"}},
       {"abs/"}},
      {"drive-relative", {{"C:rel.txt", "r"}}, kExtracts, {{"rel.txt", "r"}}, {}},
      {"network share",
       {{"\\\\server\\share\\x.txt", "s"}},
       kExtracts,
       {{"share/x.txt", "s"}},
       {"share/"}},
      {"root after root", {{"/C:/x.txt", "x"}}, kRefused, {}, {}},
      {"device prefix", {{"\\\\?\\C:\\x.txt", "x"}}, kRefused, {}, {}},
      {"folder entry", {{"empty/", "", Kind::kDirectory}}, kExtracts, {}, {"empty/"}},
      {"folder by attribute only", {{"attr", "", Kind::kDirectory}}, kExtracts, {}, {"attr/"}},
      {"parents made on demand",
       {{"p/q/r.txt", "r"}},
       kExtracts,
       {{"p/q/r.txt", "r"}},
       {"p/", "p/q/"}},
      {"UTF-8 names", {{kUtf8Name, "u"}}, kExtracts, {{kUtf8Name, "u"}}, {"caf\xc3\xa9/"}},
      {"invalid UTF-8 becomes U+FFFD",
       {{"bad\xff.txt", "b"}},
       kExtracts,
       {{"bad\xef\xbf\xbd.txt", "b"}},
       {}},
      {"duplicates: the later wins",
       {{"d.txt", "first"}, {"d.txt", "second"}},
       kExtracts,
       {{"d.txt", "second"}},
       {}},
      {"symlink entries become plain files",
       {{"link", "/etc/passwd", Kind::kSymlink}},
       kExtracts,
       {{"link", "/etc/passwd"}},
       {}},
      {"no entries", {}, kExtracts, {}, {}},
      {"the destination itself as a file", {{"sub/..", "x"}}, kRefused, {}, {}},
  };
  for (const ArchiveCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Dest());
    Build(BuilderFor(c.entries));
    EXPECT_EQ(ExtractZipToDirectory(Zip(), Dest()).ok(), c.extracts);
    EXPECT_TRUE(OutsideDest().empty()) << "written outside: " << *OutsideDest().begin();
    ASSERT_TRUE(fs::is_directory(Dest()));
    std::set<std::string> expected_tree = c.folders;
    for (const auto& [path, bytes] : c.files) {
      expected_tree.insert(path);
      EXPECT_EQ(ReadFile(Dest() / path), bytes) << path;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dest() / path))) << path;
    }
    EXPECT_EQ(TreeOf(Dest()), expected_tree);
  }
}

struct BadFileCase {
  const char* label;
  std::string bytes;
};

TEST_F(ZipExtractTest, UnreadableArchivesFailBeforeTheDestinationIsMade) {
  const BadFileCase cases[] = {
      {"zero bytes", ""},
      {"text", "this is not a zip archive at all, just some words"},
      {"an end record alone, cut short", std::string("PK\x05\x06", 4) + std::string(10, '\0')},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(Zip(), c.bytes);
    ExpectRefused(ExtractZipToDirectory(Zip(), Dest()));
    EXPECT_FALSE(fs::exists(Dest()));
  }
  ExpectRefused(ExtractZipToDirectory(archives_ / "missing.zip", Dest()));
  EXPECT_FALSE(fs::exists(Dest()));
  fs::create_directories(archives_ / "folder.zip");
  ExpectRefused(ExtractZipToDirectory(archives_ / "folder.zip", Dest()));
  EXPECT_FALSE(fs::exists(Dest()));
}

TEST_F(ZipExtractTest, TruncatedArchivesFail) {
  Build(ZipBuilder().AddFile("a.txt", std::string(5000, 'a')).AddFile("b.txt", "b"));
  const std::string whole = ReadFile(Zip());
  for (size_t keep : {whole.size() - 1, whole.size() / 2, size_t{30}}) {
    SCOPED_TRACE(keep);
    WriteFile(Zip(), whole.substr(0, keep));
    ExpectRefused(ExtractZipToDirectory(Zip(), Dest()));
  }
}

TEST_F(ZipExtractTest, CorruptedEntryDataFailsNamingTheFirstBrokenEntry) {
  for (ZipMethod method : {ZipMethod::kStored, ZipMethod::kDeflate}) {
    SCOPED_TRACE(method == ZipMethod::kStored ? "stored" : "deflated");
    fs::remove_all(Dest());
    // The second broken entry is small, so whichever worker takes it fails there well before the
    // large first one is done.
    Build(ZipBuilder()
              .AddFile("first.txt", "fine")
              .AddFile("broken.bin", std::string(4 << 20, 'q') + "tail", method)
              .AddFile("after.txt", "written or not")
              .AddFile("also broken.bin", std::string(2000, 'r'), method));
    ASSERT_TRUE(testing::CorruptZipEntryData(Zip(), 1));
    ASSERT_TRUE(testing::CorruptZipEntryData(Zip(), 3));
    const Status extraction = ExtractZipToDirectory(Zip(), Dest());
    ExpectRefused(extraction);
    EXPECT_EQ(extraction.message(), "cannot extract entry broken.bin");
    EXPECT_EQ(ReadFile(Dest() / "first.txt"), "fine");
    // Entries after the broken one may have been written beside it, but only whole.
    if (fs::exists(Dest() / "after.txt")) {
      EXPECT_EQ(ReadFile(Dest() / "after.txt"), "written or not");
    }
  }
}

TEST_F(ZipExtractTest, LaterEntriesOfTheSameNameWinAsIfTakenOneByOne) {
  // Extracted side by side, the large first copy could be written over the small later one.
  const std::string large(4 << 20, 'L');
  struct Case {
    const char* label;
    ZipBuilder builder;
    const char* name;
  };
  Case cases[] = {
      {"same name", ZipBuilder().AddFile("twice.txt", large).AddFile("twice.txt", "later"),
       "twice.txt"},
      {"same name in a folder",
       ZipBuilder()
           .AddFile("sub/twice.txt", large)
           .AddFile("other.txt", "o")
           .AddFile("sub/twice.txt", "later"),
       "sub/twice.txt"},
      {"same name through a dot",
       ZipBuilder().AddFile("d/x.txt", large).AddFile("d/./x.txt", "later"), "d/x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Dest());
    Build(c.builder);
    ASSERT_TRUE(ExtractZipToDirectory(Zip(), Dest()).ok());
    const std::string written = ReadFile(Dest() / c.name);
    EXPECT_TRUE(written == "later") << written.size() << " bytes";
  }
}

TEST_F(ZipExtractTest, EntriesReachingOneFileThroughLinksWinAsIfTakenOneByOne) {
  // Two names of one file on the disk that the names alone do not show: a link in the
  // destination that leads nowhere until an entry creates its target, or a file with a second
  // hard link. The large first entry must not be written over the small later one.
  const std::string large(4 << 20, 'L');
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> prepare;
    const char* first;
    const char* later;
  };
  const Case cases[] = {
      {"link to a folder an entry creates",
       [](const fs::path& dest) { fs::create_directory_symlink("real", dest / "link"); },
       "real/x.pak", "link/x.pak"},
      {"second hard link of an existing file",
       [](const fs::path& dest) {
         WriteFile(dest / "one.pak", "old");
         fs::create_hard_link(dest / "one.pak", dest / "two.pak");
       },
       "one.pak", "two.pak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Build(ZipBuilder().AddFile(c.first, large).AddFile(c.later, "later"));
    // A few rounds: taken side by side, the outcome changes from one run to the next.
    for (int round = 0; round < 3; ++round) {
      fs::remove_all(Dest());
      fs::create_directories(Dest());
      c.prepare(Dest());
      ASSERT_TRUE(ExtractZipToDirectory(Zip(), Dest()).ok());
      const std::string written = ReadFile(Dest() / c.later);
      EXPECT_TRUE(written == "later") << written.size() << " bytes";
    }
  }
}

TEST_F(ZipExtractTest, EncryptedEntriesAndOtherMethodsFailAtThatEntry) {
  struct Case {
    const char* label;
    ZipBuilder builder;
  };
  Case cases[] = {
      {"AES-256",
       ZipBuilder().AddFile("first.txt", "fine").AddEncryptedFile("secret.txt", "s", "pw")},
      {"bzip2", ZipBuilder()
                    .AddFile("first.txt", "fine")
                    .AddFile("packed.txt", "bzip2 data", ZipMethod::kBzip2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Dest());
    Build(c.builder);
    ExpectRefused(ExtractZipToDirectory(Zip(), Dest()));
    EXPECT_EQ(ReadFile(Dest() / "first.txt"), "fine");
  }
}

TEST_F(ZipExtractTest, LargeEntriesStreamThroughWhole) {
  // Several copy buffers long and not a multiple of one; half noise, half text, so the
  // deflated form is neither trivial nor stored.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  uint32_t state = 12345;
  for (size_t i = 0; i < big.size(); ++i) {
    state = state * 1103515245u + 12345u;
    big[i] = (i / 4096) % 2 ? static_cast<char>('a' + i % 26) : static_cast<char>(state >> 24);
  }
  for (ZipMethod method : {ZipMethod::kStored, ZipMethod::kDeflate}) {
    fs::remove_all(Dest());
    Build(ZipBuilder().AddFile("big.dat", big, method));
    EXPECT_TRUE(ExtractZipToDirectory(Zip(), Dest()).ok());
    EXPECT_EQ(ReadFile(Dest() / "big.dat"), big);
  }
}

TEST_F(ZipExtractTest, FilesHandedToTheDiskInStretchesArriveWhole) {
  // The output starts writing back every few MiB while it is still being written: a file of two
  // such stretches and a few bytes, each 4-byte word telling its place.
  constexpr size_t kMiB = 1024 * 1024;
  std::string data(16 * kMiB + 5, '\0');
  for (size_t word = 0; word * 4 < data.size(); ++word) {
    const auto place = static_cast<uint32_t>(word);
    std::memcpy(data.data() + word * 4, &place, std::min<size_t>(4, data.size() - word * 4));
  }
  Build(ZipBuilder().AddFile("stretch.dat", data, ZipMethod::kStored));
  ASSERT_TRUE(ExtractZipToDirectory(Zip(), Dest()).ok());
  EXPECT_TRUE(ReadFile(Dest() / "stretch.dat") == data);
}

// Little-endian fields of an archive held in memory, and its central directory records.
struct ArchiveBytes {
  std::string bytes;

  uint32_t Read16(size_t at) const {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
  }
  uint32_t Read32(size_t at) const { return Read16(at) | Read16(at + 2) << 16; }
  void Write32(size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  }
  // Where the central directory record of the entry at index starts; npos when there is none.
  size_t CentralRecord(size_t index) const {
    const size_t end_record = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end_record == std::string::npos) return std::string::npos;
    size_t record = Read32(end_record + 16);
    for (size_t i = 0; i <= index; ++i) {
      if (record + 46 > bytes.size() || Read32(record) != 0x02014b50) return std::string::npos;
      if (i == index) return record;
      record += 46 + Read16(record + 28) + Read16(record + 30) + Read16(record + 32);
    }
    return std::string::npos;
  }
};

// Rewrites the uncompressed size an archive declares for one entry, in its central directory
// record and its local header, the way a hostile packer would understate it.
bool UnderstateEntrySize(const fs::path& zip, size_t index, uint32_t declared) {
  ArchiveBytes archive{ReadFile(zip)};
  const size_t record = archive.CentralRecord(index);
  if (record == std::string::npos) return false;
  archive.Write32(record + 24, declared);
  archive.Write32(archive.Read32(record + 42) + 22, declared);
  WriteFile(zip, archive.bytes);
  return true;
}

// Points the central directory record of one entry at the local header and data of another, so
// two entries share the same bytes.
bool ShareEntryData(const fs::path& zip, size_t index, size_t with) {
  ArchiveBytes archive{ReadFile(zip)};
  const size_t record = archive.CentralRecord(index);
  const size_t other = archive.CentralRecord(with);
  if (record == std::string::npos || other == std::string::npos) return false;
  archive.Write32(record + 42, archive.Read32(other + 42));
  WriteFile(zip, archive.bytes);
  return true;
}

TEST_F(ZipExtractTest, ReleasingTheArchiveAsItIsUnpackedKeepsTheFilesWhole) {
  // Stored entries several pages long, not page-aligned, with small ones between them.
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 4; ++i) {
    std::string data((1 << 20) + 1000 * i + 7, '\0');
    for (size_t at = 0; at < data.size(); ++at)
      data[at] = static_cast<char>('a' + (at * 7 + i) % 26);
    entries.emplace_back("big" + std::to_string(i) + ".pak", data);
    entries.emplace_back("small" + std::to_string(i) + ".txt", "s" + std::to_string(i));
  }
  ZipBuilder builder;
  for (const auto& [name, data] : entries) builder.AddFile(name, data, ZipMethod::kStored);
  Build(builder);
  const std::string archive = ReadFile(Zip());

  ExtractedDigests digests;
  ASSERT_TRUE(
      ExtractZipToDirectory(Zip(), Dest(), &digests, ArchiveSpace::kReleasedAsUnpacked).ok());
  for (const auto& [name, data] : entries) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFile(Dest() / name) == data);
  }
  // The archive keeps its size; where the file system keeps holes (the test folders' does here)
  // the big entries' stretches now read as zeros: the entries' bytes hold none.
  const std::string after = ReadFile(Zip());
  EXPECT_EQ(after.size(), archive.size());
#ifndef _WIN32
  const auto zeros = [](const std::string& bytes) {
    return std::count(bytes.begin(), bytes.end(), '\0');
  };
  EXPECT_GT(zeros(after), zeros(archive) + 4 * ((1 << 20) - 4096));
#endif

  // Kept, the archive is left as it was.
  fs::remove_all(Dest());
  WriteFile(Zip(), archive);
  ASSERT_TRUE(ExtractZipToDirectory(Zip(), Dest(), &digests, ArchiveSpace::kKept).ok());
  EXPECT_TRUE(ReadFile(Zip()) == archive);
}

TEST_F(ZipExtractTest, EntriesSharingBytesAreExtractedWithNothingReleased) {
  // Released, the bytes two entries share would be gone for whichever is read second.
  const std::string data(256 * 1024, 'z');
  for (const char* second_name : {"a.pak", "b.pak"}) {
    SCOPED_TRACE(second_name);
    Build(ZipBuilder()
              .AddFile("a.pak", data, ZipMethod::kStored)
              .AddFile(second_name, data, ZipMethod::kStored));
    ASSERT_TRUE(ShareEntryData(Zip(), 1, 0));
    const std::string archive = ReadFile(Zip());
    fs::remove_all(Dest());
    ASSERT_TRUE(
        ExtractZipToDirectory(Zip(), Dest(), nullptr, ArchiveSpace::kReleasedAsUnpacked).ok());
    EXPECT_TRUE(ReadFile(Dest() / second_name) == data);
    EXPECT_TRUE(ReadFile(Zip()) == archive);
  }
}

TEST_F(ZipExtractTest, EntriesOfTwoNamesSharingBytesGiveOneOutcomeWhenTheArchiveIsReleased) {
  // Taken side by side, either entry may be written (and its stretch released) while the other
  // still reads the same bytes.
  const std::string data(8 << 20, 'z');
  Build(ZipBuilder()
            .AddFile("a.pak", data, ZipMethod::kStored)
            .AddFile("b.pak", data, ZipMethod::kStored));
  ASSERT_TRUE(ShareEntryData(Zip(), 1, 0));
  const std::string archive = ReadFile(Zip());

  std::set<std::string> outcomes;
  for (int round = 0; round < 8; ++round) {
    WriteFile(Zip(), archive);
    fs::remove_all(Dest());
    const Status released =
        ExtractZipToDirectory(Zip(), Dest(), nullptr, ArchiveSpace::kReleasedAsUnpacked);
    outcomes.insert(released.ok() ? "extracted" : released.message());
  }
  std::string seen;
  for (const std::string& outcome : outcomes) seen += "[" + outcome + "] ";
  EXPECT_EQ(outcomes.size(), 1u) << seen;
  // The first entry reads its bytes before anything is released, as it would taken alone.
  EXPECT_EQ(outcomes.count("cannot extract entry a.pak"), 0u) << seen;
}

TEST_F(ZipExtractTest, EmptyFilesDoNotKeepTheArchiveFromBeingReleased) {
  // Packages carry empty files (markers, placeholders); they hold no bytes to hand back, and the
  // files around them still have theirs released.
  const std::string big0((1 << 20) + 7, 'x');
  const std::string big1((1 << 20) + 1007, 'y');
  const struct {
    const char* label;
    ZipBuilder builder;
  } cases[] = {
      {"empty first", ZipBuilder()
                          .AddFile("empty.txt", "", ZipMethod::kStored)
                          .AddFile("big0.pak", big0, ZipMethod::kStored)
                          .AddFile("big1.pak", big1, ZipMethod::kStored)},
      {"empty between", ZipBuilder()
                            .AddFile("big0.pak", big0, ZipMethod::kStored)
                            .AddFile("empty.txt", "", ZipMethod::kStored)
                            .AddFile("big1.pak", big1, ZipMethod::kStored)},
      {"empty last", ZipBuilder()
                         .AddFile("big0.pak", big0, ZipMethod::kStored)
                         .AddFile("big1.pak", big1, ZipMethod::kStored)
                         .AddFile("empty.txt", "", ZipMethod::kStored)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Build(c.builder);
    const std::string archive = ReadFile(Zip());
    fs::remove_all(Dest());
    ASSERT_TRUE(
        ExtractZipToDirectory(Zip(), Dest(), nullptr, ArchiveSpace::kReleasedAsUnpacked).ok());
    EXPECT_TRUE(ReadFile(Dest() / "big0.pak") == big0);
    EXPECT_TRUE(ReadFile(Dest() / "big1.pak") == big1);
    EXPECT_TRUE(fs::is_regular_file(Dest() / "empty.txt"));
    EXPECT_EQ(fs::file_size(Dest() / "empty.txt"), 0u);
#ifndef _WIN32
    const auto zeros = [](const std::string& bytes) {
      return std::count(bytes.begin(), bytes.end(), '\0');
    };
    EXPECT_GE(zeros(ReadFile(Zip())), zeros(archive) + 2 * ((1 << 20) - 4096));
#endif
  }
}

// Puts bytes before the archive, as a self-extracting program does, moving every offset the
// central directory holds along with it. The stub is a hole where the file system keeps them, so
// a stub of GiBs costs no disk.
bool PrependStub(const fs::path& zip, uint64_t stub_size) {
  ArchiveBytes archive{ReadFile(zip)};
  const size_t end_record = archive.bytes.rfind(std::string("PK\x05\x06", 4));
  if (end_record == std::string::npos) return false;
  for (size_t index = 0;; ++index) {
    const size_t record = archive.CentralRecord(index);
    if (record == std::string::npos) break;
    archive.Write32(record + 42, archive.Read32(record + 42) + static_cast<uint32_t>(stub_size));
  }
  archive.Write32(end_record + 16,
                  archive.Read32(end_record + 16) + static_cast<uint32_t>(stub_size));
  std::ofstream out(zip, std::ios::binary | std::ios::trunc);
  out.seekp(static_cast<std::streamoff>(stub_size));
  out.write(archive.bytes.data(), static_cast<std::streamsize>(archive.bytes.size()));
  return static_cast<bool>(out);
}

// Gives the archive a comment of the given bytes.
bool AppendComment(const fs::path& zip, const std::string& comment) {
  ArchiveBytes archive{ReadFile(zip)};
  const size_t end_record = archive.bytes.rfind(std::string("PK\x05\x06", 4));
  if (end_record == std::string::npos || end_record + 22 != archive.bytes.size()) return false;
  archive.bytes[end_record + 20] = static_cast<char>(comment.size() & 0xff);
  archive.bytes[end_record + 21] = static_cast<char>(comment.size() >> 8);
  WriteFile(zip, archive.bytes + comment);
  return true;
}

TEST_F(ZipExtractTest, ArchivesOfMoreThanTwoGiBOpen) {
  // Where a long is 32 bits (Windows), its file positions end at 2 GiB.
  Build(ZipBuilder()
            .AddFile("a.pak", std::string(100000, 'a'), ZipMethod::kStored)
            .AddFile("sub/b.txt", "b"));
  ASSERT_TRUE(PrependStub(Zip(), (uint64_t{2} << 30) + 4096));
  for (const ArchiveSpace space : {ArchiveSpace::kKept, ArchiveSpace::kReleasedAsUnpacked}) {
    fs::remove_all(Dest());
    const Status extraction = ExtractZipToDirectory(Zip(), Dest(), nullptr, space);
    ASSERT_TRUE(extraction.ok()) << extraction.message();
    EXPECT_TRUE(ReadFile(Dest() / "a.pak") == std::string(100000, 'a'));
    EXPECT_EQ(ReadFile(Dest() / "sub" / "b.txt"), "b");
  }
}

TEST_F(ZipExtractTest, ReleasingTheArchiveChangesNothingThatLandsOrTheOutcome) {
  std::string random((1 << 20) + 333, '\0');
  uint32_t state = 12345;
  for (char& c : random) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  const std::string big((1 << 20) + 5, 'b');
  // A local header signature with lengths leading past the end, where a stale stream position
  // would look for one.
  const std::string misleading_comment = std::string(2000, 'c') + std::string("PK\x03\x04", 4) +
                                         std::string(22, '\0') + "\x10\x00\x10\x00";
  const struct {
    const char* label;
    std::function<bool(const fs::path&)> shape;
    bool bzip2_entry;
    bool extracts;
  } cases[] = {
      {"plain", [](const fs::path&) { return true; }, false, kExtracts},
      {"prepended stub", [](const fs::path& zip) { return PrependStub(zip, 5000); }, false,
       kExtracts},
      {"comment", [&](const fs::path& zip) { return AppendComment(zip, misleading_comment); },
       false, kExtracts},
      {"method not taken", [](const fs::path&) { return true; }, true, kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
#ifdef _WIN32
    // The MinGW libzip is built without bzip2, so the archive cannot be made there.
    if (c.bzip2_entry) continue;
#endif
    ZipBuilder builder;
    builder.AddFile("empty.txt", "", ZipMethod::kStored)
        .AddFile("big.pak", big, ZipMethod::kStored)
        .AddFile("random.pak", random, ZipMethod::kDeflate)
        .AddFile("dir/small.txt", "small", ZipMethod::kDeflate);
    if (c.bzip2_entry) builder.AddFile("z.bz2", "bzip2 data", ZipMethod::kBzip2);
    Build(builder);
    ASSERT_TRUE(c.shape(Zip()));
    const std::string archive = ReadFile(Zip());
    std::map<std::string, std::string> landed[2];
    for (const ArchiveSpace space : {ArchiveSpace::kKept, ArchiveSpace::kReleasedAsUnpacked}) {
      const bool released = space == ArchiveSpace::kReleasedAsUnpacked;
      WriteFile(Zip(), archive);
      fs::remove_all(Dest());
      const Status extraction = ExtractZipToDirectory(Zip(), Dest(), nullptr, space);
      EXPECT_EQ(extraction.ok(), c.extracts) << released;
      for (const std::string& path : TreeOf(Dest()))
        landed[released][path] = path.back() == '/' ? "" : ReadFile(Dest() / path);
      if (!released) continue;
#ifndef _WIN32
      const auto zeros = [](const std::string& bytes) {
        return std::count(bytes.begin(), bytes.end(), '\0');
      };
      // Both big entries handed back, less the zeros the random one held already.
      EXPECT_GE(zeros(ReadFile(Zip())), zeros(archive) + 2 * ((1 << 20) - 8192));
#endif
    }
    EXPECT_TRUE(landed[0] == landed[1]);
    EXPECT_TRUE(landed[0]["big.pak"] == big);
    EXPECT_TRUE(landed[0]["random.pak"] == random);
  }
}

TEST_F(ZipExtractTest, EntryInflatingBeyondItsDeclaredSizeStopsThere) {
  // 64 MiB of zeros deflate to a few dozen KiB; the archive claims 4 KiB.
  const std::string bomb(64 * 1024 * 1024, '\0');
  for (ZipMethod method : {ZipMethod::kDeflate, ZipMethod::kStored}) {
    fs::remove_all(Dest());
    Build(ZipBuilder().AddFile("ok.txt", "fine").AddFile("bomb.bin", bomb, method));
    ASSERT_TRUE(UnderstateEntrySize(Zip(), 1, 4096));
    ExpectRefused(ExtractZipToDirectory(Zip(), Dest()));
    EXPECT_EQ(ReadFile(Dest() / "ok.txt"), "fine");
    std::error_code ec;
    const uintmax_t written = fs::file_size(Dest() / "bomb.bin", ec);
    EXPECT_TRUE(ec || written <= 4096) << written << " bytes written";
  }
}

TEST_F(ZipExtractTest, ExistingFilesAreOverwrittenUnlessReadOnly) {
  Build(ZipBuilder().AddFile("a.txt", "new").AddFile("b.txt", "new"));
  WriteFile(Dest() / "a.txt", "old and longer");
  EXPECT_TRUE(ExtractZipToDirectory(Zip(), Dest()).ok());
  EXPECT_EQ(ReadFile(Dest() / "a.txt"), "new");

  WriteFile(Dest() / "b.txt", "kept");
  fs::permissions(Dest() / "b.txt", fs::perms::owner_read | fs::perms::group_read);
  ExpectRefused(ExtractZipToDirectory(Zip(), Dest()));
  EXPECT_EQ(ReadFile(Dest() / "b.txt"), "kept");
}

TEST_F(ZipExtractTest, AFolderWhereAFileBelongsFails) {
  Build(ZipBuilder().AddFile("x", "data"));
  fs::create_directories(Dest() / "x");
  ExpectRefused(ExtractZipToDirectory(Zip(), Dest()));
  EXPECT_TRUE(fs::is_directory(Dest() / "x"));
}

TEST_F(ZipExtractTest, DestinationSpellingsAllContainTheirEntries) {
  Build(ZipBuilder().AddFile("sub/f.txt", "f"));
  const std::string dest = Dest().string();
  const std::string spellings[] = {dest, dest + "/", dest + "//", work_.path().string() + "/./dest",
                                   work_.path().string() + "/other/../dest"};
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    fs::remove_all(Dest());
    EXPECT_TRUE(ExtractZipToDirectory(Zip(), spelling).ok());
    EXPECT_EQ(ReadFile(Dest() / "sub/f.txt"), "f");
  }
}

TEST_F(ZipExtractTest, RelativeDestinationIsTakenFromTheCurrentFolder) {
  Build(ZipBuilder().AddFile("f.txt", "f"));
  const fs::path previous = fs::current_path();
  fs::current_path(work_.path());
  const Status result = ExtractZipToDirectory(Zip(), "dest");
  fs::current_path(previous);
  EXPECT_TRUE(result.ok()) << Describe(result.error());
  EXPECT_EQ(ReadFile(Dest() / "f.txt"), "f");
}

struct LinkCase {
  const char* label;
  const char* link_name;    // made inside dest before extracting
  const char* link_target;  // relative to the work folder
  const char* entry;        // written through the link
  bool extracts;
  const char* lands_at;  // relative to the work folder; empty: nowhere
};

TEST_F(ZipExtractTest, SymbolicLinksInTheDestinationNeverLeadOutside) {
  const LinkCase cases[] = {
      {"folder link to a sibling", "out", "dest2", "out/x.txt", kRefused, ""},
      {"folder link to a case-variant sibling", "out", "DEST", "out/x.txt", kRefused, ""},
      {"file link to an outside file", "f.txt", "victim.txt", "f.txt", kRefused, ""},
      {"dangling file link to outside", "f.txt", "created.txt", "f.txt", kRefused, ""},
      {"dangling folder link to outside", "d", "newdir", "d/x.txt", kRefused, ""},
      {"folder link staying inside", "in", "dest/real", "in/x.txt", kExtracts, "dest/real/x.txt"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Dest());
    fs::remove_all(work_ / "dest2");
    fs::remove_all(work_ / "DEST");
    fs::create_directories(Dest() / "real");
    fs::create_directories(work_ / "dest2");
    fs::create_directories(work_ / "DEST");
    WriteFile(work_ / "victim.txt", "untouched");
    fs::create_symlink(work_ / c.link_target, Dest() / c.link_name);
    const auto outside_before = OutsideDest();

    Build(ZipBuilder().AddFile(c.entry, "payload"));
    EXPECT_EQ(ExtractZipToDirectory(Zip(), Dest()).ok(), c.extracts);
    EXPECT_EQ(OutsideDest(), outside_before);
    EXPECT_EQ(ReadFile(work_ / "victim.txt"), "untouched");
    EXPECT_FALSE(fs::exists(work_ / "created.txt"));
    EXPECT_FALSE(fs::exists(work_ / "newdir"));
    if (*c.lands_at) {
      EXPECT_EQ(ReadFile(work_ / c.lands_at), "payload");
    }
  }
}

// Programs packed on Unix keep their execute bits; nothing else gains them.
TEST_F(ZipExtractTest, ExecuteBitsOfPackedProgramsSurvive) {
  Build(ZipBuilder().AddExecutableFile("Quellix.exe", "program").AddFile("data.txt", "data"));
  ASSERT_TRUE(ExtractZipToDirectory(Zip(), Dest()).ok());
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions(); };
  EXPECT_EQ(mode(Dest() / "Quellix.exe"), fs::perms(0755));
  EXPECT_EQ(mode(Dest() / "data.txt") & fs::perms(0111), fs::perms::none);
}

TEST_F(ZipExtractTest, ReportedNumberIsOkOrFail) {
  Build(ZipBuilder().AddFile("f.txt", "f"));
  EXPECT_EQ(ExtractionHresult(ExtractZipToDirectory(Zip(), Dest())), 0);
  EXPECT_EQ(ExtractionHresult(ExtractZipToDirectory(archives_ / "missing.zip", Dest())),
            -2147467259);
}

}  // namespace
}  // namespace quellix

/*
 * Keeps each digest under the file's volume and file number behind one mutex, so the hashing
 * thread can record while another thread looks up.
 */
#include "launcher/install/extracted_digests.h"

namespace quellix {

void ExtractedDigests::Record(const FileIdentity& identity, std::string digest) {
  const std::lock_guard<std::mutex> lock(mutex_);
  entries_[{identity.volume, identity.file}] = Entry{identity, std::move(digest)};
}

std::string ExtractedDigests::Lookup(const std::filesystem::path& path) const {
  FileIdentity now;
  if (!IdentityOfPath(path, now)) return {};
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find({now.volume, now.file});
  // A recorded entry counts only when every field of the path's current identity equals the
  // recorded one; any difference yields empty.
  if (found == entries_.end() || !(found->second.identity == now)) return {};
  return found->second.digest;
}

void ExtractedDigests::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

size_t ExtractedDigests::size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace quellix

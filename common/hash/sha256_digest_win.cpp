// CNG (bcrypt.dll): the provider opened per digest, the hash object in a buffer of the size the
// provider asks for.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <vector>

#include "common/hash/sha256_digest.h"

namespace quellix {

// algorithm and hash are closed in the destructor when not null. object is the hash object's
// memory, which must outlive hash, so it lives beside it in the same State.
struct Sha256Digest::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<UCHAR> object;
  bool finished = false;
};

namespace {
// NTSTATUS values of zero and above are success or information codes; negative ones are errors.
bool Succeeded(NTSTATUS status) { return status >= 0; }
}  // namespace

Sha256Digest::Sha256Digest() : state_(std::make_unique<State>()) {
  if (!Succeeded(
          BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    state_->algorithm = nullptr;
    return;
  }
  DWORD object_length = 0;
  ULONG written = 0;
  // If the object size cannot be read, hash stays null, so ok is false while the destructor still
  // closes the provider.
  if (!Succeeded(BCryptGetProperty(state_->algorithm, BCRYPT_OBJECT_LENGTH,
                                   reinterpret_cast<PUCHAR>(&object_length), sizeof object_length,
                                   &written, 0))) {
    return;
  }
  state_->object.resize(object_length);
  if (!Succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, state_->object.data(),
                                  object_length, nullptr, 0, 0))) {
    state_->hash = nullptr;
  }
}

Sha256Digest::~Sha256Digest() {
  if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
  if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

bool Sha256Digest::ok() const { return state_->hash != nullptr && !state_->finished; }

bool Sha256Digest::Update(const void* data, size_t size) {
  if (!ok()) return false;
  const auto* bytes = static_cast<const UCHAR*>(data);
  // BCryptHashData takes a 32-bit length: larger inputs go in slices.
  while (size > 0) {
    // At most 0x40000000 bytes (1 GiB) per call, which fits in a ULONG; a 3 GiB input goes in as
    // three calls.
    const ULONG slice = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    if (!Succeeded(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), slice, 0))) return false;
    bytes += slice;
    size -= slice;
  }
  return true;
}

bool Sha256Digest::Finish(Bytes& out) {
  if (!ok()) return false;
  // Marked finished before the provider calls, so even a failed Finish leaves the object unusable.
  state_->finished = true;
  DWORD digest_length = 0;
  ULONG written = 0;
  // The provider's digest length must equal 32, the size of Bytes, before BCryptFinishHash writes
  // into out.
  if (!Succeeded(BCryptGetProperty(state_->algorithm, BCRYPT_HASH_LENGTH,
                                   reinterpret_cast<PUCHAR>(&digest_length), sizeof digest_length,
                                   &written, 0)) ||
      digest_length != out.size()) {
    return false;
  }
  return Succeeded(BCryptFinishHash(state_->hash, out.data(), digest_length, 0));
}

}  // namespace quellix

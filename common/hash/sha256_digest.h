// Platform seam: an incremental SHA-256 digest from the system's cryptography provider
// (OpenSSL EVP on Linux, CNG on Windows). No digest arithmetic of our own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quellix {

class Sha256Digest {
 public:
  using Bytes = std::array<uint8_t, 32>;

  Sha256Digest();
  ~Sha256Digest();
  Sha256Digest(const Sha256Digest&) = delete;
  Sha256Digest& operator=(const Sha256Digest&) = delete;

  // False when the provider could not be opened; every later call then fails too.
  bool ok() const;
  bool Update(const void* data, size_t size);
  // Finishes the digest; the object cannot be updated afterwards.
  bool Finish(Bytes& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quellix

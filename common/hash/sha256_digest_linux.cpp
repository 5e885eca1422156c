/*
 * Implements Sha256Digest with an OpenSSL EVP context made and initialised in the constructor. A
 * null context marks a provider that failed, and Finish sets finished so that ok turns false.
 */
#include <openssl/evp.h>

#include "common/hash/sha256_digest.h"

namespace quellix {

struct Sha256Digest::State {
  EVP_MD_CTX* ctx = nullptr;
  bool finished = false;
};

Sha256Digest::Sha256Digest() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx != nullptr && EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(state_->ctx);
    state_->ctx = nullptr;
  }
}

Sha256Digest::~Sha256Digest() { EVP_MD_CTX_free(state_->ctx); }

bool Sha256Digest::ok() const { return state_->ctx != nullptr && !state_->finished; }

bool Sha256Digest::Update(const void* data, size_t size) {
  return ok() && EVP_DigestUpdate(state_->ctx, data, size) == 1;
}

bool Sha256Digest::Finish(Bytes& out) {
  if (!ok()) return false;
  state_->finished = true;
  unsigned int length = 0;
  // Also fails unless OpenSSL wrote exactly 32 bytes, the size of Bytes.
  return EVP_DigestFinal_ex(state_->ctx, out.data(), &length) == 1 && length == out.size();
}

}  // namespace quellix

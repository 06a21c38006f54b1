/*
 * Computes SHA-256 through OpenSSL's EVP interface, in one call or piece by piece, and writes
 * bytes as hexadecimal. Any failure in the library panics, so callers never receive a partial
 * digest.
 */
#include "base/codec/sha256.hpp"

#include <openssl/evp.h>

#include "base/panic.hpp"

namespace vantorel::base::codec {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // EVP_Digest fails only when the library cannot allocate its context.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    panic("SHA-256 is unavailable in the crypto library");
  }
  return digest;
}

Sha256Digest sha256(std::string_view bytes) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Owns the OpenSSL context. Freeing a null pointer is allowed, so destruction also works when
// allocation failed.
struct Sha256Stream::Context {
  EVP_MD_CTX* md = nullptr;
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {
  context_->md = EVP_MD_CTX_new();
  if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
    panic("SHA-256 is unavailable in the crypto library");
}

// Defined here because unique_ptr needs the complete Context type to delete it.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(std::span<const std::uint8_t> bytes) {
  if (EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1)
    panic("SHA-256 is unavailable in the crypto library");
}

Sha256Digest Sha256Stream::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  // The second init readies the same context for a new message; without it, an add() after
  // finish() would act on a finalised context.
  if (EVP_DigestFinal_ex(context_->md, digest.data(), &length) != 1 || length != digest.size() ||
      EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
    panic("SHA-256 is unavailable in the crypto library");
  return digest;
}

std::string to_lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // High half first, so 0xa0 gives "a0" and 0x0f keeps its leading zero.
  for (const std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

}  // namespace vantorel::base::codec

/*
 * Makes the inputs for tests of the update code: signed texts, packages as bytes in memory, and
 * folders to put them in. A Signer creates its key pair when built, and its public key setting and
 * signature files come from that pair, so they match each other only within one Signer. tar_gz
 * turns TarEntry rows into archive bytes, which write_file can store below a TempFolder that is
 * removed with its owner.
 */
#pragma once
// Test fixtures of the update service: a minisign signer over libsodium,
// gzip tar packages written with libarchive (any entry kind, so refusals
// can be shown), and a temporary folder.
#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/codec/base64.hpp"

namespace vantorel::shell::update::testing {

inline std::string b64(const std::string& bytes) {
  return base::codec::base64_encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}
inline std::string raw(const std::uint8_t* data, std::size_t n) { return std::string(reinterpret_cast<const char*>(data), n); }

// A key pair with its minisign files.
struct Signer {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};

  // sodium_init may be called repeatedly, so each Signer can call it. The key id is `id_byte`
  // eight times; two Signers with the default thus share an id but not a key.
  explicit Signer(std::uint8_t id_byte = 7) {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk.data(), sk.data());
    key_id.fill(id_byte);
  }
  // The configured form: base64 of the public-key file.
  std::string public_key_setting() const {
    // Decoded, this line is 42 bytes: the two letters, 8 bytes of id and 32 of key. The finished
    // file text is encoded once more below.
    const std::string line = b64("Ed" + raw(key_id.data(), 8) + raw(pk.data(), pk.size()));
    return b64("untrusted comment: minisign public key\n" + line + "\n");
  }
  // The signature file's text.
  std::string signature_file(const std::string& content, bool prehashed = true,
                             const std::string& trusted = "timestamp:1 file:pkg.tar.gz version:0.6.0") const {
    std::array<std::uint8_t, 64> digest{};
    std::string message = content;
    // Prehashed, the signed message is the content's 64-byte BLAKE2b digest, not the content; the
    // "ED" or "Ed" written below tells the two apart.
    if (prehashed) {
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                         content.size(), nullptr, 0);
      message = raw(digest.data(), digest.size());
    }
    std::array<std::uint8_t, 64> sig{};
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const std::uint8_t*>(message.data()), message.size(),
                         sk.data());
    // The second signature covers the first one together with the trusted comment, so changing
    // either breaks it.
    const std::string global_message = raw(sig.data(), 64) + trusted;
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const std::uint8_t*>(global_message.data()),
                         global_message.size(), sk.data());
    return "untrusted comment: signature\n" + b64(std::string(prehashed ? "ED" : "Ed") + raw(key_id.data(), 8) + raw(sig.data(), 64)) +
           "\ntrusted comment: " + trusted + "\n" + b64(raw(global.data(), 64)) + "\n";
  }
};

// Tests fill this by position, so the field order matters: {"bin/program", AE_IFREG, "new", "",
// false, 0755}.
struct TarEntry {
  std::string name;
  mode_t type = AE_IFREG;
  std::string content = {};
  std::string link = {};  // symlink or hard link target
  bool hard_link = false;
  mode_t perm = 0644;  // files only; folders are 0755
};

inline std::string tar_gz(const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  std::vector<char> buffer(1 << 22);
  std::size_t used = 0;
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const TarEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : e.perm);
    if (e.hard_link) archive_entry_set_hardlink(entry, e.link.c_str());
    else if (!e.link.empty()) archive_entry_set_symlink(entry, e.link.c_str());
    if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    archive_entry_set_size(entry, e.type == AE_IFREG && !e.hard_link ? static_cast<la_int64_t>(e.content.size()) : 0);
    archive_write_header(a, entry);
    if (!e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing writes out what gzip still holds and the archive's end, so `used` is final only after
  // this.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-update-test-XXXXXX").string();
    // mkdtemp replaces the X's in `pattern` itself and returns that buffer, so `path_` copies it
    // before the string goes.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vantorel::shell::update::testing

/*
 * Reads minisign keys and signatures and checks packages against them with libsodium. The parsers
 * undo the outer base64, split the text into lines and copy the fixed-size fields out of the
 * decoded lines, so a parsed value does not point into its input. verify_signer needs only the
 * signature and can run before a package is there; verify_signature adds the check over the
 * content, and verify_file_signature feeds it a mapped file. Both verifiers compare key ids first,
 * so a foreign key gets its own sentence instead of a failed signature.
 */
#include "shell/update/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/codec/base64.hpp"
#include "shell/update/limits.hpp"

namespace vantorel::shell::update {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The text's lines without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // A final line end adds no empty line: "a\nb\n" and "a\nb" both give two lines, so the line
  // counts below hold with or without it.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::vector<std::uint8_t>> strict_base64(std::string_view text) {
  // The lenient reader skips spaces and '='; a key or signature line is one
  // base64 word, so anything else inside it is damage.
  for (char c : text) {
    if (c == ' ' || c == '\t') return std::nullopt;
  }
  return base::codec::base64_decode_lenient(text);
}

bool ensure_sodium() {
  // A function-local static is initialised once, even with several threads calling. sodium_init
  // returns 1 when the library was already started, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

base::Result<MinisignKey, std::string> parse_public_key(std::string_view base64_text) {
  const std::string refusal = "the updater public key is not a minisign public key";
  auto file = base::codec::base64_decode_lenient(base64_text);
  if (!file || file->size() > kMaxSignatureBytes) return base::Err(refusal + " (not base64)");
  const std::string text(file->begin(), file->end());
  const auto lines = lines_of(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return base::Err(refusal + " (no comment line)");
  auto key = strict_base64(lines[1]);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the offsets
  // 2 and 10 below. The length is tested first, so the indexing stays in range.
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') return base::Err(refusal + " (no Ed25519 key line)");
  MinisignKey k;
  std::copy_n(key->begin() + 2, 8, k.key_id.begin());
  std::copy_n(key->begin() + 10, 32, k.public_key.begin());
  return k;
}

base::Result<MinisignSignature, std::string> parse_signature_file(std::string_view text) {
  const std::string refusal = "the package signature is damaged";
  if (text.size() > kMaxSignatureBytes) return base::Err(refusal + " (larger than 4 KiB)");
  const auto lines = lines_of(text);
  // Too few lines get this same sentence, so a file cut off after its third line is also reported
  // as having no comment line.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted)) return base::Err(refusal + " (no comment line)");
  auto sig = strict_base64(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74) return base::Err(refusal + " (no signature line)");
  MinisignSignature s;
  // The case of the second letter decides what was signed: 'd' means the content itself, 'D' its
  // digest.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') s.prehashed = false;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') s.prehashed = true;
  else return base::Err(refusal + " (unknown signature algorithm)");
  std::copy_n(sig->begin() + 2, 8, s.key_id.begin());
  std::copy_n(sig->begin() + 10, 64, s.signature.begin());
  if (!lines[2].starts_with(kTrusted)) return base::Err(refusal + " (no trusted comment)");
  // Only the text after the prefix is kept, because the global signature covers that text without
  // the prefix.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = strict_base64(lines[3]);
  if (!global || global->size() != 64) return base::Err(refusal + " (no global signature)");
  std::copy_n(global->begin(), 64, s.global_signature.begin());
  return s;
}

base::Result<MinisignSignature, std::string> parse_signature(std::string_view base64_text) {
  // A first bound on the encoded text, before anything is decoded. 4096 bytes take 5464 base64
  // characters, so 8192 leaves room for line breaks; parse_signature_file then applies the exact
  // limit to the decoded text.
  if (base64_text.size() > kMaxSignatureBytes * 2) return base::Err(std::string("the package signature is larger than 4 KiB"));
  auto file = base::codec::base64_decode_lenient(base64_text);
  if (!file) return base::Err(std::string("the package signature is not base64"));
  return parse_signature_file(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

base::Result<void, std::string> verify_signer(const MinisignKey& key, const MinisignSignature& signature) {
  if (!ensure_sodium()) return base::Err(std::string("the signature library cannot start"));
  // The key id is only a label and proves nothing by itself. Another key with the same id gets
  // past this line and fails at the signature check.
  if (signature.key_id != key.key_id) {
    return base::Err(std::string("the package is signed with another key than the updater's"));
  }
  // The signed message is the 64 signature bytes followed directly by the comment text, so the
  // comment cannot be moved to another signature.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.public_key.data()) != 0) {
    return base::Err(std::string("the signature's trusted comment was altered"));
  }
  return {};
}

std::optional<std::string> signed_version(std::string_view comment) {
  // With no blank left, find_first_of gives npos and min turns that into the length, so the last
  // word ends where the text ends.
  const auto word_end = [](std::string_view s) { return std::min(s.size(), s.find_first_of(" \t")); };
  if (comment.starts_with("vantorel ")) {
    std::string_view rest = comment.substr(9);
    // When nothing but spaces follows, the whole rest is removed, the word is empty and the search
    // goes on with the fields below.
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
    const std::string_view word = rest.substr(0, word_end(rest));
    if (!word.empty()) return std::string(word);
  }
  while (!comment.empty()) {
    const std::size_t end = word_end(comment);
    const std::string_view field = comment.substr(0, end);
    // The prefix has 8 characters, so a bare "version:" names nothing and is passed over. The
    // prefix must open the field: "file:vantorel-0.4.0.tar.gz" gives no version.
    if (field.starts_with("version:") && field.size() > 8) return std::string(field.substr(8));
    // Skips the field and one blank after it. For the last field end + 1 lies past the text, and
    // min keeps the removal within it.
    comment.remove_prefix(std::min(comment.size(), end + 1));
  }
  return std::nullopt;
}

base::Result<void, std::string> verify_signature(const MinisignKey& key, const MinisignSignature& signature,
                                                 std::span<const std::uint8_t> bytes) {
  if (!ensure_sodium()) return base::Err(std::string("the signature library cannot start"));
  if (signature.key_id != key.key_id) {
    return base::Err(std::string("the package is signed with another key than the updater's"));
  }
  // Declared outside the branch because message may point into it until the signature check below.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  const std::uint8_t* message = bytes.data();
  unsigned long long message_size = bytes.size();
  if (signature.prehashed) {
    crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
    message = digest.data();
    message_size = digest.size();
  }
  // The content is checked before the comment, so a wrong key under the right key id is reported
  // as a content mismatch.
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_size, key.public_key.data()) != 0) {
    return base::Err(std::string("the package signature does not match its content"));
  }
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.public_key.data()) != 0) {
    return base::Err(std::string("the signature's trusted comment was altered"));
  }
  return {};
}

base::Result<void, std::string> verify_file_signature(const MinisignKey& key, const MinisignSignature& signature,
                                                      const std::filesystem::path& file) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The type and
  // size are then read from the descriptor, so they belong to the file that was opened.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return base::Err("cannot read the package: " + std::string(std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return base::Err(std::string("cannot read the package: not a regular file"));
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file is checked as an empty span.
  if (size == 0) {
    ::close(fd);
    return verify_signature(key, signature, {});
  }
  // The mapping stays valid after the descriptor is closed. It must last until verify_signature
  // returns, as the span points into it.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return base::Err("cannot read the package: " + std::string(std::strerror(errno)));
  auto verified = verify_signature(key, signature, {static_cast<const std::uint8_t*>(mapped), size});
  ::munmap(mapped, size);
  return verified;
}

}  // namespace vantorel::shell::update

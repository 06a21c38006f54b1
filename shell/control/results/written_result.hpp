#pragma once
// A result object held as the text its value tree would print, byte for
// byte, for a result too large to build as a tree: an imported drawing's
// answer holds its whole document, and a tree costs ten bytes and more for
// each byte of that text. The text is shared once handed to the operation's
// record, so the record (kept for a repeated request) and the reply hold one
// copy. A member set afterwards (the operation's id) is kept beside the text
// and written into it in key order.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"

namespace vantorel::shell::control {

// A JSON text written as its parsed value prints (objects sorted by key, the
// last of equal keys kept, numbers and strings in the value writer's
// spelling), appended to `out` without building the value: containers of
// `whole_below` bytes and more are taken apart member by member, smaller
// values are parsed and printed whole. `json_text` must be valid JSON (the
// records' own compact text); anything else is a broken invariant.
inline constexpr std::size_t kWholeValueBytes = 16 * 1024;
void append_value_text(std::string_view json_text, std::string& out, std::size_t whole_below = kWholeValueBytes);

class WrittenResult {
 public:
  // Writes the object's members, each in ascending byte order of keys (a
  // key out of order is a broken invariant).
  class Builder {
   public:
    // Room for the text about to be written, so that a large one is not
    // copied again and again while it grows.
    void reserve(std::size_t bytes) { text_.reserve(bytes); }
    void member(std::string_view key, const base::json::Value& value);
    // Begins a member and gives the text its value is appended to, as
    // compact JSON; the member ends where the next one begins.
    std::string& begin_member(std::string_view key);
    WrittenResult finish(std::optional<std::uint64_t> revision) &&;

   private:
    std::string text_ = "{";
    std::vector<std::pair<std::string, std::size_t>> starts_;  // key, offset of its opening quote
  };

  // A text that the value writer printed of an object (an operation's
  // record keeps such a text), its members found as they are written.
  static WrittenResult of_text(std::shared_ptr<const std::string> text);

  // The revision the result names (its report's), for the operation's record.
  std::optional<std::uint64_t> revision() const { return revision_; }

  // The text without the members set afterwards. release_text() hands it
  // over (to the operation's record) and share_text() takes back the copy
  // that then holds the same bytes.
  std::string release_text();
  void share_text(std::shared_ptr<const std::string> text);

  // Sets a member beside the text (replacing the text's member of that key).
  void insert_or_assign(std::string key, const base::json::Value& value);
  // The whole object's text, the members set afterwards too, in the pieces
  // it is written from (valid while this result is neither changed nor
  // moved), its length and the text itself appended to `out`.
  std::vector<std::string_view> pieces() const;
  std::size_t size() const;
  void append_to(std::string& out) const;

 private:
  struct Member {
    std::string key;
    std::size_t begin = 0;  // `"key":value` is text()[begin, end)
    std::size_t end = 0;
  };
  WrittenResult(std::string text, std::vector<Member> members, std::optional<std::uint64_t> revision)
      : owned_(std::move(text)), members_(std::move(members)), revision_(revision) {}
  const std::string& text() const { return shared_ ? *shared_ : owned_; }

  std::string owned_;
  std::shared_ptr<const std::string> shared_;
  std::vector<Member> members_;                            // in key order
  std::vector<std::pair<std::string, std::string>> set_;  // key, written member, in key order
  std::optional<std::uint64_t> revision_;
};

}  // namespace vantorel::shell::control

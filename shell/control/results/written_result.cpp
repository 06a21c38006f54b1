/*
 * Rewrites JSON text in the value writer's form and assembles large result objects as text plus
 * the byte range of each member. A small scanner finds where values end; append_value_text uses it
 * to recurse through big containers, and of_text uses it to index a finished object. Builder
 * records the same ranges while writing. pieces() then merges those ranges with the members set
 * later, both in key order, and size() and append_to() are built on that merge.
 */
#include "shell/control/results/written_result.hpp"

#include <algorithm>

#include "base/json/json.hpp"
#include "base/panic.hpp"

namespace vantorel::shell::control {

namespace json = base::json;

namespace {

// The room a finished text may keep unused: a sixteenth of it.
constexpr std::size_t kSlackShare = 16;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Gives text.size() when only white space is left, so callers check the bound before they read the
// character there.
std::size_t skip_json_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

// The end of the value that begins at `at` in a valid JSON text: strings to
// their closing quote, containers to their closing bracket (brackets inside
// strings not counted), other values to the next separator.
std::size_t json_value_end(std::string_view text, std::size_t at) {
  // One counter serves both kinds of bracket, which is enough because valid JSON always closes
  // them in matching order.
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
        if (depth == 0) return i + 1;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // In {"a":12} a scan from offset 5 stops here at offset 7, giving 12. Returning first also
      // keeps the unsigned depth from being decremented below zero.
      if (depth == 0) return i;  // the end of a scalar that closes its container
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || c == ':' || is_json_space(c))) {
      return i;
    }
  }
  return text.size();
}

void append_whole_value(std::string_view json_text, std::string& out) {
  auto value = json::parse(json_text);
  if (!value) base::panic("a written result's value is no JSON: " + value.error().text());
  out += json::to_text(*value);
}

// A key token's text: its bytes between the quotes, or decoded when it holds an escape.
std::string json_key_of(std::string_view token) {
  // Without a backslash the raw bytes already are the key. Escaped keys must be decoded, since
  // sorting and the test for equal keys compare the decoded text.
  if (token.find('\\') == std::string_view::npos) return std::string(token.substr(1, token.size() - 2));
  auto key = json::parse(token);
  if (!key || !key->is_string()) base::panic("a written result's key is no JSON string");
  return key->as_string();
}

// Calls visit(key, key_at, value_at, value_end) for each member of the
// object that `object` (a valid JSON text) opens, in the text's order.
template <class Visit>
void each_member(std::string_view object, const Visit& visit) {
  // Starts just past the opening brace, so the object must begin at offset 0 with no white space
  // before it. The offsets passed to visit count from there too.
  std::size_t at = skip_json_space(object, 1);
  while (at < object.size() && object[at] != '}') {
    const std::size_t key_end = json_value_end(object, at);
    std::string key = json_key_of(object.substr(at, key_end - at));
    const std::size_t value_at = skip_json_space(object, skip_json_space(object, key_end) + 1);  // past the ':'
    const std::size_t value_end = json_value_end(object, value_at);
    visit(std::move(key), at, value_at, value_end);
    at = skip_json_space(object, value_end);
    if (at < object.size() && object[at] == ',') at = skip_json_space(object, at + 1);
  }
}

// The key is owned because it may have been decoded; the value is a view into the source text,
// which must outlive the list.
struct MemberText {
  std::string key;
  std::string_view value;
};

void append_object_text(std::string_view text, std::string& out, std::size_t whole_below) {
  std::vector<MemberText> members;
  each_member(text, [&](std::string key, std::size_t, std::size_t value_at, std::size_t value_end) {
    members.push_back({std::move(key), text.substr(value_at, value_end - value_at)});
  });
  // As a parsed object holds them: in key order, the last of equal keys.
  std::stable_sort(members.begin(), members.end(),
                   [](const MemberText& a, const MemberText& b) { return a.key < b.key; });
  out.push_back('{');
  bool first = true;
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The stable sort leaves equal keys in text order, so skipping all but the last of a run keeps
    // the last one written: k:1, j:2, k:[5] prints j:2, k:[5].
    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
    if (!first) out.push_back(',');
    first = false;
    out += json::to_text(json::Value(members[i].key));
    out.push_back(':');
    append_value_text(members[i].value, out, whole_below);
  }
  out.push_back('}');
}

// Elements keep their order; only their inner text is rewritten.
void append_array_text(std::string_view text, std::string& out, std::size_t whole_below) {
  out.push_back('[');
  std::size_t at = skip_json_space(text, 1);
  bool first = true;
  while (at < text.size() && text[at] != ']') {
    const std::size_t end = json_value_end(text, at);
    if (!first) out.push_back(',');
    first = false;
    append_value_text(text.substr(at, end - at), out, whole_below);
    at = skip_json_space(text, end);
    if (at < text.size() && text[at] == ',') at = skip_json_space(text, at + 1);
  }
  out.push_back(']');
}

}  // namespace

// The size is compared after outer white space is trimmed. Scalars are parsed whole whatever their
// length, and a bound of 0 takes even empty containers apart. The emptiness test has to come
// before front() is read.
void append_value_text(std::string_view json_text, std::string& out, std::size_t whole_below) {
  const std::size_t begin = skip_json_space(json_text, 0);
  std::string_view text = json_text.substr(begin);
  while (!text.empty() && is_json_space(text.back())) text.remove_suffix(1);
  if (text.size() < whole_below || text.empty() || (text.front() != '{' && text.front() != '[')) {
    append_whole_value(text, out);
  } else if (text.front() == '{') {
    append_object_text(text, out, whole_below);
  } else {
    append_array_text(text, out, whole_below);
  }
}

void WrittenResult::Builder::member(std::string_view key, const json::Value& value) {
  begin_member(key) += json::to_text(value);
}

// Equal keys are refused as well as descending ones, since pieces() relies on strictly ascending
// members. The returned reference is the builder's whole text: callers may only append, or the
// recorded offsets no longer fit.
std::string& WrittenResult::Builder::begin_member(std::string_view key) {
  if (!starts_.empty() && !(starts_.back().first < key)) base::panic("written result: member keys out of order");
  if (!starts_.empty()) text_.push_back(',');
  // Taken after the comma, so the offset is that of the key's quote. In {"b":1,"d":2} the starts
  // are 1 and 7, and finish() ends the first member at 7 - 1 = 6.
  starts_.emplace_back(std::string(key), text_.size());
  text_ += json::to_text(json::Value(key));
  text_.push_back(':');
  return text_;
}

WrittenResult WrittenResult::Builder::finish(std::optional<std::uint64_t> revision) && {
  std::vector<Member> members;
  members.reserve(starts_.size());
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    // A member ends before the comma of the next one, or before the closing brace.
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1].second - 1 : text_.size();
    members.push_back({std::move(starts_[i].first), starts_[i].second, end});
  }
  // Added only after the ends are taken, so the last member's range does not include the brace.
  text_.push_back('}');
  // Kept at about its size (the operation's record keeps it), without a
  // copy when the room reserved was about right.
  if (text_.capacity() - text_.size() > text_.size() / kSlackShare) text_.shrink_to_fit();
  return WrittenResult(std::move(text_), std::move(members), revision);
}

// The pointer must not be null, and the keys must ascend as the value writer prints them, because
// pieces() merges by that order. The revision stays unset.
WrittenResult WrittenResult::of_text(std::shared_ptr<const std::string> text) {
  std::vector<Member> members;
  each_member(*text, [&](std::string key, std::size_t key_at, std::size_t, std::size_t value_end) {
    members.push_back({std::move(key), key_at, value_end});
  });
  WrittenResult result({}, std::move(members), std::nullopt);
  // Moving the pointer is harmless here: the members hold offsets, not views.
  result.shared_ = std::move(text);
  return result;
}

// Copies a shared text but moves an owned one out. After a move the member offsets have no text
// behind them until share_text() is called, so pieces() must wait for that.
std::string WrittenResult::release_text() {
  if (shared_) return *shared_;
  return std::move(owned_);
}

// The bytes must equal those released, since the member offsets are kept. Swapping with an empty
// string frees the old buffer, which clear() could keep.
void WrittenResult::share_text(std::shared_ptr<const std::string> text) {
  shared_ = std::move(text);
  std::string().swap(owned_);
}

// The member is written out before the key is moved into the list. The binary search keeps the
// list sorted and without duplicates, as the merge needs.
void WrittenResult::insert_or_assign(std::string key, const json::Value& value) {
  std::string member = json::to_text(json::Value(key)) + ":" + json::to_text(value);
  const auto at = std::lower_bound(set_.begin(), set_.end(), key,
                                   [](const auto& entry, const std::string& k) { return entry.first < k; });
  if (at != set_.end() && at->first == key) {
    at->second = std::move(member);
  } else {
    set_.emplace(at, std::move(key), std::move(member));
  }
}

// Merges two sorted lists. With b, d, f in the text and c, d set, the order is b, c, the set d, f;
// the text's own d is skipped.
std::vector<std::string_view> WrittenResult::pieces() const {
  const std::string_view written = text();
  std::vector<std::string_view> out{"{"};
  const auto put = [&](std::string_view member) {
    // The opening brace is already in the list, so a size above 1 means that a member came before.
    if (out.size() > 1) out.emplace_back(",");
    out.push_back(member);
  };
  auto set = set_.begin();
  for (const Member& m : members_) {
    for (; set != set_.end() && set->first < m.key; ++set) put(set->second);
    if (set != set_.end() && set->first == m.key) {
      put((set++)->second);
    } else {
      put(written.substr(m.begin, m.end - m.begin));
    }
  }
  for (; set != set_.end(); ++set) put(set->second);
  out.emplace_back("}");
  return out;
}

std::size_t WrittenResult::size() const {
  std::size_t bytes = 0;
  for (const std::string_view piece : pieces()) bytes += piece.size();
  return bytes;
}

void WrittenResult::append_to(std::string& out) const {
  for (const std::string_view piece : pieces()) out += piece;
}

}  // namespace vantorel::shell::control

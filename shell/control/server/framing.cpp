/*
 * Turns chunks of bytes into lines and judges the first one as the hello. LineReader alternates
 * between next(), which works through the current chunk, and push(), which replaces it once next()
 * has answered kNeedMore; an unfinished line waits in pending_ between chunks. After skip_line()
 * the rest of a line passes through an id scanner instead of being stored. Once ended_ is set,
 * next() answers kEnd for good. read_hello() checks the token before it looks at the client's
 * details.
 */
#include "shell/control/server/framing.hpp"

#include <algorithm>

#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "shell/control/server/endpoint.hpp"

namespace vantorel::shell::control {

namespace json = base::json;

// Overwrites the old chunk, so bytes not yet consumed would be lost; the copy lets the caller
// reuse its buffer.
void LineReader::push(std::string_view chunk) {
  chunk_.assign(chunk.data(), chunk.size());
  pos_ = 0;
}

// The part already collected goes through a fresh scanner first, so an id near the start is still
// found, and its size counts toward the cap.
void LineReader::skip_line() {
  id_scan_.emplace("id", kMaxEchoedIdBytes);
  id_scan_->feed(pending_);
  skipped_ += pending_.size();
  pending_.clear();
  pending_.shrink_to_fit();
  skipping_ = true;
}

// The scanner outlives the skipped line, so the id can still be asked for after kSkipped, until
// the next skip_line().
json::Value LineReader::skipped_id() const {
  return id_scan_ && id_scan_->found() ? *id_scan_->found() : json::Value();
}

// The order matters: pending_ is already empty once a line went over the cap or is being skipped.
json::Value LineReader::line_id() const {
  if (over_cap_) return over_cap_id_;
  if (skipping_) return skipped_id();
  return json::scan_member(pending_, "id", kMaxEchoedIdBytes).value_or(json::Value());
}

LineReader::Next LineReader::next(std::string& line) {
  for (;;) {
    if (ended_) return Next::kEnd;
    const std::size_t lf = chunk_.find('\n', pos_);
    if (skipping_) {
      const std::size_t end = lf == std::string::npos ? chunk_.size() : lf;
      id_scan_->feed(std::string_view(chunk_).substr(pos_, end - pos_));
      skipped_ += end - pos_;
      // Tested before the line feed is considered, so a skipped line over the cap ends the session
      // even if it finishes in this chunk. With a cap of 24, 8 bytes collected and 33 more dropped
      // make 41: kEnd.
      if (skipped_ > max_) {
        over_cap_id_ = skipped_id();
        ended_ = true;
        over_cap_ = true;
        pending_.clear();
        pending_.shrink_to_fit();
        return Next::kEnd;
      }
      if (lf == std::string::npos) {
        chunk_.clear();
        pos_ = 0;
        return Next::kNeedMore;
      }
      line.clear();
      pos_ = lf + 1;
      skipping_ = false;
      skipped_ = 0;
      return Next::kSkipped;
    }
    if (lf == std::string::npos) {
      pending_.append(chunk_, pos_, std::string::npos);
      chunk_.clear();
      pos_ = 0;
      longest_ = std::max(longest_, pending_.size());
      if (pending_.size() > max_) {
        // The id has to be read before pending_ is cleared, since line_id() answers from this copy
        // afterwards.
        over_cap_id_ = json::scan_member(pending_, "id", kMaxEchoedIdBytes).value_or(json::Value());
        ended_ = true;
        over_cap_ = true;
        pending_.clear();
        pending_.shrink_to_fit();
        return Next::kEnd;
      }
      return Next::kNeedMore;
    }
    line = std::move(pending_);
    pending_.clear();
    line.append(chunk_, pos_, lf - pos_);
    pos_ = lf + 1;
    longest_ = std::max(longest_, line.size());
    // Checked on the whole line because a chunk may end in the middle of a character. over_cap_
    // stays false, which tells this end from an overlong line.
    if (!base::is_valid_utf8(line)) {
      ended_ = true;
      return Next::kEnd;
    }
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_blank_text(line)) return Next::kLine;
  }
}

namespace {

// Decodes one code point of valid UTF-8 at `i`, advancing `i`.
char32_t decode(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return c;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_blank_text(std::string_view text) { return trim_white_space(text).empty(); }

// Scans forward only, moving `end` past each character that is not white. For " Claude " begin is
// 1 and end 7; all-white text leaves both at its size. The result points into `text`.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode(text, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    const bool white = is_white_space(decode(text, i));
    if (!white) end = i;
  }
  return text.substr(begin, end - begin);
}

std::optional<AiClientInfo> read_ai_client(const json::Value& value) {
  const auto text_or_null = [](const json::Value* v, std::optional<std::string>& into) {
    if (v == nullptr || v->is_null()) return true;
    if (!v->is_string()) return false;
    into = v->as_string();
    return true;
  };
  AiClientInfo info;
  if (value.is_object()) {
    if (!text_or_null(value.find("name"), info.name) || !text_or_null(value.find("version"), info.version)) {
      return std::nullopt;
    }
    return info;
  }
  if (value.is_array() && value.as_array().size() == 2) {
    const auto& items = value.as_array();
    if (!text_or_null(&items[0], info.name) || !text_or_null(&items[1], info.version)) return std::nullopt;
    return info;
  }
  return std::nullopt;
}

std::optional<std::string> client_label(const std::optional<AiClientInfo>& info) {
  if (!info || !info->name) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*info->name);
  if (trimmed.empty()) return std::nullopt;
  std::size_t end = 0;
  // Advances by whole code points, so a character is not split: 100 two-byte letters are cut to
  // 80, which is 160 bytes.
  for (std::size_t chars = 0; end < trimmed.size() && chars < kMaxClientLabelChars; ++chars) decode(trimmed, end);
  return std::string(trimmed.substr(0, end));
}

Hello read_hello(std::string_view line, std::string_view token) {
  Hello out;
  // A longer line is no hello: it is refused without being parsed.
  auto parsed = json::parse(line.size() <= kMaxHelloBytes ? line : std::string_view("null"));
  const json::Value* hello = parsed && parsed->is_object() ? parsed->find("hello") : nullptr;
  if (hello == nullptr || !hello->is_object()) {
    tokens_equal("", token);  // the refusal takes the same time as a wrong token
    return out;
  }
  const json::Value* sent = hello->find("token");
  const std::string_view given = sent != nullptr && sent->is_string() ? std::string_view(sent->as_string()) : "";
  // Two empty strings would compare equal, so an empty run token has to be ruled out separately.
  out.admitted = tokens_equal(given, token) && !token.empty();
  if (!out.admitted) return out;
  if (const json::Value* ai = hello->find("aiClient")) {
    out.ai_client = read_ai_client(*ai);
    // A blank name becomes absent here, while the version is kept.
    if (out.ai_client) out.ai_client->name = client_label(out.ai_client);
  }
  return out;
}

std::string hello_accepted_line(std::string_view app_version, std::string_view kernel) {
  json::Map hello;
  hello.insert_or_assign("appVersion", json::Value(app_version));
  hello.insert_or_assign("kernel", json::Value(kernel));
  hello.insert_or_assign("ok", json::Value(true));
  hello.insert_or_assign("protocol", json::Value(kControlProtocol));
  json::Map line;
  line.insert_or_assign("hello", json::Value(std::move(hello)));
  return json::to_text(json::Value(std::move(line)));
}

std::string hello_refused_line() {
  return R"({"error":{"code":"unauthorized","message":"invalid token"},"hello":{"ok":false}})";
}

}  // namespace vantorel::shell::control

/*
 * Decodes error replies and turns failures into the text that a tool caller reads. A reply's error
 * member is first read loosely into RawRemoteError, then finish settles its hint, details, feature
 * and index into one RemoteError. ControlClientError gives each kind a code word and a sentence,
 * and tool_error_result builds the final text from them, adding the failed position, advice and an
 * optional note. For remote errors a hint sent with the reply comes first, then advice matched by
 * message, then advice matched by code.
 */
#include "apps/mcp/control/errors.hpp"

#include <array>
#include <limits>
#include <utility>

#include "apps/mcp/control/log.hpp"
#include "apps/mcp/control/text.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::control {

namespace json = base::json;

namespace {

// The error member as it arrives; null members count as absent.
struct RawRemoteError {
  std::string code;
  // Optional because the message may be null; finish turns that into an empty string.
  std::optional<std::string> message;
  // This and the next three stay untyped, since they may arrive as text, number or object. finish
  // picks out what it can use, and an odd shape is ignored instead of failing the whole decode.
  json::Value hint;
  json::Value feature_id;
  json::Value op_index;
  json::Value details;
};

// The reply line as far as its error member goes.
struct ReplyErrorMember {
  // Empty when the reply says null; from_reply_text turns that into an error of its own.
  std::optional<RawRemoteError> error;
};

}  // namespace
}  // namespace vantorel::apps::mcp::control

namespace vantorel::base::json {

template <>
struct Mapping<apps::mcp::control::RawRemoteError> : RecordMapping<apps::mcp::control::RawRemoteError> {
  using R = apps::mcp::control::RawRemoteError;
  static const Record<R>& record() {
    // featureId and opIndex also carry a snake_case spelling, as they do in extract_error_fields,
    // so both places accept the same two names.
    static const auto r = Record<R>("RawRemoteError")
                              .field("code", &R::code)
                              .field("message", &R::message)
                              .field("hint", &R::hint, kDefault)
                              .field("featureId", &R::feature_id, kDefault, {"feature_id"})
                              .field("opIndex", &R::op_index, kDefault, {"op_index"})
                              .field("details", &R::details, kDefault);
    return r;
  }
};

template <>
struct Mapping<apps::mcp::control::ReplyErrorMember> : RecordMapping<apps::mcp::control::ReplyErrorMember> {
  using R = apps::mcp::control::ReplyErrorMember;
  static const Record<R>& record() {
    static const auto r = Record<R>("Reply").field("error", &R::error);
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::apps::mcp::control {
namespace {

// Text of white space only counts as absent, so callers need no blank check of their own.
std::optional<std::string> trimmed_non_empty(std::string_view text) {
  const std::string_view t = trim_unicode(text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// An optional "+", then decimal digits that fit in 64 bits.
std::optional<std::uint64_t> decimal_index(std::string_view text) {
  // Only one sign is removed: "+7" gives 7, while "+" and "++7" give none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap silently. With v at
    // 1844674407370955161 the digit 5 still fits and gives the 64-bit maximum, while the digit 6
    // is refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// The ASCII characters an id in running text may hold. A full stop is allowed inside an id;
// token_after_key cuts it at the end.
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// Finds the key, skips the separators behind it and takes the run of id characters that follows:
// `featureId: "f-12".` gives f-12. An occurrence with no id behind it is passed over and the next
// one is tried.
std::optional<std::string> token_after_key(std::string_view text, std::string_view key) {
  // An empty key would match at every position and return the first word of the text.
  if (key.empty()) return std::nullopt;
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    std::size_t i = at + key.size();
    // Skip white space, quotes, colons and equals signs.
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"' || c == '\'' || c == ':' || c == '=') {
        ++i;
        continue;
      }
      // White space is tested by whole characters, not bytes, so a space encoded in several bytes
      // is stepped over in one go.
      std::size_t length = 0;
      if (!is_unicode_space(decode_utf8_at(text, i, length))) break;
      i += length;
    }
    // The run ends at the first character that no id may hold. Full stops at its end belong to the
    // sentence: `v1.2.` gives v1.2.
    std::size_t end = i;
    while (end < text.size() && is_token_char(text[end])) ++end;
    while (end > i && text[end - 1] == '.') --end;
    if (end > i) return std::string(text.substr(i, end - i));
  }
  return std::nullopt;
}

// Merges the places that may name the failed feature and operation. Values from the hint come
// first, details fill only the gaps, and the error's own featureId and opIndex override both. With
// opIndex 2 in the hint, 3 in details and 4 at the top, the result is 4; a featureId found only in
// details is kept.
RemoteError finish(RawRemoteError raw) {
  ErrorFields candidates;
  if (raw.hint.is_string()) {
    const std::string_view trimmed = trim_unicode(raw.hint.as_string());
    bool from_object = false;
    // A hint string may itself hold a JSON object. If it starts with a brace but does not parse to
    // an object, it is handled as plain text below.
    if (!trimmed.empty() && trimmed.front() == '{') {
      auto parsed = json::parse(trimmed);
      if (parsed && parsed.value().is_object()) {
        candidates = extract_error_fields(parsed.value().as_object());
        from_object = true;
      }
    }
    // Plain text stays whole as the hint, and ids it mentions are picked out as well: "check
    // featureId f-12, opIndex 2" gives feature f-12 and index 2.
    if (!from_object) {
      if (!trimmed.empty()) candidates.hint = std::string(trimmed);
      candidates.feature_id = find_token_after(trimmed, "featureId", "feature_id");
      // A word that is not a decimal number leaves the index empty; "opIndex unknown" gives none.
      if (auto token = find_token_after(trimmed, "opIndex", "op_index")) candidates.op_index = decimal_index(*token);
    }
  } else if (raw.hint.is_object()) {
    candidates = extract_error_fields(raw.hint.as_object());
  }
  if (raw.details.is_object()) {
    const ErrorFields more = extract_error_fields(raw.details.as_object());
    if (!candidates.hint) candidates.hint = more.hint;
    if (!candidates.feature_id) candidates.feature_id = more.feature_id;
    if (!candidates.op_index) candidates.op_index = more.op_index;
  }
  // Assigned only when a usable value came out, so a null or blank featureId does not erase one
  // found in the hint or details.
  if (auto text = value_to_text(raw.feature_id)) candidates.feature_id = std::move(text);
  if (auto index = value_to_index(raw.op_index)) candidates.op_index = index;
  RemoteError out;
  out.op_index = candidates.op_index;
  out.code = std::move(raw.code);
  out.message = raw.message.value_or(std::string());
  out.hint = std::move(candidates.hint);
  out.feature_id = std::move(candidates.feature_id);
  return out;
}

}  // namespace

// Used on a hint object, on JSON inside a hint string and on details, so all three accept the same
// member names.
ErrorFields extract_error_fields(const json::Map& object) {
  ErrorFields out;
  // The first key that exists decides, even if its value is of no use: {"hint":null,"message":"x"}
  // gives no hint, since message is never looked at.
  auto first_present = [&](std::initializer_list<std::string_view> keys) -> const json::Value* {
    for (std::string_view k : keys) {
      if (const json::Value* v = object.find(k)) return v;
    }
    return nullptr;
  };
  if (const json::Value* v = first_present({"hint", "message", "text", "suggestion"}); v && v->is_string()) {
    out.hint = trimmed_non_empty(v->as_string());
  }
  if (const json::Value* v = first_present({"featureId", "feature_id", "feature"})) out.feature_id = value_to_text(*v);
  if (const json::Value* v = first_present({"opIndex", "op_index", "operationIndex"})) out.op_index = value_to_index(*v);
  return out;
}

// The second spelling is tried only when the first yields no id anywhere in the text, so the first
// wins even if it stands later.
std::optional<std::string> find_token_after(std::string_view text, std::string_view first_key,
                                            std::string_view second_key) {
  if (auto t = token_after_key(text, first_key)) return t;
  return token_after_key(text, second_key);
}

// A numeric id is kept as its JSON text, so 12 becomes "12". Null, booleans, arrays and objects
// give none.
std::optional<std::string> value_to_text(const json::Value& value) {
  if (value.is_number()) return json::to_text(value);
  if (value.is_string()) return trimmed_non_empty(value.as_string());
  return std::nullopt;
}

// Takes a number or its decimal text, so 3 and " 3 " both give 3. A number without an unsigned
// 64-bit value, such as -1, gives none.
std::optional<std::uint64_t> value_to_index(const json::Value& value) {
  if (value.is_number()) {
    const json::Number& n = value.as_number();
    if (n.is_u64()) return n.u64();
    return std::nullopt;
  }
  if (value.is_string()) return decimal_index(trim_unicode(value.as_string()));
  return std::nullopt;
}

base::Result<RemoteError, std::string> RemoteError::from_value(const json::Value& value) {
  auto raw = json::from_value<RawRemoteError>(value);
  if (!raw) return base::Err(raw.error().text());
  return finish(std::move(raw).value());
}

// For a whole reply line, where from_value takes the error member alone; both end in finish and so
// follow the same merge rules.
base::Result<RemoteError, std::string> RemoteError::from_reply_text(std::string_view line) {
  auto reply = json::from_text<ReplyErrorMember>(line);
  if (!reply) return base::Err(reply.error().text());
  // Worded like the reader's own type errors, so that a null error reads the same as any other
  // member of the wrong type.
  if (!reply.value().error) return base::Err(std::string("invalid type: null, expected struct RawRemoteError"));
  return finish(std::move(*reply.value().error));
}

// The short code shown in brackets and logged with each tool error. A remote error passes on the
// code from the reply, and both connection kinds share one word, since the advice for them is the
// same.
std::string ControlClientError::code_word() const {
  switch (kind) {
    case ErrorKind::kAppNotRunning: return "app_not_running";
    case ErrorKind::kBadControlFile: return "bad_control_file";
    case ErrorKind::kIncompatibleVersion: return "incompatible_version";
    case ErrorKind::kUnauthorized: return "unauthorized";
    case ErrorKind::kRemote: return remote.code;
    case ErrorKind::kTimeout: return "timeout";
    case ErrorKind::kConnectionLost:
    case ErrorKind::kSendFailed: return "connection_lost";
    case ErrorKind::kProtocol: return "protocol_error";
    case ErrorKind::kIo: return "io";
    case ErrorKind::kBadRequest: return "bad_request";
  }
  // Reached only by a value outside the listed kinds; the switch has no default, so compilers can
  // warn when a new kind lacks a case.
  return "internal";
}

// Each kind reads only its own fields: a time-out uses method and seconds, a remote error uses
// remote, the app-not-running sentence uses none, and the others use detail. Whoever creates an
// error must fill the fields of its kind.
std::string ControlClientError::text() const {
  switch (kind) {
    case ErrorKind::kAppNotRunning:
      return "Vantorel is not running. Ask the user to open the Vantorel app, then try again.";
    case ErrorKind::kBadControlFile: return "the Vantorel control file is invalid (" + detail + ")";
    case ErrorKind::kIncompatibleVersion: return "incompatible Vantorel version: " + detail;
    case ErrorKind::kUnauthorized: return "Vantorel rejected the connection: " + detail;
    case ErrorKind::kRemote: return "Vantorel error [" + remote.code + "]: " + remote.message;
    case ErrorKind::kTimeout:
      return "Vantorel did not answer `" + method + "` within " + std::to_string(seconds) + " s";
    case ErrorKind::kConnectionLost: return "the connection to Vantorel was lost (" + detail + ")";
    case ErrorKind::kSendFailed: return "could not send the request to Vantorel (" + detail + ")";
    case ErrorKind::kProtocol: return "unexpected reply from Vantorel: " + detail;
    case ErrorKind::kIo: return "cannot connect to Vantorel: " + detail;
    case ErrorKind::kBadRequest: return detail;
  }
  return detail;
}

// Wraps the text as a single content item of type "text".
ToolResult ToolResult::text(std::string text, bool is_error) {
  ToolResult r;
  r.content.push_back(json::Map{{"type", "text"}, {"text", std::move(text)}});
  r.is_error = is_error;
  return r;
}

// Gives the JSON shape of an MCP tool result, whose flag is spelled isError. The content is
// copied, so the result can be converted more than once.
json::Value ToolResult::to_value() const {
  return json::Map{{"content", json::Value::Array(content)}, {"isError", is_error}};
}

namespace {

// Shared by the local time-out kind and the remote "timeout" code, so the caller reads the same
// advice whichever side gave up.
constexpr std::string_view kTimeoutAdvice =
    "The app took too long (large model or busy UI). Wait a moment and retry once; for render_views try fewer "
    "views or a smaller size. After a time-out of open_step_file do not open the file again: it may still be "
    "opening (see vantorel_status busy / operation_status); opening twice only loads a second copy.";
constexpr std::string_view kConnectionAdvice =
    "Vantorel may have quit, crashed or restarted. Call vantorel_status to check; if it is not running, ask the "
    "user to reopen it.";

struct RemoteAdvice {
  std::string_view code;
  std::string_view general;
  std::string_view modeling;  // empty: the general text in both flavours
};

// Searched from the top for an exact code; a code without a row gets no advice. The count is part
// of the type: adding a row without raising it does not compile, and a count too high leaves blank
// rows that match an empty code.
constexpr std::array<RemoteAdvice, 16> kRemoteAdvice{{
    {"io", "The file could not be read or written. Check the path and file permissions.", ""},
    {"busy",
     "Another change to this model is still running; nothing was applied. Wait with operation_status, then retry.",
     ""},
    {"parse",
     "The file is not valid STEP (ISO 10303-21) or a valid Vantorel part (.vtpt), or it uses unsupported "
     "entities. Tell the user; do not retry the same file.",
     ""},
    {"panic", "Vantorel hit an internal error but kept running. Retry once; if it repeats, report it to the user.",
     ""},
    {"timeout", kTimeoutAdvice, ""},
    {"geometry", "The geometry kernel could not process this model. Report the message to the user.",
     "A feature could not be built. Common causes: fillet/chamfer larger than the faces next to the edge allow; "
     "an edge selector that matches no edges; a cut, hole or pattern that misses the body; an open or "
     "self-intersecting sketch profile; a parameter value that makes a size zero or negative. Change that feature "
     "(smaller radius, different selector or position), or send it in a smaller batch to isolate it."},
    {"internal", "Unexpected internal error in Vantorel. Retry once, then report it to the user.", ""},
    {"not_found",
     "Check the path or id. For files use an absolute path that exists; for models call list_models to get valid "
     "model ids.",
     "No such model, feature or body. Call list_models for model ids and get_part for feature and body ids; never "
     "guess ids."},
    {"cancelled",
     "The operation was cancelled before it committed; nothing was changed. Ask the user before retrying.", ""},
    {"bad_request", "Check the tool arguments against the tool's input schema and retry.",
     "An operation is malformed or refers to something that does not exist (feature id, sketch id, body id, "
     "parameter name) or has an invalid expression. Call get_part for the current ids and parameter names and "
     "modeling_reference for the exact fields."},
    {"unsupported",
     "Vantorel opens STEP (.step/.stp) files, Vantorel parts (.vtpt), assemblies (.vtasm) and drawings (.vtdrw); "
     "DXF files are imported with import_dxf. Parametric editing works on parts only (create one with new_part, "
     "or convert_to_part for a STEP model).",
     "This model is not an editable part (e.g. an imported STEP file), or the feature is not supported. Create a "
     "part with new_part, or check modeling_reference."},
    {"unauthorized", "Retry once; if it keeps failing ask the user to restart Vantorel.", ""},
    {"still_running",
     "The change is still running in Vantorel (not rolled back). Do not resend it; call operation_status with its "
     "operation id to wait for the outcome.",
     ""},
    {"unknown_method", "This Vantorel version does not support that operation. Ask the user to update Vantorel.",
     "This Vantorel version has no parametric modeling support. Ask the user to update Vantorel."},
    {"ui_unavailable",
     "The Vantorel window is not ready (still starting, or the window is closed). Wait a few seconds and retry, "
     "or ask the user to bring the Vantorel window to the front.",
     ""},
    {"version_blocked",
     "This Vantorel version is no longer supported for editing; saving and exporting still work. Ask the user to "
     "update Vantorel (the app shows how).",
     ""},
}};

// Refusals that share a code with malformed requests but are none: the
// code's advice ("an operation is malformed …") would send the caller
// looking for a fault in its request. Matched by code and the whole message.
struct RefusalAdvice {
  std::string_view code;
  std::string_view message;
  std::string_view advice;
};

// The messages are compared whole after trimming, so a change in the program's wording makes the
// caller fall back to the advice for the code.
constexpr std::array<RefusalAdvice, 3> kRefusalAdvice{{
    {"bad_request", "nothing to undo",
     "The model has no earlier change in this session to go back to (its history starts when it is opened or "
     "created); retrying cannot help."},
    {"bad_request", "nothing to redo",
     "No undone change is waiting to be redone (a new change after an undo clears what could be redone); retrying "
     "cannot help."},
    {"bad_request", "the part has no bodies",
     "The part has no solid yet: none of its features makes one, or those that would are suppressed or failed. "
     "Check its features with get_part, add or fix one that makes a solid, then measure again."},
}};

// A body, face or edge id that names nothing in the model: the code's
// general advice speaks of files, which these ids are not.
constexpr std::string_view kMissingEntityAdvice =
    "No such body, face or edge in this model. Call get_model_info for its body ids and get_selection for the ids "
    "of the faces and edges the user picked; never guess ids.";

// A save onto a file that another open model holds: the arguments are
// right, the file is taken, so the code's advice on malformed arguments
// would send the caller looking for a fault that is not there.
constexpr std::string_view kTakenFileAdvice =
    "The arguments are right: that file belongs to another model open in Vantorel. Save under "
    "another path, or ask the user to close that model first; retrying the same path cannot help.";

// Matches messages such as "cannot save to /a/b.vtpt: it is the file of the open part". Both
// pieces are required, so another bad_request about saving keeps the general advice.
bool names_taken_file(const RemoteError& r) {
  const std::string_view message = trim_unicode(r.message);
  return r.code == "bad_request" && message.starts_with("cannot save to ") &&
         message.find(": it is the file of the open ") != message.npos;
}

// Matches "no body 'b1'" and "no face 3 on body 'b1'". The message must end with the quote that
// closes the id; with more text behind it, the advice for the code applies.
bool names_missing_entity(const RemoteError& r) {
  const std::string_view message = trim_unicode(r.message);
  if (r.code != "not_found" || !message.ends_with('\'')) return false;
  const bool face_or_edge =
      (message.starts_with("no face ") || message.starts_with("no edge ")) && message.find(" on body '") != message.npos;
  return face_or_edge || message.starts_with("no body '");
}

// Advice for failures that carry no remote code. kAppNotRunning, kRemote and kBadRequest end in
// the default, because tool_error_result builds their text without this function.
std::optional<std::string_view> local_advice(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kBadControlFile:
      return "Ask the user to restart Vantorel (it rewrites the control file on start). If VANTOREL_CONTROL_FILE is "
             "set in the MCP server config, check that it points to the right file.";
    case ErrorKind::kIncompatibleVersion:
      return "The vantorel-mcp binary and the Vantorel app are different versions. Ask the user to update Vantorel "
             "and point the MCP config at the vantorel-mcp shipped inside it.";
    case ErrorKind::kUnauthorized:
      return "The control token is stale, usually because Vantorel was restarted. Try the call once more; if it "
             "keeps failing, ask the user to restart Vantorel.";
    case ErrorKind::kTimeout: return kTimeoutAdvice;
    case ErrorKind::kConnectionLost:
    case ErrorKind::kSendFailed: return kConnectionAdvice;
    case ErrorKind::kProtocol:
      return "This is likely a version mismatch between vantorel-mcp and Vantorel. Retry once; if it persists, "
             "report it to the user.";
    case ErrorKind::kIo: return "Make sure Vantorel runs as the same OS user as the AI client, then retry.";
    default: return std::nullopt;
  }
}

// The program's hints for strict batches offer "strict: false", a choice of
// the window and the control method; every tool here sends strict batches,
// so that clause would name something the caller cannot do and is left
// out (to the end of its sentence).
std::string hint_for_tools(const std::string& hint) {
  constexpr std::string_view kStrictClause = ", or use strict: false";
  const std::size_t at = hint.find(kStrictClause);
  if (at == std::string::npos) return hint;
  // The cut runs up to the next semicolon or full stop, which is kept: "Use a smaller radius, or
  // use strict: false to skip it; then retry." becomes "Use a smaller radius; then retry." Without
  // such a mark the rest of the hint is dropped.
  const std::size_t end = hint.find_first_of(";.", at + kStrictClause.size());
  return hint.substr(0, at) + (end == std::string::npos ? std::string() : hint.substr(end));
}

// The kernel's refusal of a boolean's result names its own operation and
// shell check ("invalid output shell for `and`: This shell is not oriented
// and closed.", to which the feature's report adds its full stop). The
// caller gets the sentence once, ended once, and what it means for a feature.
constexpr std::string_view kOutputShell = "invalid output shell for `";

// Shortens a doubled full stop at the end, so "closed.." becomes "closed."; an ellipsis of three
// dots is left alone.
std::string plain_remote_message(std::string_view message) {
  std::string text(message);
  while (text.size() >= 2 && text.ends_with("..") && !text.ends_with("...")) text.pop_back();
  return text;
}

std::string output_shell_meaning(std::string_view message) {
  // Looked for anywhere in the message, since other text may stand before it. An empty result lets
  // the caller append it without a test.
  if (message.find(kOutputShell) == std::string_view::npos) return {};
  return "\nMeaning: the feature's cut, join or intersection with the body gave no closed solid "
         "(its result would have an open or inside-out skin), so nothing was changed. It often "
         "comes from faces that meet the body exactly along a face or an edge: move the cutting "
         "profile slightly (e.g. 0.01 mm) off the body's faces, make the cut reach fully through, "
         "or change its size.";
}

// Goes from the most specific advice to the most general. The order matters because the special
// cases share their codes with rows of kRemoteAdvice: "nothing to undo" is a bad_request and would
// otherwise get the advice on malformed operations.
std::optional<std::string> remote_advice(const RemoteError& r, bool modeling) {
  // A hint of white space only counts as none, so the tables below still get their turn.
  if (r.hint && !trim_unicode(*r.hint).empty()) return hint_for_tools(*r.hint);
  for (const RefusalAdvice& a : kRefusalAdvice) {
    if (a.code == r.code && a.message == trim_unicode(r.message)) return std::string(a.advice);
  }
  if (names_missing_entity(r)) return std::string(kMissingEntityAdvice);
  if (names_taken_file(r)) return std::string(kTakenFileAdvice);
  for (const RemoteAdvice& a : kRemoteAdvice) {
    if (a.code != r.code) continue;
    // An empty modeling text falls back to the general one, so "busy" reads the same in both
    // flavours.
    return std::string(modeling && !a.modeling.empty() ? a.modeling : a.general);
  }
  return std::nullopt;
}

}  // namespace

// Builds the text in a fixed order: the error itself, the failed position, the meaning of a kernel
// refusal, the hint and last the caller's note. Only remote errors can have a position and a
// meaning, and modeling_advice affects only them.
ToolResult tool_error_result(const ControlClientError& error, bool modeling_advice, std::optional<std::string_view> note) {
  const std::string code = error.code_word();
  // Logs the sentence from text(), so a remote message stands in the log as it was received,
  // before the trimming and tidying below.
  log(Level::kInfo, kTargetControl, "tool error: " + error.text(), {{"code", code}});
  std::string text;
  std::optional<std::string> advice;
  switch (error.kind) {
    // This sentence already tells the caller what to do, so no hint follows.
    case ErrorKind::kAppNotRunning: text = error.text(); break;
    case ErrorKind::kRemote: {
      const RemoteError& r = error.remote;
      // A view into the error's own message, valid as long as the error is. An empty one is
      // replaced below, so the text does not end at the colon.
      const std::string_view message = trim_unicode(r.message);
      text = "Vantorel error [" + r.code + "]: " +
             (message.empty() ? std::string("(no message)") : plain_remote_message(message));
      // With index 2 and feature f-12 the line reads: Failed at: operations[2], feature "f-12".
      // With neither known, the line is left out.
      if (r.op_index && r.feature_id) {
        text += "\nFailed at: operations[" + std::to_string(*r.op_index) + "], feature \"" + *r.feature_id + "\"";
      } else if (r.op_index) {
        text += "\nFailed at: operations[" + std::to_string(*r.op_index) + "]";
      } else if (r.feature_id) {
        text += "\nFailed at: feature \"" + *r.feature_id + "\"";
      }
      text += output_shell_meaning(message);
      advice = remote_advice(r, modeling_advice);
      break;
    }
    // The detail already names what is wrong with the arguments, so no advice is looked up.
    case ErrorKind::kBadRequest: text = "Invalid arguments [bad_request]: " + error.detail; break;
    default:
      // The code stands before the sentence, so a failed connect reads "Error [io]: cannot connect
      // to Vantorel: " and then the detail.
      text = "Error [" + code + "]: " + error.text();
      if (auto a = local_advice(error.kind)) advice = std::string(*a);
      break;
  }
  if (advice) text += "\nHint: " + *advice;
  // An empty note is treated like none, which avoids a bare line break at the end.
  if (note && !note->empty()) {
    text += "\n";
    text += *note;
  }
  return ToolResult::text(std::move(text), true);
}

}  // namespace vantorel::apps::mcp::control

#pragma once
// The one error value of the control client, the desktop's error object as
// read from a reply, and the tool answer built from either.
//
// Every failure between a tool and the desktop program is a
// ControlClientError of one of eleven kinds; tool_error_result turns it into
// the text an AI reader gets: the kind (or the desktop's code), where an
// operation batch failed, and a "Hint:" line saying what to do next.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::control {

// The order is the order of the kinds in every table of this module.
enum class ErrorKind {
  kAppNotRunning,
  kBadControlFile,
  kIncompatibleVersion,
  kUnauthorized,
  kRemote,
  kTimeout,
  kConnectionLost,
  kSendFailed,
  kProtocol,
  kIo,
  kBadRequest,
};

// The desktop's error after reading.
struct RemoteError {
  std::optional<std::uint64_t> op_index;
  std::string code;
  std::string message;                    // empty when absent
  std::optional<std::string> hint;        // trimmed, non-empty
  std::optional<std::string> feature_id;  // trimmed, non-empty

  // Reads the error member of a reply (an object, or an array read by
  // position); the refusal is the JSON reader's sentence.
  static base::Result<RemoteError, std::string> from_value(const base::json::Value& value);
  // The same from the text of a whole reply line whose `error` member is
  // present and not null; unlike a Value, the text still shows a member
  // given twice, which is refused.
  static base::Result<RemoteError, std::string> from_reply_text(std::string_view line);

  friend bool operator==(const RemoteError&, const RemoteError&) = default;
};

struct ControlClientError {
  ErrorKind kind = ErrorKind::kAppNotRunning;
  std::string detail;  // the kinds with a detail; empty otherwise
  RemoteError remote;  // kRemote
  std::string method;  // kTimeout
  std::uint64_t seconds = 0;

  static ControlClientError app_not_running() { return {}; }
  static ControlClientError with_detail(ErrorKind kind, std::string detail) {
    ControlClientError e;
    e.kind = kind;
    e.detail = std::move(detail);
    return e;
  }
  static ControlClientError remote_error(RemoteError r) {
    ControlClientError e;
    e.kind = ErrorKind::kRemote;
    e.remote = std::move(r);
    return e;
  }
  static ControlClientError timeout(std::string method, std::uint64_t seconds) {
    ControlClientError e;
    e.kind = ErrorKind::kTimeout;
    e.method = std::move(method);
    e.seconds = seconds;
    return e;
  }

  // The code word; the desktop's code for kRemote.
  std::string code_word() const;
  // The text of the kind, filled.
  std::string text() const;

  friend bool operator==(const ControlClientError&, const ControlClientError&) = default;
};

// A tool's answer: content blocks (JSON objects) and the error mark.
struct ToolResult {
  std::vector<base::json::Value> content;
  bool is_error = false;

  static ToolResult text(std::string text, bool is_error = false);
  // {"content": [...], "isError": b}
  base::json::Value to_value() const;
};

// The tool answer for a failed control request (see the header comment).
// `modeling_advice` picks the modeling wording of some remote advice;
// `note` is an extra paragraph, none when empty.
ToolResult tool_error_result(const ControlClientError& error, bool modeling_advice,
                             std::optional<std::string_view> note = std::nullopt);

// The pieces RemoteError::from_value is made of, for their own tests.
struct ErrorFields {
  std::optional<std::string> hint;
  std::optional<std::string> feature_id;
  std::optional<std::uint64_t> op_index;
};
ErrorFields extract_error_fields(const base::json::Map& object);
std::optional<std::string> find_token_after(std::string_view text, std::string_view first_key,
                                            std::string_view second_key);
std::optional<std::string> value_to_text(const base::json::Value& value);
std::optional<std::uint64_t> value_to_index(const base::json::Value& value);

}  // namespace vantorel::apps::mcp::control

#pragma once
// The page's messages and the answers that go back to it.
//
// host.js posts one message per call: the command's name and either the JSON
// text of its arguments or raw bytes. Everything here runs before any command
// does: the size cap, the JSON reader's depth bound, the access check of the
// page call. A refusal is the JSON text with which the call is rejected (a
// JSON string holding the sentence) and changes nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/config/capability.hpp"
#include "base/result.hpp"
#include "shell/commands/base/invocation.hpp"

namespace vantorel::apps::desktop::bridge {

// The largest payload read: large enough for a whole document sent back by
// the page, small enough that a runaway page cannot make the shell parse
// without bound. Larger payloads are refused before they are parsed.
inline constexpr std::uint64_t kMaxPayloadBytes = 64ull * 1024 * 1024;
// The longest command name: the longest real one is under 64 bytes; the
// bound keeps refusal sentences, which quote the name, short.
inline constexpr std::size_t kMaxCommandName = 256;

struct PageMessage {
  std::string name;
  shell::commands::Payload payload;
};

// The refusal of a payload of `size` bytes, or none when it may be read.
std::optional<std::string> check_payload_size(std::uint64_t size);

// A call whose arguments arrive as JSON text.
base::Result<PageMessage, std::string> read_page_message(std::string_view name, std::string_view args_json);
// A call whose payload is raw bytes (no named arguments).
base::Result<PageMessage, std::string> read_page_bytes_message(std::string_view name, std::string bytes);

// The access check of a read message from the page at `page_url` in the
// window `window_label`: the opener's address is the "url" argument.
base::Result<config::Grant, std::string> check_message(const config::Capability& capability,
                                                       const PageMessage& message, std::string_view window_label,
                                                       std::string_view page_url);

bool is_plugin_command(std::string_view name);

// The rejection text of a sentence: the sentence as a JSON string.
std::string rejection(std::string_view sentence);

// The answer host.js reads: {"ok":true,"value":V} resolves the call with V,
// {"ok":false,"error":E} rejects it with E. `value_json` is JSON text the
// shell wrote; empty text stands for null. The envelope is made in the
// value's own text (a document's answer is tens of megabytes), which is
// why it is taken by value.
std::string answer_envelope(bool ok, std::string value_json);

}  // namespace vantorel::apps::desktop::bridge

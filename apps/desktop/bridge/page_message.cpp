/*
 * Takes a page's call from raw name and payload to a checked message, and wraps the answer for the
 * way back. A reader refuses a bad name or an oversized payload first, then builds the PageMessage
 * that check_message holds against the capability. Refusals are JSON string text throughout, so
 * they can go into answer_envelope as they are.
 */
#include "apps/desktop/bridge/page_message.hpp"

#include "base/json/json.hpp"
#include "base/utf8.hpp"

namespace vantorel::apps::desktop::bridge {
namespace {

constexpr std::string_view kOpenUrl = "plugin:opener|open_url";

// Returns the refusal, or nothing when the name is acceptable. Length is tested before UTF-8, so
// the scan never runs over an overlong name, and the message gives its size instead of repeating
// it.
std::optional<std::string> check_name(std::string_view name) {
  if (name.empty()) return rejection("a command message without a command name");
  if (name.size() > kMaxCommandName)
    return rejection("a command name of " + std::to_string(name.size()) + " bytes is longer than the " +
                     std::to_string(kMaxCommandName) + " a command name may have");
  if (!base::is_valid_utf8(name)) return rejection("a command name that is not UTF-8 text");
  return std::nullopt;
}

}  // namespace

// Quotes and escapes the sentence: no "x" becomes "no \"x\"".
std::string rejection(std::string_view sentence) { return base::json::to_text(base::json::Value(sentence)); }

std::optional<std::string> check_payload_size(std::uint64_t size) {
  // The limit itself is still allowed.
  if (size <= kMaxPayloadBytes) return std::nullopt;
  return rejection("a payload of " + std::to_string(size) + " bytes is larger than the " +
                   std::to_string(kMaxPayloadBytes) + " bytes a command may be sent");
}

base::Result<PageMessage, std::string> read_page_message(std::string_view name, std::string_view args_json) {
  if (auto refused = check_name(name)) return base::Err(std::move(*refused));
  // Comes before parsing, so an oversized text costs no parse.
  if (auto refused = check_payload_size(args_json.size())) return base::Err(std::move(*refused));
  auto parsed = base::json::parse(args_json);
  if (!parsed) return base::Err(rejection(parsed.error().message));
  return PageMessage{std::string(name), shell::commands::Payload{std::move(parsed).value()}};
}

// The bytes are kept as they came; only the name must be UTF-8.
base::Result<PageMessage, std::string> read_page_bytes_message(std::string_view name, std::string bytes) {
  if (auto refused = check_name(name)) return base::Err(std::move(*refused));
  if (auto refused = check_payload_size(bytes.size())) return base::Err(std::move(*refused));
  return PageMessage{std::string(name), shell::commands::Payload{shell::commands::Payload::Bytes{std::move(bytes)}}};
}

base::Result<config::Grant, std::string> check_message(const config::Capability& capability,
                                                       const PageMessage& message, std::string_view window_label,
                                                       std::string_view page_url) {
  config::PageCall call{message.name, window_label, page_url, std::nullopt};
  if (message.name == kOpenUrl) {
    const base::json::Value* url = message.payload.member("url");
    // A missing or non-string url leaves open_address empty, and check_page_call decides with
    // that.
    if (url != nullptr && url->is_string()) call.open_address = url->as_string();
  }
  auto granted = config::check_page_call(capability, call);
  if (!granted) return base::Err(rejection(granted.error()));
  return std::move(granted).value();
}

bool is_plugin_command(std::string_view name) { return name.starts_with("plugin:"); }

std::string answer_envelope(bool ok, std::string value_json) {
  // Without this an empty value would give {"ok":true,"value":}, which is not JSON.
  if (value_json.empty()) value_json = "null";
  // The value is spliced in unparsed, so it must already be JSON: 3 gives {"ok":true,"value":3}.
  value_json.insert(0, ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)");
  value_json.push_back('}');
  return value_json;
}

}  // namespace vantorel::apps::desktop::bridge

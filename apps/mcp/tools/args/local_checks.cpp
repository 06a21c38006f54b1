/*
 * Stateless checks and lenient readers; the reply readers chain, each passing "none" on, so a
 * missing or malformed revision ends as "?" and not as an error.
 */
#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

bool ascii_letter_or_underscore(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

}  // namespace

bool is_valid_parameter_name(std::string_view name) {
  if (name.empty() || !ascii_letter_or_underscore(name.front())) return false;
  // `substr(1)` cannot throw, as the empty name has already returned. "_a1" passes, "1a" fails on
  // its first character.
  for (char c : name.substr(1)) {
    if (!ascii_letter_or_underscore(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

control::ControlClientError bad_request(std::string message) {
  return control::ControlClientError::with_detail(control::ErrorKind::kBadRequest, std::move(message));
}

const json::Value* reply_member(const json::Value& reply, std::string_view key) {
  return reply.is_object() ? reply.find(key) : nullptr;
}

std::optional<std::uint64_t> reply_count(const json::Value* value) {
  // The order matters: pointer, then kind, then range, before `u64()` is read. A null pointer, "5"
  // as text and -1 all give none.
  if (value == nullptr || !value->is_number() || !value->as_number().is_u64()) return std::nullopt;
  return value->as_number().u64();
}

std::optional<std::uint64_t> report_revision(const json::Value* report) {
  return report == nullptr ? std::nullopt : reply_count(reply_member(*report, "revision"));
}

std::string revision_text(std::optional<std::uint64_t> revision) {
  return revision ? std::to_string(*revision) : std::string("?");
}

}  // namespace vantorel::apps::mcp::tools

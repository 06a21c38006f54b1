#pragma once
// Small rules several tool rooms apply to arguments before anything is
// sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apps/mcp/control/errors.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// A parameter name: an ASCII letter or "_" first, then ASCII letters,
// digits and "_"; nothing else (no blanks, no letters outside ASCII).
bool is_valid_parameter_name(std::string_view name);

// The tools' own refusal: "Invalid arguments [bad_request]: <message>".
control::ControlClientError bad_request(std::string message);

// A reply member read leniently: the member of an object, or none.
const base::json::Value* reply_member(const base::json::Value& reply, std::string_view key);
// A count, size or revision: only a non-negative JSON integer.
std::optional<std::uint64_t> reply_count(const base::json::Value* value);
// The "revision" of the object `report`, or none.
std::optional<std::uint64_t> report_revision(const base::json::Value* report);
// The revision in decimal, or "?".
std::string revision_text(std::optional<std::uint64_t> revision);

}  // namespace vantorel::apps::mcp::tools

#pragma once
// What an assembly edit batch must hold before it is sent, and the note
// that tells an AI reader after a failure whether the assembly changed.
// The desktop validates everything else; a batch refused here never leaves
// the server.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "apps/mcp/control/errors.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

// In the order of the published schema's enum and of every message.
inline constexpr std::array<std::string_view, 11> kAssemblyOperationNames = {
    "add_component", "update_component", "remove_component", "add_mate",          "update_mate", "remove_mate",
    "set_parameter", "delete_parameter", "rename_assembly",  "set_exploded_view", "rebuild"};
inline constexpr std::array<std::string_view, 14> kMateTypeNames = {
    "coincident", "concentric", "distance", "angle", "parallel",    "perpendicular", "tangent",
    "fixed",      "lock",       "gear",     "rack_pinion", "cam", "symmetric",     "width"};

// The batch in one list form, every operation checked; the refusal
// sentence otherwise.
base::Result<base::json::Value::Array, std::string> check_assembly_operations(base::json::Value operations);

// None when `mate` has `field` other than null; else "{label}: a {type}
// mate needs `{field}` ({description})".
std::optional<std::string> require_mate_field(const base::json::Value& mate, std::string_view label,
                                              std::string_view type, std::string_view field,
                                              std::string_view description);

// Whether the failed call may have changed the assembly, in words; empty
// when nothing useful can be said.
std::string assembly_rollback_note(const control::ControlClientError& error, std::string_view model_id,
                                   bool dry_run);

}  // namespace vantorel::apps::mcp::tools

#pragma once
// The full tool catalogue: 47 tools in twelve registration groups, each a
// router of its own, united in order. Records, descriptions and schemas are
// fixed at build time; a tool whose handler is not built yet reads its
// arguments (so misfit arguments are refused as they will be) and answers
// that it is not available in this build.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "apps/mcp/control/client.hpp"
#include "apps/mcp/tools/report/support_address.hpp"
#include "apps/mcp/tools/router/router.hpp"

namespace vantorel::apps::mcp::tools {

enum class Hint { kAbsent, kFalse, kTrue };

// One tool of the catalogue: its group, name, annotation title and hints,
// and its argument type (empty: the tool takes no arguments).
struct CatalogueEntry {
  int group;
  std::string_view name;
  std::string_view title;
  Hint read_only;
  Hint destructive;
  Hint idempotent;
  Hint open_world;
  std::string_view argument_type;
};

// In registration order.
std::span<const CatalogueEntry> catalogue_entries();
const CatalogueEntry* find_catalogue_entry(std::string_view tool);

// The route of a tool whose handler this build does not carry: it reads the
// arguments as the finished tool will (refusing misfits with -32602) and
// answers the error result "`<tool>` is not available in this build yet".
ToolHandler unavailable_handler(const CatalogueEntry& entry);

// The description text of a tool, as compiled in; empty when none.
std::string tool_description(std::string_view tool);

// The published schema of an argument type (tool_input_schema by default;
// a test passes its own to see the stop).
using SchemaLookup = std::function<base::Result<PublishedSchema, std::string>(std::string_view type)>;

// Builds every route. An unfit schema stops the program with
// "Invalid input schema for `<Type>`: <reason>" before anything is served.
// `core_profile` lays the compact tool set over the full one
// (apply_core_profile).
ToolRouter build_tool_router(std::shared_ptr<control::ControlClient> control, const SchemaLookup& schemas = {},
                             bool core_profile = false);

}  // namespace vantorel::apps::mcp::tools

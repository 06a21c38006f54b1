#pragma once
// The tool router: every tool the server offers, by name, with its record
// (what tools/list shows) and its handler (what tools/call runs). Built once
// at start from groups of routes and read-only afterwards.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/router/schemas.hpp"
#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

// The behaviour hints of a tool; an absent hint is left out of the record.
struct ToolAnnotations {
  std::string title;
  std::optional<bool> read_only;
  std::optional<bool> destructive;
  std::optional<bool> idempotent;
  std::optional<bool> open_world;
};

// The MCP tool definition. Written with its members name, description,
// inputSchema, annotations; no top-level title, outputSchema, icons or _meta.
struct ToolRecord {
  std::string name;
  std::string description;
  PublishedSchema input_schema;
  std::optional<ToolAnnotations> annotations;

  // As a value: its members in the JSON layer's key order.
  base::json::Value to_value() const;
  // As text: its members in the declared order above (the annotations'
  // title first, then the present hints in the order of ToolAnnotations).
  void write(base::json::Writer& w) const;
};

// Arguments that do not fit the tool's argument type: JSON-RPC -32602 with
// this message ("failed to deserialize parameters: " and the reason).
struct ArgumentRefusal {
  std::string message;
  friend bool operator==(const ArgumentRefusal&, const ArgumentRefusal&) = default;
};
inline constexpr std::string_view kArgumentRefusalPrefix = "failed to deserialize parameters: ";

using CallOutcome = base::Result<control::ToolResult, ArgumentRefusal>;
using ToolHandler = std::function<asio::awaitable<CallOutcome>(base::json::Value arguments)>;

struct Route {
  ToolRecord record;
  ToolHandler handler;
};

class ToolRouter {
 public:
  const Route* find(std::string_view name) const;
  // Every route, in byte order of the names.
  std::vector<const Route*> routes() const;
  std::size_t size() const { return routes_.size(); }

 private:
  friend void add_route(ToolRouter& router, ToolRecord record, ToolHandler handler);
  friend Route* find_route(ToolRouter& router, std::string_view name);
  friend bool remove_route(ToolRouter& router, std::string_view name);
  std::map<std::string, Route, std::less<>> routes_;
};

// The tools/list result {"tools": [...]} as text: every record in byte
// order of the names, each in its declared member order. Written once at
// start; listing copies no schema.
std::string tools_list_result_text(const ToolRouter& router);

// Inserts the route under the record's name, replacing a route of that
// name. A name outside the MCP naming rule is still registered; one warning
// names it and lists its problems.
void add_route(ToolRouter& router, ToolRecord record, ToolHandler handler);
// The route under `name` for changing in place (while the router is built);
// nullptr when there is none.
Route* find_route(ToolRouter& router, std::string_view name);
// Drops the route under `name`; false when there was none.
bool remove_route(ToolRouter& router, std::string_view name);
// Adds every route of `second` to `first` through add_route.
ToolRouter merge_routers(ToolRouter first, ToolRouter second);

// The problems of a tool name against the MCP naming rule (1 to 128
// characters of A-Z, a-z, 0-9, "_", "-", "."; no space or comma; no dash or
// dot at either end); empty when it keeps the rule.
std::vector<std::string> tool_name_problems(std::string_view name);

}  // namespace vantorel::apps::mcp::tools

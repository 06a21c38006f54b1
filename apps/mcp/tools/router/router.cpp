/*
 * Keeps the tool routes by name and writes the tool list that clients receive. Routes enter
 * through `add_route`, which checks the name, logs a warning for a poor one and stores it
 * regardless; `merge_routers` goes the same way. Lookups and `routes()` hand out pointers into the
 * router's own map, so they must not outlive the router or the entry they point to. A record can
 * be turned into a JSON value or written straight to a writer, and both forms have to carry the
 * same members.
 */
#include "apps/mcp/tools/router/router.hpp"

#include "apps/mcp/control/log.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// The problem text and the log message below spell out 128 themselves, so a new limit must be
// changed in all three places.
constexpr std::size_t kMaxToolNameLength = 128;

// Compares plain ASCII ranges, so the result does not depend on the locale and each byte of a
// non-ASCII character is rejected.
bool allowed_in_name(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

}  // namespace

// `input_schema` is dereferenced unchecked, here and in `write`, so a record needs its schema set
// before it is listed.
json::Value ToolRecord::to_value() const {
  json::Map m{{"name", name}, {"description", description}, {"inputSchema", *input_schema}};
  if (annotations) {
    json::Map a{{"title", annotations->title}};
    if (annotations->read_only) a.insert_or_assign("readOnlyHint", *annotations->read_only);
    if (annotations->destructive) a.insert_or_assign("destructiveHint", *annotations->destructive);
    if (annotations->idempotent) a.insert_or_assign("idempotentHint", *annotations->idempotent);
    if (annotations->open_world) a.insert_or_assign("openWorldHint", *annotations->open_world);
    m.insert_or_assign("annotations", std::move(a));
  }
  return m;
}

// Streams the members `to_value` builds, without copying the schema into a new value. A member
// added to one must be added to the other.
void ToolRecord::write(json::Writer& w) const {
  w.begin_object();
  w.key("name");
  w.string(name);
  w.key("description");
  w.string(description);
  w.key("inputSchema");
  w.value(*input_schema);
  if (annotations) {
    w.key("annotations");
    w.begin_object();
    w.key("title");
    w.string(annotations->title);
    const std::pair<const char*, std::optional<bool>> hints[] = {{"readOnlyHint", annotations->read_only},
                                                                 {"destructiveHint", annotations->destructive},
                                                                 {"idempotentHint", annotations->idempotent},
                                                                 {"openWorldHint", annotations->open_world}};
    for (const auto& [hint, value] : hints) {
      // An unset hint is left out, whereas one set to false is written: a client can tell "no"
      // from "not stated".
      if (!value) continue;
      w.key(hint);
      w.boolean(*value);
    }
    w.end_object();
  }
  w.end_object();
}

std::string tools_list_result_text(const ToolRouter& router) {
  json::Writer w;
  w.begin_object();
  w.key("tools");
  w.begin_array();
  for (const Route* r : router.routes()) r->record.write(w);
  w.end_array();
  w.end_object();
  return std::move(w).text();
}

const Route* ToolRouter::find(std::string_view name) const {
  auto it = routes_.find(name);
  return it == routes_.end() ? nullptr : &it->second;
}

std::vector<const Route*> ToolRouter::routes() const {
  std::vector<const Route*> out;
  out.reserve(routes_.size());
  for (const auto& [name, route] : routes_) out.push_back(&route);
  return out;
}

// Returns one phrase per broken rule, and an empty list for a good name. For "-a b," it gives
// three: a space, a comma, and a dash at the start.
std::vector<std::string> tool_name_problems(std::string_view name) {
  std::vector<std::string> problems;
  if (name.empty()) {
    problems.emplace_back("it is empty");
    // Returns early because `front()` and `back()` below need at least one character.
    return problems;
  }
  if (name.size() > kMaxToolNameLength) {
    problems.push_back("it is " + std::to_string(name.size()) + " characters long (at most 128)");
  }
  if (name.find(' ') != std::string_view::npos) problems.emplace_back("it contains a space");
  if (name.find(',') != std::string_view::npos) problems.emplace_back("it contains a comma");
  for (char c : name) {
    // Spaces and commas have their own messages above, so they are skipped here; the break reports
    // the remaining kinds once, however many there are.
    if (c != ' ' && c != ',' && !allowed_in_name(c)) {
      problems.emplace_back("it contains characters other than A-Z, a-z, 0-9, '_', '-' and '.'");
      break;
    }
  }
  if (name.front() == '-' || name.front() == '.') problems.emplace_back("it begins with a dash or a dot");
  if (name.back() == '-' || name.back() == '.') problems.emplace_back("it ends with a dash or a dot");
  return problems;
}

// A bad name is logged but does not stop registration, and a name already present has its route
// replaced.
void add_route(ToolRouter& router, ToolRecord record, ToolHandler handler) {
  const std::vector<std::string> problems = tool_name_problems(record.name);
  if (!problems.empty()) {
    std::string list;
    for (const std::string& p : problems) list += (list.empty() ? "" : "; ") + p;
    control::log(control::Level::kWarn, control::kTargetServer,
                 "tool name does not follow the MCP naming rule for tools (1-128 characters of A-Z, a-z, 0-9, _, - "
                 "and .); rename it",
                 {{"tool", record.name}, {"problems", list}});
  }
  // Copied first because `record` is moved from in the same call that needs the key.
  std::string name = record.name;
  router.routes_.insert_or_assign(std::move(name), Route{std::move(record), std::move(handler)});
}

Route* find_route(ToolRouter& router, std::string_view name) {
  auto it = router.routes_.find(name);
  return it == router.routes_.end() ? nullptr : &it->second;
}

bool remove_route(ToolRouter& router, std::string_view name) {
  auto it = router.routes_.find(name);
  if (it == router.routes_.end()) return false;
  router.routes_.erase(it);
  return true;
}

// On a shared name the route from `second` wins. Records and handlers are copied, since `routes()`
// gives const pointers, and a badly named route from `second` is logged again.
ToolRouter merge_routers(ToolRouter first, ToolRouter second) {
  for (const Route* r : second.routes()) add_route(first, r->record, r->handler);
  return first;
}

}  // namespace vantorel::apps::mcp::tools

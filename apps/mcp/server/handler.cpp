/*
 * Answers MCP requests by method name and turns each outcome into a JSON value or an RpcError.
 * handle is the asynchronous entry: it runs tools/call itself and passes the other methods to
 * handle_now. Apart from initialize, a request goes through check_version first, which also tells
 * the dispatch whether the newest protocol applies. initialize stores the agreed version that
 * later requests without a version of their own fall back on; that field is the state shared
 * between requests, and a mutex guards it.
 */
#include "apps/mcp/server/handler.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "apps/mcp/control/log.hpp"
#include "apps/mcp/control/text.hpp"
#include "apps/mcp/reference/instructions.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::server {

namespace json = base::json;
using control::Level;

namespace {

// The dates are written year first, so comparing them as strings orders them by time, which
// check_version relies on. Clients are shown the list in this order.
constexpr std::array<std::string_view, 5> kKnownVersions{"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25",
                                                         "2026-07-28"};
// The newest version that initialize agrees to. kNewestVersion is known too, but it is reached
// through a request's `_meta` or server/discover, not through initialize.
constexpr std::string_view kFallbackVersion = "2025-11-25";
constexpr std::string_view kMetaVersion = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kMetaCapabilities = "io.modelcontextprotocol/clientCapabilities";

struct ClientInfo {
  std::string name;
  std::optional<std::string> title;
  std::string version;
};

struct InitializeParams {
  std::string protocol_version;
  json::Value capabilities;
  ClientInfo client_info;
};

// handle moves `arguments` out of the message before this record is read, so the tool gets them
// from there and not from this field.
struct CallParams {
  std::string name;
  std::optional<json::Value> arguments;
};

struct ReadParams {
  std::string uri;
};

}  // namespace
}  // namespace vantorel::apps::mcp::server

namespace vantorel::base::json {

using apps::mcp::server::CallParams;
using apps::mcp::server::ClientInfo;
using apps::mcp::server::InitializeParams;
using apps::mcp::server::ReadParams;

// These specialisations have to stand in the namespace of the Mapping template and before
// params_as is instantiated with their types, which is why the file leaves the server namespace
// here and reopens it below. Each record is a function-local static, built once on first use.
template <>
struct Mapping<ClientInfo> : RecordMapping<ClientInfo> {
  static const Record<ClientInfo>& record() {
    static const auto r = Record<ClientInfo>("Implementation")
                              .field("name", &ClientInfo::name)
                              .field("title", &ClientInfo::title)
                              .field("version", &ClientInfo::version);
    return r;
  }
};
template <>
struct Mapping<InitializeParams> : RecordMapping<InitializeParams> {
  static const Record<InitializeParams>& record() {
    static const auto r = Record<InitializeParams>("InitializeRequestParams")
                              .field("protocolVersion", &InitializeParams::protocol_version)
                              .field("capabilities", &InitializeParams::capabilities, kDefault)
                              .field("clientInfo", &InitializeParams::client_info);
    return r;
  }
};
template <>
struct Mapping<CallParams> : RecordMapping<CallParams> {
  static const Record<CallParams>& record() {
    static const auto r = Record<CallParams>("CallToolRequestParams")
                              .field("name", &CallParams::name)
                              .field("arguments", &CallParams::arguments);
    return r;
  }
};
template <>
struct Mapping<ReadParams> : RecordMapping<ReadParams> {
  static const Record<ReadParams>& record() {
    static const auto r = Record<ReadParams>("ReadResourceRequestParams").field("uri", &ReadParams::uri);
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::apps::mcp::server {
namespace {

RpcError error(int code, std::string message) { return RpcError{code, std::move(message), std::nullopt}; }

// Null params are read as an empty object, so a request without params gets the same "missing
// field" message as one with `{}`. T needs a Mapping specialisation above.
template <class T>
base::Result<T, RpcError> params_as(const json::Value& params) {
  auto r = json::from_value<T>(params.is_null() ? json::Value(json::Map{}) : params);
  if (!r) return base::Err(error(kInvalidParams, "failed to deserialize parameters: " + r.error().text()));
  return std::move(r).value();
}

bool is_known_version(std::string_view v) {
  return std::find(kKnownVersions.begin(), kKnownVersions.end(), v) != kKnownVersions.end();
}

json::Value known_versions() {
  json::Value::Array out;
  for (std::string_view v : kKnownVersions) out.emplace_back(v);
  return out;
}

}  // namespace

std::string ai_client_name(std::string_view name, const std::optional<std::string>& title) {
  // The first matching pattern in table order wins, not the one found earliest in the name, so a
  // longer pattern must stand before a shorter one it contains: "claude-code" before "claude". For
  // "cursor-vscode" the answer is "Cursor", because that row comes before "vscode".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kPatterns{{
      {"claude-code", "Claude Code"},
      {"claude", "Claude"},
      {"cursor", "Cursor"},
      {"visual studio code", "VS Code"},
      {"vscode", "VS Code"},
      {"windsurf", "Windsurf"},
      {"codex", "Codex"},
      {"gemini", "Gemini CLI"},
      {"lm studio", "LM Studio"},
      {"lmstudio", "LM Studio"},
      {"zed", "Zed"},
      {"cline", "Cline"},
      {"continue", "Continue"},
      {"goose", "Goose"},
  }};
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [pattern, display] : kPatterns) {
    if (lower.find(pattern) != std::string::npos) return std::string(display);
  }
  // A blank title counts as none. Otherwise the title is returned as given, with any surrounding
  // white space.
  if (title && !control::trim_unicode(*title).empty()) return *title;
  return std::string(name);
}

// The pointers are used later without a null check, so all three must be set.
McpServer::McpServer(std::shared_ptr<control::ControlClient> control, std::shared_ptr<const ToolCatalogue> tools,
                     std::shared_ptr<const ResourceCatalogue> resources, ToolProfile profile)
    : control_(std::move(control)), tools_(std::move(tools)), resources_(std::move(resources)), profile_(profile) {}

std::string McpServer::instructions() const {
  return profile_ == ToolProfile::kCore ? reference::compact_instructions()
                                        : std::string(reference::full_instructions());
}

// Also the base of the server/discover answer, which removes protocolVersion again; a field added
// here shows up in both answers.
json::Value McpServer::server_info(std::string_view protocol_version) const {
  return json::Map{
      {"protocolVersion", protocol_version},
      {"capabilities", json::Map{{"resources", json::Map{}}, {"tools", json::Map{}}}},
      {"serverInfo", json::Map{{"name", "vantorel-mcp"}, {"title", "Vantorel"}, {"version", control::kServerVersion}}},
      {"instructions", instructions()},
  };
}

// A version named in the request's `_meta` outranks the one agreed at initialize. `newest` is
// written once the version is accepted, so a refusal for an unknown version leaves it as the
// caller set it.
std::optional<RpcError> McpServer::check_version(std::string_view method, const json::Value& params,
                                                 bool& newest) const {
  const json::Value* meta = params.find("_meta");
  const json::Value* requested = meta != nullptr ? meta->find(kMetaVersion) : nullptr;
  std::optional<std::string> effective;
  // A version that is not a string counts as absent here, and the agreed one applies. For
  // server/discover it is still reported below as malformed.
  if (requested != nullptr && requested->is_string()) {
    effective = requested->as_string();
    if (!is_known_version(*effective)) {
      return RpcError{kUnsupportedVersion, "Unsupported protocol version",
                      json::Map{{"requested", *effective}, {"supported", known_versions()}}};
    }
  } else {
    // Copied under the lock because initialize may write it from another request. Before the first
    // initialize it is empty, which counts as not newest.
    std::lock_guard lock(version_mutex_);
    effective = agreed_version_;
  }
  // initialize never stores kNewestVersion, so this becomes true through the request's own
  // `_meta`.
  newest = effective && *effective >= kNewestVersion;
  // server/discover needs both fields whatever version it names; another method needs them when
  // its own `_meta` names the newest version. A ping with "2025-06-18" passes without
  // capabilities.
  if (method == "server/discover" || (requested != nullptr && requested->is_string() && newest)) {
    std::string missing;
    // Gathers the names instead of returning at the first one, so a single error lists both fields
    // when both are missing.
    const auto need = [&](std::string_view key, bool fits) {
      if (fits) return;
      if (!missing.empty()) missing += ", ";
      missing += key;
    };
    need(kMetaVersion, requested != nullptr && requested->is_string());
    const json::Value* caps = meta != nullptr ? meta->find(kMetaCapabilities) : nullptr;
    need(kMetaCapabilities, caps != nullptr && caps->is_object());
    if (!missing.empty()) {
      return error(kInvalidParams, "request _meta is missing or has malformed required fields: " + missing);
    }
  }
  return std::nullopt;
}

// handle_now calls this ahead of the version checks, so it needs no `_meta`. Unreadable parameters
// change nothing; otherwise the client identity and the agreed version are replaced, also on a
// repeated call.
RpcOutcome McpServer::initialize(const json::Value& params) {
  auto p = params_as<InitializeParams>(params);
  if (!p) return base::Err(p.error());
  const InitializeParams& init = p.value();
  control_->set_ai_client({ai_client_name(init.client_info.name, init.client_info.title), init.client_info.version});
  std::string agreed = init.protocol_version;
  // An unsuitable version is not an error: both "2026-07-28" and "1.0" are answered with
  // "2025-11-25", and the client learns the agreed version from the answer.
  if (agreed == kNewestVersion || !is_known_version(agreed)) {
    control::log(Level::kInfo, control::kTargetServer,
                 "client requested a protocol version unavailable over initialize; falling back to a supported "
                 "version");
    agreed = std::string(kFallbackVersion);
  }
  {
    std::lock_guard lock(version_mutex_);
    agreed_version_ = agreed;
  }
  return server_info(agreed);
}

RpcOutcome McpServer::handle_now(std::string_view method, const json::Value& params) {
  if (method == "initialize") return initialize(params);
  bool newest = false;
  if (auto refused = check_version(method, params, newest)) return base::Err(std::move(*refused));
  if (method == "ping") {
    // ping and subscriptions/listen are opposites: the first exists in the older versions, the
    // second in the newest, and each is an unknown method on the other side.
    if (newest) return base::Err(error(kMethodNotFound, "ping"));
    return json::Value(json::Map{});
  }
  if (method == "subscriptions/listen") {
    if (!newest) return base::Err(error(kMethodNotFound, "subscriptions/listen"));
    return json::Value(json::Map{});  // nothing is ever published
  }
  if (method == "server/discover") {
    json::Value info = server_info(kNewestVersion);
    // `m` refers into `info`, so these edits change the value that is returned.
    json::Map& m = info.as_object();
    m.erase("protocolVersion");
    m.insert_or_assign("supportedVersions", known_versions());
    return info;
  }
  // This and the next two methods answer with empty lists rather than as unknown methods, so a
  // client that asks gets a well-formed result.
  if (method == "completion/complete") return json::Value(json::Map{{"completion", json::Map{{"values", json::Value::Array{}}}}});
  if (method == "prompts/list") return json::Value(json::Map{{"prompts", json::Value::Array{}}});
  if (method == "resources/templates/list") return json::Value(json::Map{{"resourceTemplates", json::Value::Array{}}});
  if (method == "resources/list") {
    json::Value::Array list;
    for (json::Value& r : resources_->resources()) list.push_back(std::move(r));
    return json::Value(json::Map{{"resources", std::move(list)}});
  }
  if (method == "resources/read") {
    auto p = params_as<ReadParams>(params);
    if (!p) return base::Err(p.error());
    auto contents = resources_->read(p.value().uri);
    if (!contents) return base::Err(error(kResourceNotFound, "unknown resource " + p.value().uri));
    return json::Value(json::Map{{"contents", json::Value::Array(std::move(*contents))}});
  }
  if (method == "tools/list") {
    std::vector<const ToolRoute*> routes = tools_->routes();
    // Sorts the pointers, not the records, and makes the order of the list independent of the
    // order in the catalogue.
    std::sort(routes.begin(), routes.end(), [](const ToolRoute* a, const ToolRoute* b) { return a->name() < b->name(); });
    json::Value::Array list;
    for (const ToolRoute* r : routes) list.push_back(r->record);
    return json::Value(json::Map{{"tools", std::move(list)}});
  }
  // handle takes tools/call before it gets here, so this answers a direct call of handle_now.
  if (method == "tools/call") return base::Err(error(kInternalError, "tools/call is answered asynchronously"));
  return base::Err(error(kMethodNotFound, std::string(method)));
}

// Null has several meanings: another method, a refused version, or a catalogue without a stored
// text. The caller does the same thing for each, which is to go through handle.
const std::string* McpServer::written_result(std::string_view method, const json::Value& params) const {
  if (method != "tools/list") return nullptr;
  bool newest = false;
  if (check_version(method, params, newest)) return nullptr;  // handle answers the refusal
  return tools_->list_result_text();
}

control::ToolResult bounded_tool_result(std::string_view tool, control::ToolResult result) {
  // Measures the JSON text, not the raw content, because escaping can make the message much
  // longer: a quote inside JSON that is itself held in a text item takes four bytes. A result of
  // exactly the limit is still sent.
  const std::size_t bytes = json::to_text(result.to_value()).size();
  if (bytes <= kMaxToolResultBytes) return result;
  std::size_t texts = 0, text_bytes = 0, images = 0, others = 0;
  // text_bytes adds up unescaped lengths and leaves images out, so it can be far below `bytes`. A
  // "text" item without a string in `text` counts as other.
  for (const json::Value& item : result.content) {
    const json::Value* type = item.is_object() ? item.find("type") : nullptr;
    const std::string_view kind = type != nullptr && type->is_string() ? type->as_string() : std::string_view();
    const json::Value* text = item.is_object() ? item.find("text") : nullptr;
    if (kind == "text" && text != nullptr && text->is_string()) {
      ++texts;
      text_bytes += text->as_string().size();
    } else if (kind == "image") {
      ++images;
    } else {
      ++others;
    }
  }
  std::string held = std::to_string(texts) + " text item(s) of " + std::to_string(text_bytes) + " bytes";
  if (images > 0) held += ", " + std::to_string(images) + " image(s)";
  if (others > 0) held += ", " + std::to_string(others) + " other item(s)";
  // The closing `true` marks the result as an error. It replaces the answer after the tool has
  // run, so the message has to say that changes remain; a client might otherwise repeat the call.
  return control::ToolResult::text(
      "The answer of " + std::string(tool) + " was not sent: it is " + std::to_string(bytes) +
          " bytes as a message, more than MCP clients take in one (" + std::to_string(kMaxToolResultBytes) +
          " here) (it held " + held + "). The call itself ran: anything it changed stays changed. Ask for less at "
          "once: fewer or smaller views, one feature of a part at a time (get_part with feature and start), a "
          "smaller sketch.",
      true);
}

// Both parameters are taken by value because the coroutine may be suspended after the caller's own
// objects are gone.
asio::awaitable<RpcOutcome> McpServer::handle(std::string method, json::Value params) {
  if (method != "tools/call") co_return handle_now(method, params);
  bool newest = false;
  if (auto refused = check_version(method, params, newest)) co_return RpcOutcome(base::Err(std::move(*refused)));
  // The arguments may be most of a 64 MiB line: they are taken out of the
  // message, not read into a copy (any value reads as them, so the record
  // refuses nothing about them: a null in their place reads the same).
  json::Value arguments;
  if (params.is_object()) {
    if (json::Value* given = params.as_object().find("arguments")) arguments = std::exchange(*given, json::Value());
  }
  auto p = params_as<CallParams>(params);
  // Frees the rest of the message before the tool runs, so it is not held through a long await.
  // `p` has its own copy of the name.
  params = json::Value();
  if (!p) co_return RpcOutcome(base::Err(p.error()));
  // The name must match exactly, including case. An unknown tool is reported as invalid
  // parameters, since the method tools/call itself exists.
  const ToolRoute* route = tools_->find(p.value().name);
  if (route == nullptr) co_return RpcOutcome(base::Err(error(kInvalidParams, "tool not found")));
  // Missing and null arguments both reach the tool as an empty object. Other values are passed on
  // unchanged for the tool to judge.
  if (arguments.is_null()) arguments = json::Value(json::Map{});
  // The route belongs to the catalogue, and this coroutine takes no share of it, so the server has
  // to stay alive until the tool has answered.
  ToolOutcome outcome = co_await route->handler(std::move(arguments));
  // Two kinds of failure stay apart: an RpcError becomes the error of the request, while a tool
  // result marked as an error travels as an ordinary result.
  if (!outcome) co_return RpcOutcome(base::Err(outcome.error()));
  // An answer the client cannot take would end its session: it is told
  // about instead.
  co_return RpcOutcome(bounded_tool_result(p.value().name, std::move(outcome).value()).to_value());
}

}  // namespace vantorel::apps::mcp::server

#pragma once
// The two ways tools and resources reach the request handler. The tool
// router and the reference resources fill them; the handler only looks up,
// lists and calls.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/errors.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::server {

// A JSON-RPC error answer.
struct RpcError {
  int code = 0;
  std::string message;
  std::optional<base::json::Value> data;
  friend bool operator==(const RpcError&, const RpcError&) = default;
};

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kResourceNotFound = -32002;
inline constexpr int kUnsupportedVersion = -32022;

// A tool's answer, or the JSON-RPC error of arguments that do not fit
// (-32602 "failed to deserialize parameters: ...").
using ToolOutcome = base::Result<control::ToolResult, RpcError>;

struct ToolRoute {
  base::json::Value record;  // the tool definition; "name" is its key
  std::function<asio::awaitable<ToolOutcome>(base::json::Value arguments)> handler;
  std::string name() const;
};

class ToolCatalogue {
 public:
  virtual ~ToolCatalogue() = default;
  virtual const ToolRoute* find(std::string_view name) const = 0;
  virtual std::vector<const ToolRoute*> routes() const = 0;
  // The tools/list result as text, written once at start with every record's
  // members in their declared order (a value would sort them); none: the
  // records are listed from routes().
  virtual const std::string* list_result_text() const { return nullptr; }
};

class ResourceCatalogue {
 public:
  virtual ~ResourceCatalogue() = default;
  // The resource records of resources/list, in their order.
  virtual std::vector<base::json::Value> resources() const = 0;
  // The contents items of resources/read; none for an unknown uri.
  virtual std::optional<std::vector<base::json::Value>> read(std::string_view uri) const = 0;
};

// A fixed list of routes (the tests' routes; the router builds its own).
class ToolTable final : public ToolCatalogue {
 public:
  ToolTable() = default;
  explicit ToolTable(std::vector<ToolRoute> routes) : routes_(std::move(routes)) {}
  ToolTable(std::vector<ToolRoute> routes, std::string list_result_text)
      : routes_(std::move(routes)), list_text_(std::move(list_result_text)) {}
  const ToolRoute* find(std::string_view name) const override;
  std::vector<const ToolRoute*> routes() const override;
  const std::string* list_result_text() const override { return list_text_ ? &*list_text_ : nullptr; }

 private:
  std::vector<ToolRoute> routes_;
  std::optional<std::string> list_text_;
};

class NoResources final : public ResourceCatalogue {
 public:
  std::vector<base::json::Value> resources() const override { return {}; }
  std::optional<std::vector<base::json::Value>> read(std::string_view) const override { return std::nullopt; }
};

}  // namespace vantorel::apps::mcp::server

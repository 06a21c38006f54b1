#pragma once
// Which model a quality tool looks at when the assistant names none: the
// one open part or imported model, found through list_models.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/client.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

using ModelChoice = base::Result<std::string, control::ControlClientError>;

// The trimmed `model_id` when it is not blank; otherwise the only part or
// imported model of the list_models reply, or a bad_request naming none or
// the candidates.
asio::awaitable<ModelChoice> resolve_model_id(ToolContext context, std::optional<std::string> model_id);

// The choice among the entries of a list_models reply.
ModelChoice choose_model(const base::json::Value& models);

}  // namespace vantorel::apps::mcp::tools

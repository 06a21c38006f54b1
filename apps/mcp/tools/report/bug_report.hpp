#pragma once
// prepare_bug_report: the desktop saves a report and, when asked, opens the
// user's mail app with a draft; this tool only passes the facts on and
// tells the AI reader, whatever happened, that nothing has been sent.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// The answer text for one reply, `open_mail_app` as the caller asked; it
// names the model the report describes and says so when that is not
// `session_model`, the model the session last worked on.
std::string bug_report_text(const base::json::Value& reply, bool open_mail_app,
                            const std::optional<std::string>& session_model = std::nullopt);

asio::awaitable<CallOutcome> prepare_bug_report_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools

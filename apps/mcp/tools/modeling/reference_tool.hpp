#pragma once
// modeling_reference: the built-in manual by topic. By default a topic
// index with the real size of every topic, so that a client reads only what
// it needs; also one topic, one of the three sections, or every modeling
// topic at once (the same text the modeling resource serves). Sends
// nothing and needs no desktop.
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"

namespace vantorel::apps::mcp::tools {

// The four texts as stored (CR LF on every line).
struct ReferenceTexts {
  std::string_view modeling;
  std::string_view assemblies;
  std::string_view drawings;
  std::string_view materials;
};
ReferenceTexts built_in_reference_texts();

// The answer for `topic` (none: the index) from `texts`.
std::string modeling_reference_text(std::optional<ReferenceTopic> topic, const ReferenceTexts& texts);
std::string modeling_reference_text(std::optional<ReferenceTopic> topic);

asio::awaitable<CallOutcome> modeling_reference_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools

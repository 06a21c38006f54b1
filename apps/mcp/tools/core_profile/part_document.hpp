#pragma once
// Reading a part's document and regeneration report before a change or to
// show it: one "get_document" request.
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/client.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"

namespace vantorel::apps::mcp::tools {

// The reply's result ({"document", "report", ...} for a part; an error
// whose message holds "is an assembly" for an assembly), or the error.
asio::awaitable<control::ReplyOutcome> fetch_part_document(ToolContext context, std::string model_id);

// True exactly when the answer's "report"."bodies" is an empty array: any
// shape this does not expect counts as a part with a body, so a part is
// refused or changed only when its report says plainly that it has none.
bool part_has_no_body(const base::json::Value& answer);

// A measured answer whose figures are exact for the body: when the model is
// a part with curved sweeps (sweep_accuracy_notes), "exact" becomes false
// and "accuracy" lists how near they are to the exact sweeps. Anything that
// is no part, or a document that cannot be read, leaves it as it is.
asio::awaitable<void> mark_sweep_accuracy(ToolContext context, std::string model_id, base::json::Value& answer);

}  // namespace vantorel::apps::mcp::tools

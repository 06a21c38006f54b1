#pragma once
// The one road of every part change: read the part's revision, send the
// checked batch as one "apply_operations" transaction, and tell the AI what
// happened: the verdict, warnings, the new part summary and the next step;
// after a failure, a note saying whether the part changed.
#include <cstdint>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// The sentence an error result ends with after a failed change (empty: no
// note). `revision_before` fills the unchanged-revision clause.
// `operations`, where given, are the batch sent: a value the part reader
// refused as no number and no expression is then named by its place.
std::string change_error_note(const control::ControlClientError& error, const std::string& model_id,
                              std::optional<std::uint64_t> revision_before, bool dry_run,
                              const base::json::Value::Array* operations = nullptr);

struct ChangeBatch {
  std::string model_id;
  base::json::Value::Array operations;  // sent unchanged, in order
  std::string label;                    // opens the verdict line
  std::optional<std::string> request_id;
  bool dry_run = false;
};

// At most two requests: "get_document", then "apply_operations".
asio::awaitable<control::ToolResult> apply_and_report(ToolContext context, ChangeBatch batch);

}  // namespace vantorel::apps::mcp::tools

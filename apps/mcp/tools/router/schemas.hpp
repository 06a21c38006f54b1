#pragma once
// Published input schemas. Each argument type's schema is a constant
// document (schemas/<Type>.json, the form the schema rules produce, with its
// root "title" and "description"). At start a document is parsed, its root
// "type" checked, "title" and "description" removed, and the result
// published once as a shared immutable value: every tool of one type holds
// the same object. Bounds in a schema are advisory: arguments are read into
// their types, never validated against the schema.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

using PublishedSchema = std::shared_ptr<const base::json::Value>;

// Publishes one schema document: the parsed object with its root "title"
// and "description" removed, or the reason it is unfit.
base::Result<PublishedSchema, std::string> publish_schema_document(std::string_view document);

// The reason a parsed root is unfit as an input schema, none when its
// "type" is "object".
std::optional<std::string> unfit_root_reason(const base::json::Value& root);

// The published schema of an argument type, or the reason its document is
// unfit. Process-wide: the first call per type publishes, later calls
// share the same object.
base::Result<PublishedSchema, std::string> tool_input_schema(std::string_view type);

// {"type": "object", "properties": {}}, one object for every tool without
// arguments.
PublishedSchema empty_input_schema();

// The stop for an unfit schema at start: the message on standard error,
// exit status 1, nothing on standard output.
[[noreturn]] void stop_invalid_input_schema(std::string_view type, std::string_view reason);

}  // namespace vantorel::apps::mcp::tools

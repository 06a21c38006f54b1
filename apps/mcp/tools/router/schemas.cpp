/*
 * Turns embedded schema documents into shared immutable input schemas. tool_input_schema finds the
 * document of a type, publish_schema_document parses it, has unfit_root_reason judge the root and
 * strips it, and the outcome is kept in a table for later calls. Failures travel as text up to the
 * caller, which can end the process through stop_invalid_input_schema.
 */
#include "apps/mcp/tools/router/schemas.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>

#include "apps/mcp/tools/router/documents.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

std::optional<std::string> unfit_root_reason(const json::Value& root) {
  const json::Value* type = root.find("type");
  if (type == nullptr) {
    return std::string("Schema is missing 'type' field. MCP specification requires inputSchema to have root type 'object'.");
  }
  if (!type->is_string()) {
    return "Schema 'type' field has unexpected format: " + json::to_text(*type) + ". Expected \"object\".";
  }
  if (type->as_string() != "object") {
    return "MCP specification requires tool inputSchema to have root type 'object', but found '" + type->as_string() +
           "'.";
  }
  return std::nullopt;
}

base::Result<PublishedSchema, std::string> publish_schema_document(std::string_view document) {
  auto parsed = json::parse(document);
  if (!parsed) return base::Err("failed to serialize schema: " + parsed.error().text());
  json::Value root = std::move(parsed).value();
  if (!root.is_object()) {
    return base::Err("Schema serialization produced non-object value: expected JSON object but got " +
                     json::to_text(root));
  }
  // The root must be known to be an object before this check and the erasures below, which work on
  // its members.
  if (auto reason = unfit_root_reason(root)) return base::Err(std::move(*reason));
  // Only root members go; a nested "title" or "description" is left as it was.
  root.as_object().erase("title");
  root.as_object().erase("description");
  return PublishedSchema(std::make_shared<const json::Value>(std::move(root)));
}

base::Result<PublishedSchema, std::string> tool_input_schema(std::string_view type) {
  // Registration runs once at start, so one lock over the whole table is
  // enough; after start the table is only read.
  static std::mutex mutex;
  // Refusals are stored like successes, so an unfit type gives the same reason on each call
  // without another parse.
  static std::map<std::string, base::Result<PublishedSchema, std::string>, std::less<>> published;
  std::lock_guard lock(mutex);
  if (auto it = published.find(type); it != published.end()) return it->second;
  const std::string file = std::string(type) + ".json";
  const std::string_view document = reference::find_embedded(schema_document_files(), file);
  // An empty text counts as no document, so it gets this reason instead of a parse error.
  auto outcome = document.empty() ? base::Result<PublishedSchema, std::string>(
                                        base::Err("no schema document " + file + " is built into the program"))
                                  : publish_schema_document(document);
  return published.emplace(std::string(type), std::move(outcome)).first->second;
}

PublishedSchema empty_input_schema() {
  static const PublishedSchema schema = std::make_shared<const json::Value>(
      json::Map{{"type", "object"}, {"properties", json::Map{}}});
  return schema;
}

void stop_invalid_input_schema(std::string_view type, std::string_view reason) {
  const std::string message = "Invalid input schema for `" + std::string(type) + "`: " + std::string(reason) + "\n";
  std::size_t done = 0;
  // write may accept only part of the bytes, so the loop continues from what is done. On an error
  // or zero it gives up, and the process still exits.
  while (done < message.size()) {
    const ssize_t n = ::write(STDERR_FILENO, message.data() + done, message.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // _Exit runs no static destructors or atexit handlers and returns no control to the caller.
  std::_Exit(1);
}

}  // namespace vantorel::apps::mcp::tools

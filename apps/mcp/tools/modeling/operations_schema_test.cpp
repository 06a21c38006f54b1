#include "apps/mcp/tools/modeling/operations_schema.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/reference/embedded.hpp"
#include "apps/mcp/tools/router/documents.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// The published input schema of apply_operations carries the catalogue
// under `operations` (with the property's own description beside it): the
// two must never drift apart.
TEST(OperationsSchema, IsWhatTheApplyOperationsSchemaPublishes) {
  const std::string_view text = reference::find_embedded(schema_document_files(), "ApplyOperationsArgs.json");
  ASSERT_FALSE(text.empty());
  json::Value published = json::parse(text).value().find("properties")->find("operations")->as_object();
  published.as_object().erase("description");
  EXPECT_EQ(json::to_text(operations_schema()), json::to_text(published));
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools

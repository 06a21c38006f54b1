/*
 * Checks the compact profile as data, without calling a tool, which is why the routers are built
 * with a null client. One test compares the compact router with the full one, one walks the
 * table's schemas, and one applies the profile to a router that lacks tools.
 */
#include "apps/mcp/tools/core_profile/core_profile.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/catalogue.hpp"
#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

TEST(CoreProfile, ListsExactlyTheFifteenToolsWithoutAnnotations) {
  const ToolRouter core = build_tool_router(nullptr, {}, true);
  std::vector<std::string> names;
  for (const Route* r : core.routes()) {
    names.push_back(r->record.name);
    EXPECT_FALSE(r->record.annotations) << r->record.name;
    EXPECT_EQ(r->record.input_schema->find("$schema"), nullptr) << r->record.name;
  }
  // The expected order is alphabetical, not that of the table, because this is the order in which
  // the router lists its routes.
  EXPECT_EQ(names, (std::vector<std::string>{"add_feature", "apply_operations", "close_model", "export_model", "get_part",
                                             "list_models", "mass_properties", "modeling_reference", "new_part",
                                             "render_views", "save_part", "set_material", "set_parameters", "undo",
                                             "vantorel_status"}));
  const ToolRouter full = build_tool_router(nullptr);
  EXPECT_EQ(full.find("add_feature"), nullptr);
  // rebuild_part stands for the tools without a row: present in the full set, gone from the
  // compact one.
  EXPECT_NE(full.find("rebuild_part"), nullptr);
  EXPECT_EQ(core.find("rebuild_part"), nullptr);
  EXPECT_TRUE(full.find("get_part")->record.annotations);
}

TEST(CoreProfile, CompactSchemasRequireTheModelIdFirstWhereTheyNeedAModel) {
  for (const CoreTool& row : core_profile_tools()) {
    const base::json::Value* required = row.input_schema.find("required");
    const base::json::Value* properties = row.input_schema.find("properties");
    ASSERT_NE(properties, nullptr) << row.name;
    const bool takes_model = properties->find("model_id") != nullptr;
    // render_views takes a model id but does not require it, so it is grouped with the tools that
    // take none.
    const bool free = row.name == "render_views" || !takes_model;
    if (free) {
      EXPECT_EQ(required, nullptr) << row.name;
    } else {
      ASSERT_NE(required, nullptr) << row.name;
      EXPECT_EQ(required->as_array().front().as_string(), "model_id") << row.name;
      EXPECT_EQ(properties->find("model_id")->find("description")->as_string(), "id from new_part, e.g. \"m1\"");
    }
  }
}

TEST(CoreProfile, AMissingFullToolIsLoggedAndLeftOut) {
  ToolRouter router = build_tool_router(nullptr);
  remove_route(router, "apply_operations");
  remove_route(router, "undo");
  apply_core_profile(router, ToolContext{});
  // Fifteen rows less three: the two removed here, and add_feature, which cannot exist without
  // apply_operations.
  EXPECT_EQ(router.size(), 12u);
  EXPECT_EQ(router.find("add_feature"), nullptr);
  EXPECT_EQ(router.find("undo"), nullptr);
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools

/*
 * Runs the bill of materials tool against a scripted control client and compares both the request
 * it sends and the text it answers with. Rows with an empty request are those the tool must refuse
 * by itself.
 */
#include "apps/mcp/tools/assembly/bom_tool.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::result;
using testing::ToolHarness;

TEST(AssemblyBom, SendsTheCheckedArgumentsAndStatesTheUnits) {
  struct Row {
    std::string_view arguments;
    std::string_view request;  // empty: refused locally
  };
  // The rows also cover the accepted spellings of the field names. Null options are left out of
  // the request, and a density of 0.000001 arrives as 1e-6, so the rounding applies to replies and
  // not to what is sent.
  const Row rows[] = {
      {R"({"modelId": "a1", "density": null, "structure": null})", R"(assembly_bom {"modelId":"a1"})"},
      {R"({"model_id": "a1", "density_g_cm3": 8, "structure": {"flat": null}})",
       R"(assembly_bom {"density":8.0,"modelId":"a1","structure":"flat"})"},
      {R"({"model_id": "a1", "densityGCm3": 0.000001})", R"(assembly_bom {"density":1e-6,"modelId":"a1"})"},
      {R"({"model_id": "a1", "density_g_cm3": 0})", ""},
      {R"({"model_id": "a1", "density_g_cm3": -1})", ""},
  };
  for (const Row& r : rows) {
    // A new harness for each row keeps the recorded requests of one row out of the next.
    ToolHarness h;
    h.script({{"assembly_bom", result(R"({"units": "x", "totalMass": 12.3456789, "items": [{"qty": 2}]})")}});
    const auto a = h.call(&assembly_bom_tool, r.arguments);
    if (r.request.empty()) {
      // The reply is scripted for these rows too, so the empty list shows that the tool stopped
      // before calling.
      EXPECT_TRUE(a.requests.empty()) << r.arguments;
      EXPECT_EQ(a.text, "Invalid arguments [bad_request]: density_g_cm3 must be a positive number (e.g. steel 7.85)");
      continue;
    }
    EXPECT_EQ(a.requests, std::vector<std::string>{std::string(r.request)});
    EXPECT_EQ(a.text, "{\n  \"units\": \"volume mm³ per unit, mass g per unit (totalMass g)\",\n  \"totalMass\": 12.3457,\n"
                      "  \"items\": [\n    {\n      \"qty\": 2\n    }\n  ]\n}");
  }
  ToolHarness h;
  struct Refusal {
    std::string_view arguments;
    std::string_view reason;
  };
  // These fail while the arguments are being read, so they come back as a refusal and not as
  // answer text. `density` and `densityGCm3` name the same field, hence the duplicate.
  const Refusal refusals[] = {
      {"{}", "missing field `model_id`"},
      {R"({"model_id": "a1", "density": 7.85, "densityGCm3": 7.85})", "duplicate field `density_g_cm3`"},
      {R"({"model_id": "a1", "structure": "Flat"})", "unknown variant `Flat`, expected one of `top`, `indented`, `flat`"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(*h.call(&assembly_bom_tool, r.arguments).refusal, "failed to deserialize parameters: " + std::string(r.reason));
  }
  // A reply that is not an object gets no `units` and must come through as it is.
  h.script({{"assembly_bom", result("null")}});
  EXPECT_EQ(h.call(&assembly_bom_tool, R"({"model_id": "a1"})").text, "null");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools

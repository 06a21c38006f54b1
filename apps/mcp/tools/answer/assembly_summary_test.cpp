/*
 * Checks format_regen_result on replies parsed from JSON text, which exercises the summary and the
 * line of broken mates through the one public call. The first test compares the whole answer, the
 * second only its first line over a table of mate states.
 */
#include "apps/mcp/tools/answer/assembly_summary.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// Covers the joins and defaults at once: m3 takes its type from the document, m7 has no definition
// and keeps its status, the missing solve turns into null and the empty parameterValues
// disappears. Neither mate has a broken status, so the first line ends after the revision.
TEST(AssemblySummary, WorkedRebuildAnswer) {
  const json::Value reply = json::parse(R"({"document": {"name": "Plate", "mates": [{"id": "m3", "type": "coincident"}]},
      "report": {"revision": 12, "errors": 0, "parameterValues": {}, "components": [{"id": "c1", "name": "Base", "fixed": true,
      "bbox": {"min": [0.0, 0.0, 0.0], "max": [12.0, 6.0, 2.0]}, "volume": 144.0}], "mates": [{"id": "m3"}, {"id": "m7", "status": "ok"}]}})")
                                .value();
  // The comparison also fixes the member order of the written text, which is not the order of
  // insertion: solve is inserted third but stands last. The box gains its size, here 12 by 6 by 2.
  EXPECT_EQ(format_regen_result("m1", "Rebuilt (components reloaded, mates re-solved)", reply),
            "Rebuilt (components reloaded, mates re-solved) on assembly m1: now at revision 12.\n{\n  \"name\": \"Plate\",\n"
            "  \"revision\": 12,\n  \"errors\": 0,\n  \"components\": [\n    {\n      \"id\": \"c1\",\n"
            "      \"name\": \"Base\",\n      \"bbox\": {\n        \"min\": [0.0, 0.0, 0.0],\n"
            "        \"max\": [12.0, 6.0, 2.0],\n        \"size\": [12.0, 6.0, 2.0]\n      },\n"
            "      \"volume\": 144.0,\n      \"fixed\": true\n    }\n  ],\n  \"mates\": [\n    {\n      \"id\": \"m3\",\n"
            "      \"type\": \"coincident\"\n    },\n    {\n      \"id\": \"m7\",\n      \"status\": \"ok\"\n    }\n  ],\n"
            "  \"solve\": null\n}\nCall render_views to see the restored state.");
}

// The first line says which mates the rebuild broke: one with its sentence,
// several by id and type; held, redundant and suppressed mates are no news.
TEST(AssemblySummary, TheFirstLineNamesTheBrokenMates) {
  struct Case {
    const char* statuses;
    const char* line;
  };
  // No broken mate, one and two, which take the three ways out of broken_mates. In the last case
  // m1 has a message, and the expected line leaves it out because two mates broke.
  const Case cases[] = {
      {R"([{"id": "m1", "status": "ok"}, {"id": "m2", "status": "redundant"}, {"id": "m3", "status": "suppressed"}])",
       "Rebuilt on assembly a1: now at revision 4."},
      {R"([{"id": "m1", "status": "ok"}, {"id": "m2", "status": "error", "message": "the point moved"}])",
       "Rebuilt on assembly a1: now at revision 4; mate m2 (concentric) broke: the point moved."},
      {R"([{"id": "m1", "status": "conflicting", "message": "cannot be satisfied"}, {"id": "m2", "status": "error"}])",
       "Rebuilt on assembly a1: now at revision 4; 2 mates broke: m1 (distance), m2 (concentric)."},
  };
  for (const Case& c : cases) {
    // The definitions stay the same for every case and only the reported mates are spliced in; the
    // closing braces end the report and the reply.
    const json::Value reply =
        json::parse(
            std::string(
                R"({"document": {"name": "Rig", "mates": [{"id": "m1", "type": "distance"},)") +
            R"({"id": "m2", "type": "concentric"}, {"id": "m3", "type": "fixed"}]},)" +
            R"("report": {"revision": 4, "errors": 1, "components": [], "mates": )" + c.statuses +
            "}}")
            .value();
    const std::string text = format_regen_result("a1", "Rebuilt", reply);
    // Cutting at the first newline keeps the JSON summary out of the comparison, and the streamed
    // statuses tell which case failed.
    EXPECT_EQ(text.substr(0, text.find('\n')), c.line) << c.statuses;
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools

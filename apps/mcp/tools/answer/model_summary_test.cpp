/*
 * Pins the compact model summaries: totals over all bodies, trimmed warning and body lists, and
 * the shorter form used when several models are listed. The inputs are small JSON models, and the
 * checks read single members or their written text, so a changed limit or wording shows up here.
 */
#include "apps/mcp/tools/answer/model_summary.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

json::Value parse(std::string_view text) { return json::parse(text).value(); }

TEST(ModelSummary, WorkedExample) {
  const json::Value model = parse(R"({"modelId": "m1", "name": "Bracket", "units": "mm",
      "bbox": {"min": [0, 0, 0], "max": [40, 20, 5]}, "warnings": [],
      "bodies": [{"bodyId": "b1", "faceCount": 10, "edgeCount": 24, "triangleCount": 120, "volume": 1.5, "meshPath": "p1"},
                 {"bodyId": "b2", "faceCount": 1, "edgeCount": 4, "triangleCount": 2, "volume": 0.25, "meshPath": "p2"}],
      "loadMs": 42})");
  const json::Value s = summarize_model(model, kModelInfoBodies);
  // Each total is the sum over both bodies: 24+4=28 edges, 10+1=11 faces, 120+2=122 triangles and
  // 1.5+0.25=1.75 volume.
  EXPECT_EQ(json::to_text(*s.find("totals")), R"({"edgeCount":28,"faceCount":11,"triangleCount":122,"volume":1.75})");
  EXPECT_EQ(s.find("bodies")->as_array()[0].find("meshPath"), nullptr);
  EXPECT_EQ(s.find("loadMs")->as_number().u64(), 42u);
  const auto listed = list_model_summaries(json::Value::Array{model});
  // The listed form drops the bodies and the load time but keeps the body count.
  EXPECT_EQ(listed[0].find("bodies"), nullptr);
  EXPECT_EQ(listed[0].find("loadMs"), nullptr);
  EXPECT_EQ(listed[0].find("bodyCount")->as_number().u64(), 2u);
}

TEST(ModelSummary, CutsWarningsAndBodiesAndNotesOpenShells) {
  json::Value::Array warnings(25, json::Value("w"));
  json::Value::Array bodies(150, json::Value(json::Map{{"volume", 1.00004}}));
  // This body has no volume and a negative face count, so it feeds neither total.
  bodies[0] = json::Value(json::Map{{"faceCount", -1}});
  const json::Value s = summarize_model(json::Value(json::Map{{"warnings", warnings}, {"bodies", bodies}}), 100);
  EXPECT_EQ(s.find("warnings")->as_array().size(), 20u);
  EXPECT_EQ(s.find("warningsOmitted")->as_number().u64(), 5u);
  EXPECT_EQ(s.find("bodies")->as_array().size(), 100u);
  EXPECT_EQ(s.find("bodiesOmitted")->as_number().u64(), 50u);
  EXPECT_EQ(s.find("totals")->find("faceCount"), nullptr);
  // The note counts against all 150 bodies, not the 100 that are shown.
  EXPECT_EQ(s.find("totals")->find("volumeNote")->as_string(),
            "1 of 150 bodies are not closed solids; their volume is not included");
  EXPECT_EQ(json::to_text(summarize_model(json::Value("m"), 0)), "\"m\"");
  // Exactly 20 warnings fit the limit, so no omitted count may appear.
  json::Value twenty(json::Map{{"warnings", json::Value::Array(20, json::Value("w"))}});
  EXPECT_EQ(summarize_model(twenty, 0).find("warningsOmitted"), nullptr);
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools

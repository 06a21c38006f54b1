#include "core/regen/values/part_summary.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/regen/values/values_test_support.hpp"

namespace vantorel::core::regen {
namespace {

namespace json = base::json;
using namespace values_test;

ModelInfo summary_of(const part::PartDocument& document, const RegenResult& result, std::uint64_t revision = 1,
                     std::optional<std::uint64_t> saved = std::nullopt) {
  return describe_part("m1", PartState{document, result, std::nullopt, std::nullopt, revision, saved});
}

TEST(PartSummaryTest, SketchOnlyPartHasNoBodiesNoWarningAndAnEmptyBox) {
  const part::PartDocument doc = part_document(kSketch);
  const RegenResult result = regenerate(doc);
  const ModelInfo info = summary_of(doc, result, 2);
  EXPECT_TRUE(info.bodies.empty());
  EXPECT_TRUE(info.warnings.empty());
  EXPECT_EQ(json::to_text(to_json_value(info)),
            R"({"bbox":{"max":[null,null,null],"min":[null,null,null]},"bodies":[],"dirty":true,"kind":"part",)"
            R"("loadMs":)" + json::to_text(json::Value(result.regen_ms)) +
                R"(,"modelId":"m1","name":"Bracket","revision":2,"sourcePath":"","units":"mm","warnings":[]})");
}

TEST(PartSummaryTest, WarningsComeInTheirOrder) {
  const std::string failing = R"({"id":"e1","type":"extrude","sketch":"nope","distance":5})";
  const part::PartDocument doc = part_document(kSketch + "," + failing);
  const RegenResult result = regenerate(doc);
  ASSERT_EQ(result.features.at(1).status, FeatureStatus::kError);
  const ModelInfo info = summary_of(doc, result);
  ASSERT_EQ(info.warnings.size(), 2u);
  EXPECT_EQ(info.warnings[0], kNoBodiesWarning);
  EXPECT_EQ(info.warnings[1], "feature e1: " + result.features[1].message.value());

  // Records alone: an error without message, parameter errors in name order,
  // body warnings, and linked files once each.
  const std::string imports =
      R"({"id":"i1","type":"import","source":{"path":"/parts/a.step"}},)"
      R"({"id":"i2","type":"import","source":{"path":"/parts/b.step"}},)"
      R"({"id":"i3","type":"import","source":{"path":"/parts/a.step"}},)"
      R"({"id":"i4","type":"import","source":{"embedded":"f1"}})";
  const part::PartDocument linked = part_document(imports);
  RegenResult r;
  r.features = {{"i1", FeatureStatus::kError, std::nullopt, 0}, {"i2", FeatureStatus::kOk, std::nullopt, 0}};
  r.parameters.errors = {{"zeta", "unknown name 'q'"}, {"alpha", "division by zero"}};
  operation::DisplayBody body = regenerate(part_document(kSketch + "," + kExtrude, kParams)).bodies.at(0);
  body.id = "b3";
  body.warning = "the body is not a closed solid";
  r.bodies = {body};
  EXPECT_EQ(summary_of(linked, r).warnings,
            (std::vector<std::string>{"feature i1: error", "parameter alpha: division by zero",
                                      "parameter zeta: unknown name 'q'", "body b3: the body is not a closed solid",
                                      "this part links external files: /parts/a.step, /parts/b.step"}));
}

TEST(PartSummaryTest, BodiesBoxDirtyStateAndPaths) {
  const part::PartDocument doc = part_document(kSketch + "," + kExtrude, kParams);
  const RegenResult result = regenerate(doc);
  ModelInfo info = describe_part("m9", PartState{doc, result, std::string("/work/bracket.vtp"), std::string("/in/a.step"), 5, 5});
  ASSERT_EQ(info.bodies.size(), 1u);
  EXPECT_EQ(info.bodies[0].mesh_path, "mesh/m9/r5/b0");
  EXPECT_EQ(info.bbox, (operation::BodyBox{{0, 0, 0}, {20, 10, 5}}));
  EXPECT_EQ(info.dirty, false);
  EXPECT_EQ(info.source_path, "/work/bracket.vtp");
  const json::Value v = to_json_value(info);
  EXPECT_EQ(json::to_text(*v.find("dirty")), "false");
  EXPECT_EQ(json::to_text(*v.find("originPath")), R"("/in/a.step")");
  EXPECT_EQ(json::to_text(*v.find("bbox")), R"({"max":[20.0,10.0,5.0],"min":[0.0,0.0,0.0]})");
  EXPECT_TRUE(describe_part("m9", PartState{doc, result, std::nullopt, std::nullopt, 6, 5}).dirty.value());

  // Without a dirty state the member is left out; notices when there are some.
  info.dirty.reset();
  info.notices = {kernel::api::ImportReportEntry{"units", {}, "millimetres assumed", 1, false}};
  const json::Value w = to_json_value(info);
  EXPECT_EQ(w.find("dirty"), nullptr);
  EXPECT_EQ(json::to_text(*w.find("notices")), R"([{"count":1,"kind":"units","message":"millimetres assumed","severity":"info"}])");
}

}  // namespace
}  // namespace vantorel::core::regen

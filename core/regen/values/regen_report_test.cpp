/*
 * Checks the report and its JSON form, from results filled in by hand and from a real
 * regeneration. The hand-made ones pin which members appear and how odd numbers are written; the
 * regenerated part pins the body record, its mesh path and its mass. Comparing whole texts or key
 * lists makes an unexpected member fail as well as a missing one.
 */
#include "core/regen/values/regen_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json/json.hpp"
#include "core/regen/values/report_entries.hpp"
#include "core/regen/values/testing/values_test_support.hpp"

namespace vantorel::core::regen {
namespace {

namespace json = base::json;
using namespace values_test;

// Returns the keys in the order the object holds them, so comparisons check the order as well as
// the set.
std::vector<std::string> keys_of(const json::Value& v) {
  std::vector<std::string> keys;
  for (const auto& m : v.as_object()) keys.push_back(m.key);
  return keys;
}

TEST(RegenReportTest, ReportOfRecordsFollowsPresenceAndNumberRules) {
  // A default result shows the members that are present even with nothing to report.
  RegenResult empty;
  EXPECT_EQ(json::to_text(to_json_value(regen_report("m1", 3, empty))),
            R"({"bodies":[],"errors":0,"features":[],"parameterValues":{},"regenMs":0.0,"revision":3})");

  RegenResult r;
  // Two of the four features are in error, so "errors" is 2; the skipped one is not counted. s1
  // and e2 have no message and so no "message" member.
  r.features = {{"s1", FeatureStatus::kOk, std::nullopt, 1.5},
                {"e1", FeatureStatus::kError, "sketch 's9' not found", 0.25},
                {"f1", FeatureStatus::kSkipped, "skipped after an earlier error", 0.0},
                {"e2", FeatureStatus::kError, std::nullopt, 2.0}};
  // Infinity here and the NaN time below must both come out as null, as JSON has no number for
  // either.
  r.parameters.values = {{"w", 12.0}, {"big", std::numeric_limits<double>::infinity()}};
  r.parameters.errors = {{"z", "unknown name 'q'"}, {"a", "division by zero"}};
  r.regen_ms = std::nan("");
  r.appearance.warnings = {"body style 'b7' matches no body"};
  const json::Value v = to_json_value(regen_report("m1", 4, r));
  EXPECT_EQ(json::to_text(v),
            R"({"appearanceWarnings":["body style 'b7' matches no body"],"bodies":[],"errors":2,"features":[)"
            R"({"id":"s1","ms":1.5,"status":"ok"},{"id":"e1","message":"sketch 's9' not found","ms":0.25,"status":"error"},)"
            R"({"id":"f1","message":"skipped after an earlier error","ms":0.0,"status":"skipped"},)"
            R"({"id":"e2","ms":2.0,"status":"error"}],)"
            R"("parameterErrors":{"a":"division by zero","z":"unknown name 'q'"},)"
            R"("parameterValues":{"big":null,"w":12.0},"regenMs":null,"revision":4})");
  json::Map state;
  add_report_member(state, regen_report("m1", 4, r));
  // Equality can hold although the time was NaN, because both trees carry null in its place.
  EXPECT_EQ(*json::Value(std::move(state)).find("report"), v);
}

TEST(RegenReportTest, RegeneratedPartReportsBodiesWithMeshPathAndEntries) {
  // The extrusion is a 20 × 10 × 5 block, which explains the 6 faces and the volume of 1000 below.
  RegenResult result = regenerate(part_document(kSketch + "," + kExtrude, kParams));
  ASSERT_EQ(result.bodies.size(), 1u);
  const RegenReport report = regen_report("m7", 12, result);
  ASSERT_EQ(report.bodies.size(), 1u);
  const operation::BodyReport& body = report.bodies[0];
  EXPECT_EQ(body.mesh_path, "mesh/m7/r12/b0");
  EXPECT_EQ(body.face_count, 6u);
  EXPECT_TRUE(body.exact);
  EXPECT_NEAR(body.volume.value_or(0), 1000.0, 1e-6);
  // A part's body record leaves the component id and the transform unset.
  EXPECT_FALSE(body.component_id || body.transform);

  const json::Value v = to_json_value(report);
  // Of the optional lists only "sketches" has entries, so planes, references, holes and threads
  // are absent.
  EXPECT_EQ(keys_of(v), (std::vector<std::string>{"bodies", "errors", "features", "parameterValues", "regenMs",
                                                  "revision", "sketches"}));
  EXPECT_EQ(json::to_text(*v.find("parameterValues")), R"({"h":5.0})");
  EXPECT_EQ(json::to_text(*v.find("bodies")->as_array().at(0).find("bbox")),
            R"({"max":[20.0,10.0,5.0],"min":[0.0,0.0,0.0]})");
  EXPECT_EQ(v.find("sketches")->as_array().at(0).find("regions")->as_number().u64(), 1u);

  // A material record weighs the body: volume × density / 1000.
  BodyAppearance look;
  // Must equal the id of the regenerated body: the record is found by id, and without a match the
  // body would have no mass.
  look.body_id = "b0";
  look.material = operation::BodyMaterial{"aluminum-6061", "Aluminium 6061", 2.7, false, operation::MaterialSource::kPart};
  result.appearance.bodies = {look};
  const operation::BodyReport weighed = regen_report("m7", 12, result).bodies.at(0);
  ASSERT_TRUE(weighed.mass.has_value());
  // 1000 × 2.7 / 1000 = 2.7.
  EXPECT_NEAR(*weighed.mass, 2.7, 1e-9);
  EXPECT_EQ(weighed.material, look.material);
}

TEST(RegenReportTest, EntryListsAppearWhenTheResultHasEntries) {
  // Filled in by hand, with no regeneration: one entry in each of four lists is enough to make its
  // member appear.
  RegenResult r;
  r.planes = {{"p1", FrameReport{{0, 0, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
  // The unset second field adds nothing to the JSON, so the entry holds just the error and the id.
  r.references = {{"r1", std::nullopt, "plane 'p9' not found"}};
  CachedHole hole;
  hole.feature = "h1";
  hole.body = "b0";
  hole.kind = "simple";
  hole.diameter = 3;
  CachedThread thread;
  thread.feature = "h1";
  thread.body = "b0";
  thread.through = true;
  thread.wall = 2;
  r.holes = {hole};
  r.threads = {thread};
  const json::Value v = to_json_value(regen_report("m1", 1, r));
  EXPECT_EQ(keys_of(v), (std::vector<std::string>{"bodies", "errors", "features", "holes", "parameterValues", "planes",
                                                  "references", "regenMs", "revision", "threads"}));
  EXPECT_EQ(json::to_text(*v.find("references")), R"([{"error":"plane 'p9' not found","id":"r1"}])");
  const json::Value& entry = v.find("threads")->as_array().at(0);
  // Both fields were set on the record, yet the report's thread entry carries neither.
  EXPECT_EQ(entry.find("through"), nullptr);
  EXPECT_EQ(entry.find("wall"), nullptr);
  // The list must hold the very value hole_value builds for a single hole.
  EXPECT_EQ(v.find("holes")->as_array().at(0), hole_value(hole));
}

}  // namespace
}  // namespace vantorel::core::regen

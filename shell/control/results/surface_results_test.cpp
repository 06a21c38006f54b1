/*
 * Fills one surface report by hand, runs it through surface_analysis_json and compares members of
 * the resulting tree with exact compact JSON. The same report holds both set and unset optionals,
 * so null, an omitted member and an empty list are each pinned down.
 */
#include "shell/control/results/surface_results.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json/json.hpp"

namespace vantorel::shell::control {
namespace {

namespace check = core::check;
using base::json::to_text;

TEST(SurfaceAnalysisResult, WritesAbsentRevisionAndRequiredAsNullAndOptionalListsOnlyWhenHeld) {
  check::SurfaceAnalysisReport r;
  r.model_id = "m1";
  check::EdgeContinuity edge;
  edge.body_id = "b";
  // The last field, the unset one, is expected as "kB":null inside the sample row, whereas an
  // unset sample list leaves no member at all.
  edge.samples = std::vector<check::EdgeSample>{check::EdgeSample{0.5, {1, 2, 3}, 0.0, 0.25, 0.1, std::nullopt}};
  check::EdgeContinuity plain = edge;
  plain.samples.reset();
  r.edges = {edge, plain};
  check::FaceQuality face;
  face.body_id = "b";
  face.surface_type = "bspline";
  // JSON has no spelling for infinity, so this value has to come out as null.
  face.k_max = std::numeric_limits<double>::infinity();
  face.control_net = kernel::api::ControlNet{{0, 1}, {0, 1}, {{0, 0, 0}}, {}, 1, 1, 2, 2, false};
  r.faces = {face};
  r.issues = {check::SurfaceIssue{check::SurfaceIssueKind::kSliver, check::IssueSeverity::kWarning, "", 3u,
                                  std::nullopt, std::nullopt, "narrow"}};
  // The severity is left at its default, expected as "info" below although the one issue is a
  // warning: the writer does not derive it from the issues.
  check::SummaryGroup group;
  group.kind = check::SurfaceIssueKind::kSliver;
  group.rule = "sliver";
  group.count = 1;
  group.issues = {0};
  group.message = "narrow";
  r.summary.groups = {group};
  const base::json::Value v = surface_analysis_json(r);
  EXPECT_TRUE(v.find("revision")->is_null());
  EXPECT_TRUE(v.find("spec")->find("required")->is_null());
  EXPECT_EQ(v.find("schemaVersion")->as_number().u64(), 1u);
  EXPECT_EQ(to_text(*v.find("edges")->as_array()[0].find("samples")),
            R"([{"angleDeg":0.25,"gapMm":0.0,"kA":0.1,"kB":null,"point":[1.0,2.0,3.0],"t":0.5}])");
  // A null pointer from find means that the member is missing, which differs from the members
  // above that exist and hold null.
  EXPECT_EQ(v.find("edges")->as_array()[1].find("samples"), nullptr);
  const base::json::Value& f = v.find("faces")->as_array()[0];
  EXPECT_EQ(to_text(*f.find("kMax")), "null");  // not finite
  EXPECT_TRUE(f.find("minRadiusMm")->is_null());
  EXPECT_EQ(to_text(*f.find("ripples")), "[]");
  EXPECT_EQ(to_text(*f.find("controlNet")),
            R"({"countU":2,"countV":2,"degreeU":1,"degreeV":1,"knotsU":[0.0,1.0],"knotsV":[0.0,1.0],)"
            R"("points":[[0.0,0.0,0.0]],"rational":false})");
  EXPECT_EQ(to_text(*v.find("issues")), R"([{"faceId":3,"kind":"sliver","message":"narrow","severity":"warning"}])");
  // The counts stay 0 although the report holds two edges, a face and an issue: the summary is
  // printed as stored, not recounted from the lists.
  EXPECT_EQ(to_text(*v.find("summary")),
            R"({"byContinuity":{"g0":0,"g1":0,"g2":0,"none":0},"edgesChecked":0,"faces":0,"failing":0,)"
            R"("groups":[{"count":1,"issues":[0],"kind":"sliver","message":"narrow","rule":"sliver","severity":"info"}],)"
            R"("issues":0})");
}

}  // namespace
}  // namespace vantorel::shell::control

/*
 * Runs the hole rules on real solids: a box is cut with cylinders, meshed and measured, built into
 * a check model, and passed to run_hole_rules. The helpers cover that path, and each test then
 * picks issues by rule name and compares values and full message texts. A change to the wording or
 * to the default limits therefore shows up here as well.
 */
#include "core/check/rules/hole_rules.hpp"

#include <gtest/gtest.h>

#include "base/json/writer.hpp"
#include "core/check/design/testing/check_test_support.hpp"

namespace vantorel::core::check {
namespace {

using testing::box;
using testing::ops;

// Cuts a cylinder out of the body and returns the new solid, so calls can be chained for several
// holes. Base and height should overshoot the faces to be opened, which is why the tests start 1
// mm outside the box.
kernel::api::ShapeHandle drill(const kernel::api::ShapeHandle& body, Point3 base, Vector3 axis, double r,
                               double h) {
  auto tool = ops().cylinder(base, axis, r, h);
  EXPECT_TRUE(tool) << tool.error().message;
  auto out = ops().boolean(body, *tool, kernel::api::BooleanKind::Cut);
  EXPECT_TRUE(out) << out.error().message;
  return std::move(out).value();
}

// Takes the walls from a mesh made with tolerance 0.01 and the sizes from the kernel's
// measurement, both of the same solid. Without features, holes can only be named by diameter.
CheckModel model_of(const kernel::api::ShapeHandle& solid, std::vector<FeatureHole> features = {}) {
  CheckBody body;
  body.body_id = "b1";
  body.mesh = *ops().tessellation(solid, 0.01);
  body.measurement = std::make_shared<const kernel::api::BodyMeasurement>(*ops().measurement(solid));
  body.feature_holes = std::move(features);
  return build_check_model(body);
}

// Owns the issues that of_rule points into, so it has to outlive those pointers.
struct HoleRun {
  std::vector<CheckIssue> issues;
  std::vector<CheckHole> holes;
};

// No sheet thickness is passed, so the sheet metal limits stay out of these tests. The default
// setups reach a part from above and below along z.
HoleRun run(const CheckModel& m, ProcessKind p, CheckLimits params, std::vector<Vector3> setups = {{0, 0, 1}, {0, 0, -1}}) {
  HoleRun r;
  run_hole_rules(r.issues, params, p, setups, m, std::nullopt, r.holes);
  return r;
}

// Keeps the order in which the issues were reported.
std::vector<const CheckIssue*> of_rule(const HoleRun& r, std::string_view rule) {
  std::vector<const CheckIssue*> out;
  for (const CheckIssue& i : r.issues)
    if (i.rule == rule) out.push_back(&i);
  return out;
}

// A matching wizard record must name the hole. Its axis runs along -z while the measured one is
// +z, so this also covers matching with opposed axes.
TEST(HoleRulesTest, ClearanceHoleFeatureNamesTheHole) {
  FeatureHole f;
  f.feature = "hole1";
  f.kind = "clearance";
  f.size = "M5x0.8";
  f.fit = "normal";
  f.origin = {20, 20, 2};
  f.axis = {0, 0, -1};
  f.diameter = 5.5;
  f.through = true;
  f.wizard = true;
  // The tool runs from z = -1 to z = 3 and so passes right through the 2 mm plate.
  const auto plate = drill(box({0, 0, 0}, {40, 40, 2}), {20, 20, -1}, {0, 0, 1}, 2.75, 4);
  const HoleRun r = run(model_of(plate, {f}), ProcessKind::kCnc, default_limits(ProcessKind::kCnc));
  ASSERT_EQ(r.holes.size(), 1u);
  const CheckHole& h = r.holes[0];
  EXPECT_EQ(h.feature, "hole1");
  // The label drops the pitch from M5x0.8 and turns the fit "normal" into "medium".
  EXPECT_EQ(h.standard, "M5 clearance (medium)");
  EXPECT_EQ(h.identity, "feature");
  EXPECT_TRUE(h.standard_candidates.empty());
  EXPECT_TRUE(h.through);
  EXPECT_EQ(h.diameter, 5.5);
  EXPECT_EQ(h.depth, 2.0);
  base::json::Writer w;
  write_hole(w, h);
  // The comparison starts at the diameter key because the face ids before it depend on the kernel.
  // It pins the key order and the signed zero of the axis.
  EXPECT_EQ(w.text().substr(w.text().find("\"diameter\"")),
            R"j("diameter":5.5,"depth":2.0,"through":true,"axis":[-0.0,0.0,1.0],"center":[20.0,20.0,1.0],"feature":"hole1","standard":"M5 clearance (medium)","identity":"feature"})j");
  EXPECT_TRUE(r.issues.empty());
  // Without the wizard flag the record is not used.
  f.wizard = false;
  const HoleRun plain = run(model_of(plate, {f}), ProcessKind::kCnc, default_limits(ProcessKind::kCnc));
  EXPECT_FALSE(plain.holes[0].feature);
  // Both M5 medium clearance and M2.5 counterbore are 5.5 mm. Nothing narrower shares the axis, so
  // the counterbore is dropped.
  EXPECT_EQ(plain.holes[0].standard_candidates, std::vector<std::string>{"M5 clearance (medium)"});
}

// One hole breaks three rules at once, which shows that an issue from one rule does not hold back
// the others.
TEST(HoleRulesTest, SmallDeepHoleNearTheEdge) {
  // Ø0.8 through a 12 mm block, 1 mm from the x = 0 side.
  const auto part = drill(box({0, 0, 0}, {20, 20, 12}), {1, 10, -1}, {0, 0, 1}, 0.4, 14);
  const HoleRun r = run(model_of(part), ProcessKind::kCnc, default_limits(ProcessKind::kCnc));
  ASSERT_EQ(r.holes.size(), 1u);
  const auto small = of_rule(r, "small_hole");
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0]->message, "Ø0.8 mm hole is smaller than 1 mm: it needs a micro drill (slow, breaks easily)");
  EXPECT_EQ(small[0]->suggestion, "Enlarge it to ≥ 1 mm, or drill/ream it after manufacturing.");
  const auto deep = of_rule(r, "hole_depth_ratio");
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_EQ(deep[0]->severity, IssueSeverity::kError);  // 15 × d on cnc
  EXPECT_EQ(deep[0]->message, "Ø0.8 mm hole is 12 mm deep (15× its diameter; limit 4×)");
  const auto edge = of_rule(r, "hole_edge_distance");
  ASSERT_EQ(edge.size(), 1u);
  // The nearest ray leaves at x = 0 after 1 mm, and 1 / 0.8 = 1.25.
  EXPECT_NEAR(*edge[0]->value, 1.25, 1e-6);
  EXPECT_NEAR(edge[0]->point.x, 0, 1e-6);
  EXPECT_EQ(edge[0]->message,
            "Ø0.8 mm hole centre is 1 mm from the part edge (1.25× d; keep ≥ 1.5× d = 1.2 mm)");
  // The same 15× depth is only a warning outside cnc.
  const HoleRun general = run(model_of(part), ProcessKind::kGeneral, default_limits(ProcessKind::kGeneral));
  const auto general_deep = of_rule(general, "hole_depth_ratio");
  ASSERT_EQ(general_deep.size(), 1u);
  EXPECT_EQ(general_deep[0]->severity, IssueSeverity::kWarning);
}

// Two parallel through holes test spacing, and a third hole across them tests setup access. The
// third ends at x = 5, short of the first hole's wall at x = 7, so it stays blind. Being
// perpendicular, it also takes no part in spacing.
TEST(HoleRulesTest, SetupAndSpacing) {
  auto part = drill(box({0, 0, 0}, {40, 20, 20}), {10, 10, -1}, {0, 0, 1}, 3, 22);
  part = drill(part, {20, 10, -1}, {0, 0, 1}, 3, 22);
  part = drill(part, {-1, 10, 14}, {1, 0, 0}, 1.5, 6);  // blind, along x
  const CheckModel m = model_of(part);
  ASSERT_EQ(m.holes.size(), 3u);
  const HoleRun cnc = run(m, ProcessKind::kCnc, default_limits(ProcessKind::kCnc));
  const auto setup = of_rule(cnc, "hole_setup");
  ASSERT_EQ(setup.size(), 1u);
  // The axis as measured (the kernel's fit may leave signed zeros).
  const ModelHole* along_x = nullptr;
  // Looks the hole up by its axis, so the test does not depend on the order in which the model
  // lists holes.
  for (const ModelHole& h : m.holes)
    if (h.axis.x > 0.99) along_x = &h;
  ASSERT_NE(along_x, nullptr);
  EXPECT_EQ(setup[0]->message, "Ø3 mm hole (blind) axis " + format_point_mm(along_x->axis) +
                                   " is not along a setup direction: it needs an extra setup (or a 4/5-axis "
                                   "machine)");
  const auto spacing = of_rule(cnc, "hole_spacing");
  // One issue for the pair, not one from each hole.
  ASSERT_EQ(spacing.size(), 1u);
  EXPECT_EQ(spacing[0]->message,
            "Holes Ø6 and Ø6 mm are 10 mm apart centre to centre, leaving a 4 mm web (keep ≥ 6 mm, i.e. centres ≥ 2× "
            "d)");
  EXPECT_EQ(spacing[0]->suggestion,
            "Move the holes 2 mm further apart (2.5× d for loaded bolted joints) or use smaller holes.");
  EXPECT_EQ(spacing[0]->face_ids.size(), cnc.holes[0].face_ids.size() + cnc.holes[1].face_ids.size());
  // The web is measured on cylinders fitted to the walls' display meshes,
  // whose edge points are crossings found to the crossing search's own
  // precision, as the edge distance above.
  EXPECT_NEAR(*spacing[0]->value, 4.0, 1e-6);
  // Halfway between the centres at x = 10 and x = 20.
  EXPECT_NEAR(spacing[0]->point.x, 15.0, 1e-6);
  // The same part raises no setup note for another process, since that rule applies to cnc alone.
  EXPECT_TRUE(of_rule(run(m, ProcessKind::kInjection, default_limits(ProcessKind::kInjection)), "hole_setup").empty());
}

}  // namespace
}  // namespace vantorel::core::check

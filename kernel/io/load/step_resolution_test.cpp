/*
 * Loads small STEP texts into tables with load_data, resolves instances from them and checks
 * either the owned value or the error message. Select results are checked by variant index, so the
 * expectations depend on member order: CurveAny has LINE at 0, CONIC at 2 and surface curves at 4.
 * Many failure cases hinge on which number is reported, as a select replaces the failing number
 * with the one it was asked for. The last three tests generate long or branching files to reach
 * the depth bound, the value cap and the remembered failures.
 */
#include "kernel/io/load/step_resolution.hpp"

#include <gtest/gtest.h>

#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::io::load {
namespace {

namespace e = entities;
using testing::load_data;

// Gives "ok" for success, so one string comparison covers both outcomes and an unexpected success
// shows up as a mismatch.
template <class R>
std::string failure(const R& r) {
  return r ? "ok" : r.error().message();
}

// Supplies point #1, direction #2 and vector #3 for tests to build on. It must begin with "#1",
// because the long-chain test replaces its first two characters.
constexpr const char* kLineFile =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=DIRECTION('',(1.,0.,0.));#3=VECTOR('',#2,1.);";

TEST(StepResolution, ALineResolvesToOwnedCopiesAlsoThroughCurveAny) {
  const LoadedStepModel m = load_data(std::string(kLineFile) + "#4=LINE('',#1,#3);");
  auto line = lookup_entity<e::LineHolder>(m, 4);
  ASSERT_TRUE(line) << line.error().message();
  EXPECT_EQ(line->pnt->coordinates, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(line->dir->magnitude, 1.0);
  EXPECT_EQ(line->dir->orientation->direction_ratios, (std::vector<double>{1, 0, 0}));
  auto any = lookup_entity<e::CurveAnyHolder>(m, 4);
  ASSERT_TRUE(any);
  ASSERT_EQ(any->value.index(), 0u);
  EXPECT_EQ(*std::get<0>(any->value), *line);
  // Asking again gives an equal value; the tables keep their references.
  EXPECT_EQ(*lookup_entity<e::CurveAnyHolder>(m, 4), *any);
  EXPECT_EQ(*m.table<e::LineHolder>().at(4).pnt.as_ref(), InstanceRef::entity(1));
}

TEST(StepResolution, FailuresNameTheReferenceThatFailed) {
  struct Case {
    std::string file;
    std::string (*resolve)(const LoadedStepModel&);
    const char* expected;
  };
  // In the first case #2 exists but is a DIRECTION, and a point slot searches only the point
  // table. Lists are converted in order, so (#1,#8,#1,#9) stops at #8, and the grid with #6 in its
  // second row and #7 in its third stops at #6. In the CIRCLE case the placement slot is a select,
  // hence #2 instead of the missing #9.
  const Case cases[] = {
      {std::string(kLineFile) + "#4=LINE('',#2,#3);",
       [](const LoadedStepModel& m) { return failure(lookup_entity<e::LineHolder>(m, 4)); },
       "Lookup failed for #2"},
      // A select walk that found the record but failed to convert it
      // reports the number it was asked for.
      {std::string(kLineFile) + "#4=LINE('',#2,#3);",
       [](const LoadedStepModel& m) { return failure(lookup_entity<e::CurveAnyHolder>(m, 4)); },
       "Lookup failed for #4"},
      {kLineFile,
       [](const LoadedStepModel& m) { return failure(lookup_entity<e::CurveAnyHolder>(m, 1)); },
       "Lookup failed for #1"},
      {std::string(kLineFile) + "#4=LINE('',@1,#3);",
       [](const LoadedStepModel& m) { return failure(lookup_entity<e::CurveAnyHolder>(m, 4)); },
       "not implemented: ENTITY is only supported now"},
      {std::string(kLineFile) + "#4=LINE('',#NAME,#3);",
       [](const LoadedStepModel& m) { return failure(lookup_entity<e::LineHolder>(m, 4)); },
       "not implemented: ENTITY is only supported now"},
      {"#1=CARTESIAN_POINT('',());#2=POLYLINE('',(#1,#8,#1,#9));",
       [](const LoadedStepModel& m) { return failure(lookup_entity<e::PolylineHolder>(m, 2)); },
       "Lookup failed for #8"},
      {"#1=CARTESIAN_POINT('',());#2=BEZIER_SURFACE('',1,1,((#1,#7),(#1,#6)),.UNSPECIFIED.,"
       ".F.,.F.,.F.);",
       [](const LoadedStepModel& m) { return failure(lookup_entity<e::SurfaceAnyHolder>(m, 2)); },
       "Lookup failed for #2"},
      {"#1=CARTESIAN_POINT('',());#2=BEZIER_SURFACE('',1,1,((#1,#1),(#6,#1),(#7,#1)),"
       ".UNSPECIFIED.,.F.,.F.,.F.);",
       [](const LoadedStepModel& m) { return failure(lookup_entity<e::BezierSurfaceHolder>(m, 2)); },
       "Lookup failed for #6"},
      // The PCURVE_OR_SURFACE walk goes on to the surface tables after the
      // pcurve failed, so the pcurve's own number is reported.
      {std::string(kLineFile) + "#4=LINE('',#1,#3);#9=PCURVE('',#50,#51);"
                                "#10=SURFACE_CURVE('',#4,(#9),.CURVE_3D.);",
       [](const LoadedStepModel& m) { return failure(lookup_entity<e::SurfaceCurveHolder>(m, 10)); },
       "Lookup failed for #9"},
      {"#1=CARTESIAN_POINT('',());#2=AXIS2_PLACEMENT_3D('',#1,#9,$);#3=CIRCLE('',#2,1.);",
       [](const LoadedStepModel& m) { return failure(lookup_entity<e::CircleHolder>(m, 3)); },
       "Lookup failed for #2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.resolve(load_data(c.file)), c.expected) << c.file;
}

TEST(StepResolution, PlacementSelectsFollowTheTableOfTheRecord) {
  const LoadedStepModel m = load_data(
      "#1=CARTESIAN_POINT('',(0.,0.));#2=DIRECTION('',(1.,0.));"
      "#3=AXIS2_PLACEMENT_2D('',#1,#2);#4=AXIS2_PLACEMENT_3D('',#1,$,$);"
      "#5=AXIS2_PLACEMENT_3D('',#1,#77,$);");
  auto two = lookup_entity<e::Axis2PlacementHolder>(m, 3);
  auto three = lookup_entity<e::Axis2PlacementHolder>(m, 4);
  ASSERT_TRUE(two && three);
  EXPECT_EQ(two->value.index(), 0u);
  ASSERT_EQ(three->value.index(), 1u);
  EXPECT_FALSE(std::get<1>(three->value)->axis.has_value());
  EXPECT_FALSE(std::get<1>(three->value)->ref_direction.has_value());
  // Both report the requested number, for different reasons: #5 is found but its axis #77 is
  // missing, while #1 is a point and in neither placement table.
  EXPECT_EQ(failure(lookup_entity<e::Axis2PlacementHolder>(m, 5)), "Lookup failed for #5");
  EXPECT_EQ(failure(lookup_entity<e::Axis2PlacementHolder>(m, 1)), "Lookup failed for #1");
}

TEST(StepResolution, AnInstanceNumberInTwoTablesResolvesThroughTheEarlierTableFirst) {
  const LoadedStepModel fine = load_data(
      std::string(kLineFile) + "#5=AXIS2_PLACEMENT_3D('',#1,$,$);#4=LINE('',#1,#3);"
                               "#4=CIRCLE('',#5,2.);");
  EXPECT_EQ(lookup_entity<e::CurveAnyHolder>(fine, 4)->value.index(), 0u);  // LINE
  const LoadedStepModel broken = load_data(
      std::string(kLineFile) + "#5=AXIS2_PLACEMENT_3D('',#1,$,$);#4=LINE('',#99,#3);"
                               "#4=CIRCLE('',#5,2.);");
  // The LINE fails on #99 and the walk carries on; no bounded curve has number 4, so the circle is
  // found as a conic.
  EXPECT_EQ(lookup_entity<e::CurveAnyHolder>(broken, 4)->value.index(), 2u);  // CONIC
}

TEST(StepResolution, InlineHoldersConvertWithoutProbingTables) {
  const LoadedStepModel m = load_data(
      "#1=CARTESIAN_POINT('',(1.,2.,3.));"
      "#7=(BOUNDED_CURVE()B_SPLINE_CURVE(1,(#1,#1),.UNSPECIFIED.,.F.,.F.)CURVE()"
      "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE((1.,2.))REPRESENTATION_ITEM('')"
      "UNIFORM_CURVE());");
  auto rational = lookup_entity<e::CurveAnyHolder>(m, 7);
  ASSERT_TRUE(rational) << rational.error().message();
  // Each get goes one select deeper: from CurveAny to the bounded curve, then the B-spline curve,
  // then the rational one.
  const e::BoundedCurveAny& bounded = *std::get<1>(rational->value);
  const e::BsplineCurveAny& bspline = *std::get<1>(bounded.value);
  const e::RationalBsplineCurve& r = *std::get<1>(bspline.value);
  EXPECT_EQ(r.weights_data, (std::vector<double>{1, 2}));
  const e::UniformCurve& uniform = *std::get<3>(r.non_rational_curve->value);
  ASSERT_EQ(uniform.control_points_list.size(), 2u);
  // Both control points name #1, so the second is a copy of the remembered value and must still
  // carry the full coordinates.
  EXPECT_EQ(uniform.control_points_list[1]->coordinates, (std::vector<double>{1, 2, 3}));

  // A holder written in place is converted as it stands.
  e::LineHolder inline_line;
  inline_line.pnt = e::RefOr<e::CartesianPointHolder>::inline_value({"p", {4.0}});
  inline_line.dir = e::RefOr<e::VectorHolder>::ref(InstanceRef::entity(404));
  EXPECT_EQ(failure(convert_holder(m, inline_line)), "Lookup failed for #404");
  // Holders built by hand and left empty are refused, not followed.
  EXPECT_EQ(failure(convert_holder(m, e::CurveAnyHolder{})), "Lookup failed for #0");
  EXPECT_EQ(failure(resolve_placeholder(m, e::RefOr<e::LineHolder>{e::Box<e::LineHolder>()})),
            "Lookup failed for #0");
}

TEST(StepResolution, PcurvesResolveTheirSurfaceAndRepresentation) {
  const LoadedStepModel m = load_data(
      std::string(kLineFile) +
      "#4=LINE('',#1,#3);#5=AXIS2_PLACEMENT_3D('',#1,$,$);#6=PLANE('',#5);"
      "#7=(GEOMETRIC_REPRESENTATION_CONTEXT(2)PARAMETRIC_REPRESENTATION_CONTEXT()"
      "REPRESENTATION_CONTEXT('',''));"
      "#8=DEFINITIONAL_REPRESENTATION('',(#4),#7);#9=PCURVE('',#6,#8);"
      "#10=SEAM_CURVE('',#4,(#9,#6),.PCURVE_S1.);");
  auto seam = lookup_entity<e::CurveAnyHolder>(m, 10);
  ASSERT_TRUE(seam) << seam.error().message();
  const e::SurfaceCurve& curve = *std::get<4>(seam->value);
  EXPECT_EQ(curve.kind, e::SurfaceCurveEntityKind::Seam);
  // The list mixes both members of its select: #9 is a pcurve at index 0 and the plane #6 a
  // surface at index 1.
  ASSERT_EQ(curve.associated_geometry.size(), 2u);
  const e::Pcurve& pcurve = *std::get<0>(curve.associated_geometry[0]->value);
  EXPECT_EQ(pcurve.reference_to_curve->items.size(), 1u);
  EXPECT_FALSE(pcurve.reference_to_curve->context_of_items->flag);  // a complex instance
  EXPECT_EQ(curve.associated_geometry[1]->value.index(), 1u);       // SURFACE
}

TEST(StepResolution, ASelfReferenceIsACycle) {
  const LoadedStepModel m = load_data("#1=SURFACE_CURVE('',#1,(),.CURVE_3D.);");
  // The cycle error ends the select walk and keeps its own text; a failed lookup would have read
  // "Lookup failed for #1".
  EXPECT_EQ(failure(lookup_entity<e::CurveAnyHolder>(m, 1)), "STEP reference cycle through #1");
  // Through a pcurve, a surface of revolution and back.
  const LoadedStepModel loop = load_data(
      "#1=CARTESIAN_POINT('',());#2=AXIS1_PLACEMENT('',#1,$);"
      "#3=SURFACE_OF_REVOLUTION('',#4,#2);#4=PCURVE('',#3,#5);"
      "#5=DEFINITIONAL_REPRESENTATION('',(),#6);");
  // The path is #3, #4, then #3 again while it is still in progress. The pcurve's surface is
  // converted before its representation #5, whose context #6 is not in the text, so the cycle is
  // met first.
  EXPECT_EQ(failure(lookup_entity<e::SurfaceAnyHolder>(loop, 3)), "STEP reference cycle through #3");
}

TEST(StepResolution, AVeryLongChainIsRefusedAtTheDepthBound) {
  std::string body;
  constexpr int kLength = 100000;
  for (int i = 1; i < kLength; ++i) {
    body += "#" + std::to_string(i) + "=SURFACE_CURVE('',#" + std::to_string(i + 1) +
            ",(),.CURVE_3D.);\n";
  }
  // Only the leading "#1" is replaced, which makes the point #100001. DIRECTION #2 and VECTOR #3
  // share numbers with links of the chain but lie in other tables.
  body += std::string(kLineFile).replace(0, 2, "#" + std::to_string(kLength + 1)) ;
  const LoadedStepModel m = load_data(body);
  auto r = lookup_entity<e::CurveAnyHolder>(m, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ResolveError::Kind::TooDeep);
  // Records #1 to #256 are open when #257 is entered with depth_ at 256, and the refusal names the
  // record being entered.
  EXPECT_EQ(r.error().message(), "STEP references nest deeper than 256 levels at #257");
  // A short chain resolves.
  EXPECT_EQ(failure(lookup_entity<e::CurveAnyHolder>(m, kLength - 100)).substr(0, 6), "Lookup");
}

TEST(StepResolution, ADoublingGraphIsRefusedByTheValueCap) {
  // Level k's pcurve names level k+1's curve twice; 64 levels would expand
  // to 2^64 values.
  std::string body = std::string(kLineFile) +
                     "#4=AXIS2_PLACEMENT_3D('',#1,$,$);#5=PLANE('',#4);#6=DUMMY_CONTEXT();";
  // Each level nests two conversions, so 64 levels and the line with its vector and direction
  // reach 131, below the depth bound of 256; the value cap has to be what stops this file.
  constexpr int kLevels = 64;
  for (int k = 0; k < kLevels; ++k) {
    const std::string c = std::to_string(100 + 2 * k), d = std::to_string(101 + 2 * k);
    const std::string next = std::to_string(100 + 2 * (k + 1));
    body += "#" + c + "=PCURVE('',#5,#" + d + ");#" + d + "=DEFINITIONAL_REPRESENTATION('',(#" +
            next + ",#" + next + "),#6);";
  }
  body += "#" + std::to_string(100 + 2 * kLevels) + "=LINE('',#1,#3);";
  const LoadedStepModel m = load_data(body);
  auto r = lookup_entity<e::CurveAnyHolder>(m, 100);
  // The line counts 4 values, and each level adds 6 (pcurve, representation, context, and the
  // plane with its placement and point) to two copies of the level below, so j levels hold 10 *
  // 2^j - 6. Twenty levels fit with 10485754; a twenty-first would need 20971514, above the cap.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "STEP references expand to more than 16777216 values; refusing to resolve them");
  // Ten levels from the bottom, 2^10 copies of the line, resolve.
  auto shallow = lookup_entity<e::CurveAnyHolder>(m, 100 + 2 * (kLevels - 10));
  EXPECT_TRUE(shallow) << shallow.error().message();
}

TEST(StepResolution, FailuresMetAgainAreNotRetried) {
  // Every number of the chain is both a pcurve and a surface curve; both
  // fail through the next level, which is missing at the bottom. Retrying
  // each level's failure through the second table would cost 2^64 walks.
  std::string body = std::string(kLineFile) +
                     "#4=AXIS2_PLACEMENT_3D('',#1,$,$);#5=PLANE('',#4);#6=DUMMY_CONTEXT();";
  constexpr int kLevels = 64;
  for (int k = 0; k < kLevels; ++k) {
    const std::string x = std::to_string(100 + 2 * k), d = std::to_string(101 + 2 * k);
    const std::string next = std::to_string(100 + 2 * (k + 1));
    body += "#" + x + "=PCURVE('',#5,#" + d + ");#" + d + "=DEFINITIONAL_REPRESENTATION('',(#" +
            next + "),#6);#" + x + "=SURFACE_CURVE('',#" + next + ",(),.CURVE_3D.);";
  }
  // The deepest reference, #228, is in no table. Each failure is remembered under its own table
  // and number, so the 192 generated records are converted at most once each, and the outermost
  // select reports #100 in place of #228.
  const LoadedStepModel m = load_data(body);
  EXPECT_EQ(failure(lookup_entity<e::CurveAnyHolder>(m, 100)), "Lookup failed for #100");
}

}  // namespace
}  // namespace vantorel::kernel::io::load

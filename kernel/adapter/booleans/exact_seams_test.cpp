#include "kernel/adapter/booleans/exact_seams.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/booleans/exact_edges.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/geometry/identity_hash.hpp"
#include "kernel/geometry/intersection_search_counter.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/boolean_trace.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Curve;
using topology::Edge;
using topology::Shell;
using topology::Solid;

Solid box_solid(Point3 lo, Point3 hi) {
  return Solid::new_unchecked({Shell{solid::testing::box(lo, hi)}});
}

// 10³ block minus a vertical r = 2 cylinder through it: two circular seams.
Solid drilled_block() {
  const Solid tool = Solid::new_unchecked({Shell{solid::testing::cylinder(5, 5, 2, -1, 12)}});
  return boolean_difference(box_solid({0, 0, 0}, {10, 10, 10}).boundaries(), tool, 1e-3).value();
}

template <class Kind>
std::size_t count_kind(std::span<const Edge> edges) {
  std::size_t n = 0;
  for (const Edge& e : edges) n += std::holds_alternative<Kind>(e.curve().kind);
  return n;
}

std::set<const void*> handles(std::span<const Shell> shells) {
  std::set<const void*> out;
  for (const Edge& e : UniqueEdges(shells).collect()) {
    out.insert(e.curve_handle().address());
    out.insert(e.front().point_handle().address());
  }
  return out;
}

const Solid& solid_of(const ShapeHandle& h) { return *solid_from_shape(h).value(); }

TEST(ExactSeams, CircularSeamsBecomeArcsFromTheirFrontVertexAndTheInputKeepsItsCurves) {
  const Solid drilled = drilled_block();
  const std::vector<Edge> before = UniqueEdges(drilled.boundaries()).collect();
  const std::size_t crossing = count_kind<geometry::IntersectionCurve>(before);
  ASSERT_GT(crossing, 0u);
  const double volume = solids_mesh_volume(drilled.boundaries(), 1e-3);

  const ShapeHandle h = exact_seams(drilled);
  const Solid& exact = solid_of(h);
  const std::vector<Edge> after = UniqueEdges(exact.boundaries()).collect();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(count_kind<geometry::IntersectionCurve>(after), 0u);
  EXPECT_EQ(count_kind<geometry::NurbsCurve<core::Vector4>>(after),
            count_kind<geometry::NurbsCurve<core::Vector4>>(before) + crossing);
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (!std::holds_alternative<geometry::IntersectionCurve>(before[i].curve().kind)) continue;
    const Curve c = after[i].curve();
    const auto [t0, t1] = c.parameter_range();
    EXPECT_EQ(c.evaluate(t0), after[i].front().point()) << i;
    EXPECT_LT(core::magnitude(c.evaluate(t1) - after[i].back().point()), 1e-9) << i;
    EXPECT_NEAR(core::magnitude(c.evaluate(0.5 * (t0 + t1)) - Point3(5, 5, c.evaluate(t0).z)), 2.0,
                1e-9)
        << i;
  }
  // The body given in keeps its intersection curves and shares nothing.
  EXPECT_EQ(count_kind<geometry::IntersectionCurve>(UniqueEdges(drilled.boundaries()).collect()),
            crossing);
  const auto in = handles(drilled.boundaries()), out = handles(exact.boundaries());
  for (const void* p : out) EXPECT_FALSE(in.contains(p));
  EXPECT_NEAR(solids_mesh_volume(exact.boundaries(), 1e-3), volume, 1e-2);
  EXPECT_NEAR(volume, 1000.0 - 40.0 * std::numbers::pi, 0.1);
}

TEST(ExactSeams, ASolidWithoutSeamsComesBackAsACopyOfTheSameShape) {
  Solid two = Solid::new_unchecked({Shell{solid::testing::box({0, 0, 0}, {1, 1, 1})},
                                    Shell{solid::testing::box({3, 0, 0}, {4, 1, 1})}});
  const auto in = handles(two.boundaries());
  const ShapeHandle h = exact_seams(two);
  const Solid& copy = solid_of(h);
  ASSERT_EQ(copy.boundaries().size(), 2u);
  EXPECT_EQ(copy.boundaries()[1].faces.size(), 6u);
  EXPECT_EQ(UniqueEdges(copy.boundaries()).collect().size(), 24u);
  EXPECT_NEAR(solids_mesh_volume(copy.boundaries(), 1e-3), 2.0, 1e-12);
  for (const void* p : handles(copy.boundaries())) EXPECT_FALSE(in.contains(p));
  EXPECT_EQ(copy.id_allocator(), 1u);
}

// The box finish_seams leaves behind for the copy is the one sampling the
// copy afresh gives, bit for bit: in the cylinder cut out of a block the
// seams are the circles that span the body, so their exact arcs move the
// box where the box is decided. Two solids, the second of two shells (one
// of them without seams), so that edges are lined up shell by shell.
TEST(ExactSeams, TheBoxLeftForTheCopyIsTheCopysOwn) {
  const Solid tool = Solid::new_unchecked({Shell{solid::testing::cylinder(5, 5, 2, -1, 12)}});
  const Solid core = boolean_intersection(box_solid({0, 0, 0}, {10, 10, 10}).boundaries(),
                                          tool.boundaries(), 1e-3)
                         .value();
  std::vector<Shell> shells = core.boundaries();
  shells.push_back(Shell{solid::testing::box({20, 0, 0}, {21, 1, 1})});
  for (const Solid& solid : {core, Solid::new_unchecked(std::move(shells))}) {
    const Solid finished = finish_seams(solid);
    ASSERT_GT(count_kind<geometry::NurbsCurve<core::Vector4>>(UniqueEdges(finished.boundaries()).collect()),
              count_kind<geometry::NurbsCurve<core::Vector4>>(UniqueEdges(solid.boundaries()).collect()));
    const std::uint64_t measured = remembered_boxes_measured();
    const ShellBoxRound round;
    for (const Shell& shell : finished.boundaries()) {
      const std::optional<BoundingBox> left = remembered_shells_box(std::span(&shell, 1));
      ASSERT_TRUE(left.has_value());
      EXPECT_EQ(*left, shells_bounding_box(std::span(&shell, 1)).value());
    }
    EXPECT_EQ(remembered_boxes_measured(), measured);
  }
}

// A plate drilled twice: the second cut samples only its tool, and the box
// it found for the plate (the first cut's result) is that body's own.
TEST(ExactSeams, TheNextBooleanOnAResultFindsItsBox) {
  const auto hole = [](double x) { return cylinder_operation({x, 5, -1}, {0, 0, 1}, 1.0, 4.0).value(); };
  const ShapeHandle plate = box_operation({0, 0, 0}, {20, 10, 2}).value();
  const std::uint64_t start = remembered_boxes_measured();
  const ShapeHandle once = boolean_operation(plate, hole(5), api::BooleanKind::Cut).value();
  // The plate, the tool and the result handed out.
  EXPECT_EQ(remembered_boxes_measured(), start + 3);
  const ShapeHandle twice = boolean_operation(once, hole(15), api::BooleanKind::Cut).value();
  EXPECT_EQ(remembered_boxes_measured(), start + 5);
  const ShellBoxRound round;
  EXPECT_EQ(remembered_shells_box(solid_of(once).boundaries()), shells_bounding_box(solid_of(once).boundaries()));
  EXPECT_EQ(remembered_shells_box(solid_of(twice).boundaries()),
            shells_bounding_box(solid_of(twice).boundaries()));
  EXPECT_EQ(remembered_boxes_measured(), start + 5);
}

// The seams finish_seams sets are the curves examining the body's edges
// afresh gives, bit for bit, and every other edge keeps its curve: the
// examination is handed the copies' own edges in their own direction, each
// with the box's samples of it only where the box walked it that way too.
// Block minus and block meet cylinder, and the meet beside a box in a
// second shell; between them seams met first in both directions.
TEST(ExactSeams, FinishedSeamsAreTheCurvesAFreshExaminationGives) {
  const Solid tool = Solid::new_unchecked({Shell{solid::testing::cylinder(5, 5, 2, -1, 12)}});
  const Solid core = boolean_intersection(box_solid({0, 0, 0}, {10, 10, 10}).boundaries(),
                                          tool.boundaries(), 1e-3)
                         .value();
  std::vector<Shell> shells{Shell{solid::testing::box({20, 0, 0}, {21, 1, 1})}};
  shells.insert(shells.end(), core.boundaries().begin(), core.boundaries().end());
  std::set<bool> first_directions;
  for (const Solid& solid : {drilled_block(), core, Solid::new_unchecked(std::move(shells))}) {
    for (const Shell& shell : solid.boundaries())
      for (const Edge& e : shell_unique_edges(shell.faces))
        if (std::holds_alternative<geometry::IntersectionCurve>(e.curve().kind))
          first_directions.insert(e.orientation());
    const std::vector<Edge> before = UniqueEdges(solid.boundaries()).collect();
    const auto fresh = exact_edge_curves(before, seam_tolerance(solid.boundaries()), std::nullopt);
    const Solid finished = finish_seams(solid);
    const std::vector<Edge> after = UniqueEdges(finished.boundaries()).collect();
    ASSERT_EQ(after.size(), before.size());
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_TRUE(geometry::same_identity(after[i].curve(), fresh[i] ? *fresh[i] : before[i].curve())) << i;
      replaced += fresh[i].has_value();
    }
    EXPECT_GT(replaced, 0u);
  }
  EXPECT_EQ(first_directions, (std::set<bool>{false, true}));
}

TEST(ExactSeams, ToleranceFollowsTheBoxDiagonalAboveOne) {
  EXPECT_EQ(seam_tolerance({}), 1e-6);
  EXPECT_EQ(seam_tolerance(box_solid({0, 0, 0}, {0.5, 0.5, 0.5}).boundaries()), 1e-6);
  EXPECT_NEAR(seam_tolerance(box_solid({0, 0, 0}, {180, 240, 400}).boundaries()), 5e-4, 1e-18);
}

TEST(ExactEdgeCurves, LeavesOtherCurveKindsAloneAndAnswersNothingForNoEdges) {
  const Solid cyl = Solid::new_unchecked({Shell{solid::testing::cylinder(0, 0, 1, 0, 1)}});
  const std::vector<Edge> edges = UniqueEdges(cyl.boundaries()).collect();
  ASSERT_FALSE(edges.empty());
  for (const auto& c : exact_edge_curves(edges, 1e-6, std::nullopt)) EXPECT_FALSE(c);
  EXPECT_TRUE(exact_edge_curves({}, 1e-6, std::nullopt).empty());
}

TEST(ExactEdgeCurves, StraightCrossingsBecomeLinesBetweenTheVertexPoints) {
  // Box corner cut by a tilted box: plane-plane crossings.
  const Solid a = box_solid({0, 0, 0}, {2, 2, 2});
  std::vector<topology::Face> moved;
  solid::TransformMaps maps;
  solid::transform_shell_faces(solid::testing::box({0, 0, 0}, {2, 2, 2}),
                               core::Matrix4::from_translation({1, 1, 1}) *
                                   core::Matrix4::from_axis_angle(core::Vector3(0, 0, 1), 0.3),
                               maps, moved);
  const Solid b = Solid::new_unchecked({Shell{moved}});
  const Solid r = boolean_union(a.boundaries(), b.boundaries(), 1e-4).value();
  const std::vector<Edge> edges = UniqueEdges(r.boundaries()).collect();
  const auto exact = exact_edge_curves(edges, seam_tolerance(r.boundaries()), std::nullopt);
  std::size_t lines = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (!std::holds_alternative<geometry::IntersectionCurve>(edges[i].curve().kind)) {
      EXPECT_FALSE(exact[i]);
      continue;
    }
    ASSERT_TRUE(exact[i]) << i;
    const auto* line = std::get_if<geometry::Line<Point3>>(&exact[i]->kind);
    ASSERT_TRUE(line) << i;
    EXPECT_EQ(line->p0, edges[i].front().point());
    EXPECT_EQ(line->p1, edges[i].back().point());
    ++lines;
  }
  EXPECT_GT(lines, 0u);
}

// The curve's points at `parameters`, with the first moved by `shift`.
std::vector<Point3> curve_points(const Edge& edge, const std::vector<double>& parameters, double shift) {
  std::vector<Point3> points;
  const Curve curve = edge.curve();
  for (const double t : parameters) points.push_back(curve.evaluate(t));
  points.front().x += shift;
  return points;
}

TEST(ExactEdgeCurves, KnownPointsStandInForTheirEvaluations) {
  const Solid drilled = drilled_block();
  const std::vector<Edge> edges = UniqueEdges(drilled.boundaries()).collect();
  const double tol = seam_tolerance(drilled.boundaries());
  const auto plain = exact_edge_curves(edges, tol, std::nullopt);
  std::vector<std::vector<double>> parameters;
  for (const Edge& e : edges) parameters.push_back(sample_parameters(e.curve().parameter_range(), 16));
  for (const double shift : {0.0, 1e-3}) {
    std::vector<std::vector<Point3>> points;
    std::vector<KnownCurvePoints> known;
    for (std::size_t i = 0; i < edges.size(); ++i) points.push_back(curve_points(edges[i], parameters[i], shift));
    for (std::size_t i = 0; i < edges.size(); ++i) known.push_back({parameters[i], points[i]});
    const auto with_known = exact_edge_curves(edges, tol, std::nullopt, known);
    std::size_t arcs = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (!plain[i]) {
        EXPECT_FALSE(with_known[i]) << i;
        continue;
      }
      ++arcs;
      // The same points give the same arcs bit for bit; a wrong first point
      // (the front end, always shared) is taken and fails the end test.
      if (shift > 0.0) {
        EXPECT_FALSE(with_known[i]) << i;
        continue;
      }
      ASSERT_TRUE(with_known[i]) << i;
      const auto [t0, t1] = plain[i]->parameter_range();
      for (const double f : {0.0, 0.3, 0.7, 1.0})
        EXPECT_EQ(with_known[i]->evaluate(t0 + f * (t1 - t0)), plain[i]->evaluate(t0 + f * (t1 - t0))) << i;
    }
    EXPECT_GT(arcs, 0u);
  }
}

// The centre of the circle through a, b and c.
Point3 circumcentre(const Point3& a, const Point3& b, const Point3& c) {
  const core::Vector3 u = b - a, v = c - a, m = core::cross(u, v);
  return a + (core::dot(u, u) * core::cross(v, m) + core::dot(v, v) * core::cross(m, u)) / (2.0 * core::dot(m, m));
}

// The samples that only test a seam are the closed forms' crossings, which
// stand within the search's tolerance of the curve's own points (known
// points stand in for them); the arc is built through the curve's own
// points, as its vertices were found. So the curve's own middle point lies
// on the arc's circle to rounding, and a known middle point moved well
// within the tolerance leaves the arcs as they are, bit for bit. The block
// and the cylinder are the modelling primitives, whose rational sides the
// closed forms take.
TEST(ExactEdgeCurves, ArcsAreBuiltThroughTheCurvesOwnPoints) {
  const ShapeHandle block = box_operation({0, 0, 0}, {10, 10, 10}).value();
  const ShapeHandle tool = cylinder_operation({5, 5, -1}, {0, 0, 1}, 2.0, 12.0).value();
  const Solid drilled = boolean_difference(solid_of(block).boundaries(), solid_of(tool), 1e-3).value();
  const std::vector<Edge> edges = UniqueEdges(drilled.boundaries()).collect();
  const double tol = seam_tolerance(drilled.boundaries());
  const std::uint64_t closed = geometry::intersection_search_totals().closed_forms;
  const auto plain = exact_edge_curves(edges, tol, std::nullopt);
  EXPECT_GT(geometry::intersection_search_totals().closed_forms, closed);  // they answer the test samples
  std::vector<std::vector<double>> parameters;
  std::vector<std::vector<Point3>> points;
  std::vector<KnownCurvePoints> known;
  for (const Edge& e : edges) {
    parameters.push_back(sample_parameters(e.curve().parameter_range(), 16));
    points.push_back(curve_points(e, parameters.back(), 0.0));
    points.back()[8].x += 1e-7;  // the examination's middle sample
  }
  for (std::size_t i = 0; i < edges.size(); ++i) known.push_back({parameters[i], points[i]});
  const auto with_known = exact_edge_curves(edges, tol, std::nullopt, known);
  std::size_t arcs = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (!plain[i]) continue;
    ++arcs;
    const Curve curve = edges[i].curve();
    const auto [ta, tb] = curve.parameter_range();
    const Point3 own = curve.evaluate(12.0 * (tb - ta) / 24.0 + ta);
    const auto [a0, a1] = plain[i]->parameter_range();
    const Point3 p = plain[i]->evaluate(a0), q = plain[i]->evaluate(0.5 * (a0 + a1)), r = plain[i]->evaluate(a1);
    const Point3 centre = circumcentre(p, q, r);
    const core::Vector3 normal = core::normalize(core::cross(q - p, r - p));
    EXPECT_LT(std::abs(core::distance(own, centre) - core::distance(p, centre)), 1e-12) << i;
    EXPECT_LT(std::abs(core::dot(own - centre, normal)), 1e-12) << i;
    ASSERT_TRUE(with_known[i]) << i;
    for (const double f : {0.0, 0.3, 0.7, 1.0})
      EXPECT_EQ(with_known[i]->evaluate(a0 + f * (a1 - a0)), plain[i]->evaluate(a0 + f * (a1 - a0))) << i;
  }
  EXPECT_GT(arcs, 0u);
}

// An intersection edge's seam samples are its examined points along the
// stored curve whichever way the edge runs, at the box's parameters (the
// box sees the curve) and at every parameter the examination tests at:
// handed them, it searches for no test sample again and builds the same
// arcs. Other edges are sampled as the box samples them.
TEST(ExactEdgeCurves, SeamSamplesServeTheBoxAndEveryTestSampleOfTheExamination) {
  const ShapeHandle block = box_operation({0, 0, 0}, {10, 10, 10}).value();
  const ShapeHandle tool = cylinder_operation({5, 5, -1}, {0, 0, 1}, 2.0, 12.0).value();
  const Solid drilled = boolean_difference(solid_of(block).boundaries(), solid_of(tool), 1e-3).value();
  const std::vector<Edge> edges = UniqueEdges(drilled.boundaries()).collect();
  const double tol = seam_tolerance(drilled.boundaries());
  std::vector<std::vector<double>> parameters;
  std::vector<std::vector<Point3>> points;
  std::vector<KnownCurvePoints> known;
  for (const Edge& e : edges) {
    points.push_back(sample_seam_points(e, kBoxEdgeSamples));
    const Curve curve = e.curve();
    if (!std::holds_alternative<geometry::IntersectionCurve>(curve.kind)) {
      EXPECT_EQ(points.back(), sample_edge_points(e, kBoxEdgeSamples));
      EXPECT_EQ(sample_seam_points(e.inverse(), kBoxEdgeSamples), sample_edge_points(e.inverse(), kBoxEdgeSamples));
      parameters.emplace_back();
      continue;
    }
    EXPECT_EQ(sample_seam_points(e.inverse(), kBoxEdgeSamples), points.back());
    parameters.push_back(seam_sample_parameters(curve.parameter_range(), kBoxEdgeSamples));
    ASSERT_EQ(parameters.back().size(), points.back().size());
    const std::vector<double> box = sample_parameters(curve.parameter_range(), kBoxEdgeSamples);
    const std::vector<Point3> own = sample_edge_points(e, kBoxEdgeSamples);
    for (std::size_t j = 0; j < box.size(); ++j) {
      const auto at = std::find(parameters.back().begin(), parameters.back().end(), box[j]);
      ASSERT_NE(at, parameters.back().end()) << j;
      EXPECT_LT(core::distance(points.back()[at - parameters.back().begin()], own[j]), 1e-5) << j;
    }
  }
  for (std::size_t i = 0; i < edges.size(); ++i) known.push_back({parameters[i], points[i]});
  const auto plain = exact_edge_curves(edges, tol, std::nullopt);
  const std::uint64_t closed = geometry::intersection_search_totals().closed_forms;
  const auto with_known = exact_edge_curves(edges, tol, std::nullopt, known);
  EXPECT_EQ(geometry::intersection_search_totals().closed_forms, closed);
  std::size_t arcs = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    ASSERT_EQ(with_known[i].has_value(), plain[i].has_value()) << i;
    if (!plain[i]) continue;
    ++arcs;
    const auto [t0, t1] = plain[i]->parameter_range();
    for (const double f : {0.0, 0.3, 0.7, 1.0})
      EXPECT_LT(core::distance(with_known[i]->evaluate(t0 + f * (t1 - t0)), plain[i]->evaluate(t0 + f * (t1 - t0))),
                1e-12)
          << i;
  }
  EXPECT_GT(arcs, 0u);
}

// The seam samples of edges other than intersection curves are remembered
// by curve, direction and count: met again (a later cut's copies carry the
// same curves) they are sample_edge_points' own, bit for bit; a curve moved
// by one unit in the last place, the other direction or another count is
// sampled anew, and an intersection curve is sampled every time.
TEST(ExactEdgeCurves, RememberedSeamSamplesAreTheEdgesOwnAndMissWhateverDiffers) {
  const std::vector<Edge> cube = UniqueEdges(box_solid({0, 0, 0}, {1, 1, 1}).boundaries()).collect();
  ASSERT_EQ(cube.size(), 12u);
  const std::vector<Edge> copies = UniqueEdges(finish_seams(box_solid({0, 0, 0}, {1, 1, 1})).boundaries()).collect();
  // One corner coordinate one unit in the last place farther: the four
  // edges of the face x = 0 are the same curves, the other eight are not.
  const std::vector<Edge> moved =
      UniqueEdges(box_solid({0, 0, 0}, {std::nextafter(1.0, 2.0), 1, 1}).boundaries()).collect();
  std::vector<Edge> crossings;
  for (const Edge& e : UniqueEdges(drilled_block().boundaries()).collect())
    if (std::holds_alternative<geometry::IntersectionCurve>(e.curve().kind)) crossings.push_back(e);
  ASSERT_FALSE(crossings.empty());
  const auto ask = [](const std::vector<Edge>& edges, bool inverse, std::size_t count) {
    for (const Edge& e : edges) {
      const Edge use = inverse ? e.inverse() : e;
      EXPECT_EQ(remembered_seam_points(use, count), sample_seam_points(use, count));
    }
  };
  const auto counts = [] {
    return std::pair{seam_sample_memo_counts().measured, seam_sample_memo_counts().remembered};
  };
  using Counts = std::pair<std::uint64_t, std::uint64_t>;
  clear_seam_sample_memo();
  ask(cube, false, kBoxEdgeSamples);
  EXPECT_EQ(counts(), Counts(12, 0));
  ask(copies, false, kBoxEdgeSamples);
  EXPECT_EQ(counts(), Counts(12, 12));
  ask(cube, true, kBoxEdgeSamples);
  ask(cube, false, kBoxEdgeSamples - 1);
  EXPECT_EQ(counts(), Counts(36, 12));
  ask(moved, false, kBoxEdgeSamples);
  EXPECT_EQ(counts(), Counts(44, 16));
  ask(crossings, false, kBoxEdgeSamples);
  ask(crossings, false, kBoxEdgeSamples);
  EXPECT_EQ(counts(), Counts(44, 16));
  clear_seam_sample_memo();
}

TEST(ExactEdgeCurves, ARaisedTokenUnwinds) {
  const Solid drilled = drilled_block();
  const std::vector<Edge> edges = UniqueEdges(drilled.boundaries()).collect();
  const std::optional<CancelToken> token = CancelToken::make();
  token->cancel();
  EXPECT_THROW((void)exact_edge_curves(edges, 1e-6, token), Cancelled);
}

int traced_seams() {
  setenv("VANTOREL_LADDER_TRACE", "", 1);
  Solid cube = box_solid({0, 0, 0}, {1, 1, 1});
  ::testing::internal::CaptureStderr();
  (void)exact_seams(cube);
  const std::string text = ::testing::internal::GetCapturedStderr();
  const std::string head = "ADAPTER exact_seams ";
  const bool good = text.rfind(head, 0) == 0 && text.size() == head.size() + 7 &&
                    text.substr(text.size() - 2) == "s\n";
  if (!good) std::fprintf(stderr, "%s", text.c_str());
  return good ? 0 : 1;
}

// The switch is read once per process: the traced run happens in a child
// that sets it before anything asks.
TEST(ExactSeamsTrace, OneTimingLineWhenTraced) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(traced_seams()), ::testing::ExitedWithCode(0), "");
}

TEST(ExactSeamsTrace, NothingWhenNotTraced) {
  if (topology::ladder_trace_enabled()) GTEST_SKIP() << "the trace is switched on for this run";
  ::testing::internal::CaptureStderr();
  (void)exact_seams(box_solid({0, 0, 0}, {1, 1, 1}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vantorel::kernel::adapter

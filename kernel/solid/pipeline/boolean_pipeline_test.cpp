/*
 * Runs the boolean pipeline on boxes, spheres, cylinders and spline-topped blocks, and compares
 * the answers with volumes known from closed formulas or from inclusion–exclusion. A typical test
 * builds two face lists, turns the second over when it wants a difference, runs the pipeline,
 * closes the returned faces into a solid and measures their tessellation. Planar results are held
 * to rounding error, while curved ones get an allowance that grows with tolerance and surface
 * area. Other tests cover the failure reason, cancellation, thread independence, trace lines and
 * work counters. The counters belong to the calling thread, so tests that read them exchange them
 * before and after a run.
 */
#include "kernel/solid/pipeline/boolean_pipeline.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <set>
#include <string>

#include "kernel/cancel/cancel.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"
#include "kernel/solid/pipeline/result_solid.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Point3;
using topology::Face;

// Used both as the pipeline's tolerance and for the tessellation that measures its answers, so the
// volume allowances below are written as multiples of it.
constexpr double kTol = 1e-4;

using testing::box;
using testing::turned_over;

// The volume the faces' tessellation encloses.
double volume(const std::vector<Face>& faces) {
  // An intersection of disjoint or merely touching operands has no faces, and it counts as zero
  // volume without going through the mesher.
  if (faces.empty()) return 0.0;
  return mesh::volume(mesh::merge_face_meshes(tessellate_operand(kTol, faces)));
}

double box_volume(Point3 lo, Point3 hi) { return (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z); }

// Every vertex point and every handle of the operand, to see it unchanged.
std::vector<std::pair<const void*, Point3>> snapshot(const std::vector<Face>& faces) {
  // One entry per edge use, in traversal order, so an edge shared by two faces appears twice.
  // Comparing two snapshots therefore also notices reordered faces or a curve replaced by an equal
  // copy, because the curve's address is part of the entry.
  std::vector<std::pair<const void*, Point3>> out;
  topology::for_each_edge_use(faces, [&](std::size_t, const topology::Edge& e) {
    out.emplace_back(e.curve_handle().address(), e.front().point());
  });
  return out;
}

// One row of the box table. The rows are brace-initialised by position, so the field order must
// match them. The intersection volume is worked out by hand, and or_shells is the number of
// boundaries expected of the united solid.
struct BoxCase {
  const char* name;
  Point3 a_lo, a_hi, b_lo, b_hi;
  double and_volume;
  std::size_t or_shells;
};

class BoxBooleans : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxBooleans, AnswersCloseUpOutwardWithExactVolumes) {
  const BoxCase& c = GetParam();
  const std::vector<Face> a = box(c.a_lo, c.a_hi), b = box(c.b_lo, c.b_hi);
  // Taken before the run, since the check is that the operands keep the very same curve objects
  // and points afterwards.
  const auto before_a = snapshot(a), before_b = snapshot(b);
  const std::optional<PipelineResult> r = run_boolean_pipeline(a, b, kTol);
  ASSERT_TRUE(r) << c.name;
  EXPECT_EQ(snapshot(a), before_a);
  EXPECT_EQ(snapshot(b), before_b);
  const double va = box_volume(c.a_lo, c.a_hi), vb = box_volume(c.b_lo, c.b_hi);
  for (const auto* faces : {&r->and_faces, &r->or_faces}) {
    // The loop variable is a pointer, so comparing addresses tells which answer is being closed
    // up. An empty face list must give a solid here too, because the disjoint and stacked rows
    // have no intersection.
    auto solid = solid_from_result_faces(faces == &r->and_faces ? "and" : "or", *faces);
    ASSERT_TRUE(solid) << c.name << ": " << topology::to_string(solid.error());
    if (faces == &r->or_faces) {
      EXPECT_EQ(solid->boundaries().size(), c.or_shells) << c.name;
    }
  }
  const double v_and = volume(r->and_faces), v_or = volume(r->or_faces);
  EXPECT_NEAR(v_and, c.and_volume, 1e-9 * (va + vb)) << c.name;
  // Inclusion–exclusion ties the union to the intersection. In the general position row the boxes
  // hold 8 and 2 · 2.25 · 2.25 = 10.125, the overlap is 1.125, and so the union must hold 17. Flat
  // faces tessellate without chord error, which is why the allowance is only a billionth of the
  // total.
  EXPECT_NEAR(v_and + v_or, va + vb, 1e-9 * (va + vb)) << c.name;
}

// The rows go from a plain overlap to contact cases. The same-plane boxes share the plane z = 0,
// the stacked ones touch only in part of z = 1 and so unite into one shell without overlap, and
// the identical ones coincide on all six faces. The nested box vanishes into the outer one,
// leaving a single shell.
INSTANTIATE_TEST_SUITE_P(
    Table, BoxBooleans,
    ::testing::Values(
        BoxCase{"general position", {0, 0, 0}, {2, 2, 2}, {1, 1.25, 0.5}, {3, 3.5, 2.75}, 1 * 0.75 * 1.5, 1},
        BoxCase{"disjoint", {0, 0, 0}, {1, 1, 1}, {3, 0, 0}, {4, 1, 1}, 0.0, 2},
        BoxCase{"same-plane overlap", {0, 0, 0}, {2, 2, 1}, {1, 1, 0}, {3, 3, 2}, 1.0, 1},
        BoxCase{"stacked offset", {0, 0, 0}, {1, 1, 1}, {0.5, 0.25, 1}, {1.5, 1.25, 2}, 0.0, 1},
        BoxCase{"identical", {0, 0, 0}, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}, 6.0, 1},
        BoxCase{"box in box", {0, 0, 0}, {4, 4, 4}, {1, 1, 1}, {2, 2, 2}, 1.0, 1}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in parameter names, so "same-plane
      // overlap" becomes "same_plane_overlap". Names must also stay distinct after this
      // replacement.
      std::string s = info.param.name;
      for (char& ch : s)
        if (ch == ' ' || ch == '-') ch = '_';
      return s;
    });

using testing::sphere;

// Centred on the z axis. The last argument is a height and not a top, so a bottom of 0.5 with a
// height of 1.5 ends at z = 2.
std::vector<Face> cylinder(double radius, double bottom, double height) {
  return testing::cylinder(0, 0, radius, bottom, height);
}

// Used to turn a distance error into a volume error: a surface displaced by at most e changes the
// enclosed volume by roughly its area times e.
double area_of(const std::vector<Face>& faces) {
  double area = 0.0;
  for (const auto& m : tessellate_operand(kTol, faces)) {
    const topology::FaceMesh mesh = m.surface_handle().get();
    // A face without a mesh adds nothing, which makes the derived allowance tighter rather than
    // looser.
    if (!mesh) continue;
    for (const auto& t : mesh->tri_faces)
      area += 0.5 * core::magnitude(core::cross(mesh->positions[t[1].pos] - mesh->positions[t[0].pos],
                                                mesh->positions[t[2].pos] - mesh->positions[t[0].pos]));
  }
  return area;
}

TEST(BooleanPipeline, SphereAgainstBoxes) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* name;
    Point3 lo, hi;
    double and_volume;
    double tilt;
    // The union keeps the sphere's remainder only where the cut loops wind
    // around the sphere's axis: a remainder bounded by loops that do not
    // (holes without an outer loop in parameter space) is dropped by the
    // face division, and that answer is refused as not closed.
    bool union_closes;
  };
  // Height of the cap cut from the unit ball by a box face at 1 − h = 0.5. Its volume π h² (3 − h)
  // / 3 is about 0.654. The octant rows need no such formula: an eighth of 4π/3 is π/6, whatever
  // the tilt.
  const double h = 0.5;
  const Case cases[] = {
      // Poles away from the box's edges.
      {"tilted octant", {0, 0, 0}, {2, 2, 2}, pi / 6, 0.3, false},
      // A pole on the box's edges x = y = 0 and its opposite.
      {"octant", {0, 0, 0}, {2, 2, 2}, pi / 6, 0.0, false},
      {"cap", {-2, -2, 1 - h}, {2, 2, 2}, pi * h * h * (3 - h) / 3, 0.0, true},
      // The same cap cut off across the seam instead of about the axis.
      {"cap beside the axis", {1 - h, -2, -2}, {2, 2, 2}, pi * h * h * (3 - h) / 3, 0.0, false},
  };
  for (const Case& c : cases) {
    const auto ball = sphere({0, 0, 0}, 1, c.tilt);
    const auto block = box(c.lo, c.hi);
    const auto r = run_boolean_pipeline(ball, block, kTol);
    if (!r) {
      // A missing result is recorded without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << c.name << ": no result";
      continue;
    }
    auto solid = solid_from_result_faces("and", r->and_faces);
    ASSERT_TRUE(solid) << c.name << ": " << topology::to_string(solid.error());
    // Eleven tolerances over the whole surface. For the octant the area is about 3.93, three
    // quarter discs plus an eighth of the sphere, which allows an error near 0.0043.
    const double slack = area_of(r->and_faces) * (kTol + 10 * kTol);
    EXPECT_NEAR(volume(r->and_faces), c.and_volume, slack) << c.name;
    if (!c.union_closes) continue;
    auto united = solid_from_result_faces("or", r->or_faces);
    ASSERT_TRUE(united) << c.name << ": " << topology::to_string(united.error());
    // Both volumes in the sum carry their own surface error, so the union's area adds its share to
    // the allowance.
    EXPECT_NEAR(volume(r->and_faces) + volume(r->or_faces), 4 * pi / 3 + box_volume(c.lo, c.hi),
                slack + area_of(r->or_faces) * 11 * kTol)
        << c.name;
  }
}

TEST(BooleanPipeline, BoxMinusThroughAndBlindCylinders) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* name;
    double bottom, height, removed;
  };
  // The through tool spans z = −1 to 2 and removes the block's full thickness of 1. The blind one
  // spans 0.5 to 2, so only its lowest half unit lies inside the block, although the tool is 1.5
  // long.
  const Case cases[] = {
      {"through", -1.0, 3.0, pi * 0.25 * 1.0},
      {"blind", 0.5, 1.5, pi * 0.25 * 0.5},
  };
  const auto block = box({-2, -2, 0}, {2, 2, 1});
  for (const Case& c : cases) {
    const auto tool = cylinder(0.5, c.bottom, c.height);
    // Checks the tool itself before it is turned over, so that a badly built cylinder is not
    // mistaken for a wrong difference.
    ASSERT_NEAR(volume(tool), pi * 0.25 * c.height, 1e-3) << c.name;
    const auto r = run_boolean_pipeline(block, turned_over(tool), kTol);
    ASSERT_TRUE(r) << c.name;
    auto solid = solid_from_result_faces("and", r->and_faces);
    ASSERT_TRUE(solid) << c.name << ": " << topology::to_string(solid.error());
    EXPECT_NEAR(volume(r->and_faces), 16.0 - c.removed, area_of(r->and_faces) * 11 * kTol) << c.name;
  }
}

TEST(BooleanPipeline, CrossingSplineTopsBalanceByInclusionExclusion) {
  const auto a = testing::spline_block(2, 0, 1, 0, 1, 0, [](double u, double v) {
    return 0.6 + 0.2 * std::sin(4.0 * u) * std::cos(3.0 * v);
  });
  const auto b = testing::spline_block(2, 0.4, 1.4, 0.3, 1.3, 0.2, [](double u, double v) {
    return 0.65 - 0.2 * std::cos(3.5 * u + 0.4) * std::sin(4.0 * v + 0.3);
  });
  // The reference volume is checked against the tessellation first, because the sum below relies
  // on it.
  EXPECT_NEAR(volume(a.faces), a.volume, area_of(a.faces) * kTol);
  const auto r = run_boolean_pipeline(a.faces, b.faces, kTol);
  ASSERT_TRUE(r);
  for (const auto* faces : {&r->and_faces, &r->or_faces}) {
    auto solid = solid_from_result_faces("or", *faces);
    ASSERT_TRUE(solid) << topology::to_string(solid.error());
  }
  // The overlap under two wavy tops has no simple formula, so only the sum of both answers is
  // compared with the operands' volumes.
  EXPECT_NEAR(volume(r->and_faces) + volume(r->or_faces), a.volume + b.volume,
              (area_of(r->and_faces) + area_of(r->or_faces)) * 11 * kTol);
  // An empty intersection beside a union holding both full volumes would also satisfy the sum, so
  // a real overlap is demanded separately.
  EXPECT_GT(volume(r->and_faces), 0.1);
}

TEST(BooleanPipeline, OneFaceSphereUnitedWithABoxApart) {
  const auto r = run_boolean_pipeline(sphere({5, 0, 0}, 1), box({0, 0, 0}, {1, 1, 1}), kTol);
  ASSERT_TRUE(r);
  auto solid = solid_from_result_faces("or", r->or_faces);
  ASSERT_TRUE(solid) << topology::to_string(solid.error());
  // The ball spans x = 4 to 6 and the box ends at x = 1, so the union keeps two separate shells.
  EXPECT_EQ(solid->boundaries().size(), 2u);
  EXPECT_TRUE(r->and_faces.empty());
}

TEST(BooleanPipeline, NonPositiveToleranceGivesNoResult) {
  const auto a = box({0, 0, 0}, {1, 1, 1});
  EXPECT_FALSE(run_boolean_pipeline(a, a, 0.0));
  EXPECT_FALSE(run_boolean_pipeline(a, a, -1.0));
  // No phase ran: the reason names none.
  const auto r = run_boolean_pipeline_explained(a, a, 0.0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (PipelineFailure{"", {}, {}, {}, ""}));
}

TEST(BooleanPipeline, DifferenceOfABoxInABoxLeavesAVoid) {
  const auto outer = box({0, 0, 0}, {4, 4, 4});
  const auto inner = box({1, 1, 1}, {2, 2, 2});
  const auto r = run_boolean_pipeline(outer, turned_over(inner), kTol);
  ASSERT_TRUE(r);
  auto solid = solid_from_result_faces("and", r->and_faces);
  ASSERT_TRUE(solid) << topology::to_string(solid.error());
  // The turned-over inner box survives as a second boundary, the wall of the cavity, beside the
  // outer shell.
  EXPECT_EQ(solid->boundaries().size(), 2u);
  EXPECT_NEAR(volume(r->and_faces), 64.0 - 1.0, 1e-9 * 64);
}

TEST(BooleanPipeline, DifferenceOfOverlappingBoxes) {
  const auto a = box({0, 0, 0}, {2, 2, 2});
  const auto b = box({1, 1.25, 0.5}, {3, 3.5, 2.75});
  const auto r = run_boolean_pipeline(a, turned_over(b), kTol);
  ASSERT_TRUE(r);
  auto solid = solid_from_result_faces("and", r->and_faces);
  ASSERT_TRUE(solid) << topology::to_string(solid.error());
  EXPECT_NEAR(volume(r->and_faces), 8.0 - 1.125, 1e-9 * 8);
  const auto tool = cylinder(0.5, -1.0, 3.0);
  const auto block = box({-2, -2, 0}, {2, 2, 1});
  const auto i = run_boolean_pipeline(block, tool, kTol);
  ASSERT_TRUE(i);
  EXPECT_NEAR(volume(i->and_faces), std::numbers::pi * 0.25, 1e-2);
  // The tool is 3 long and 1 of that lies in the block, so the union gains only the 2 units that
  // stick out.
  EXPECT_NEAR(volume(i->or_faces), 16 + std::numbers::pi * 0.25 * 2, 1e-2);
}

TEST(BooleanPipeline, SameResultOnOneThreadAndOnAll) {
  // Keeps the points and drops the curve addresses, which differ between runs. The order is kept,
  // so both runs must also list faces and edges alike.
  auto points = [](const std::vector<Face>& faces) {
    std::vector<Point3> p;
    for (const auto& [h, q] : snapshot(faces)) p.push_back(q);
    return p;
  };
  const std::pair<std::vector<Face>, std::vector<Face>> operands[] = {
      {box({0, 0, 0}, {2, 2, 2}), box({1, 1.25, 0.5}, {3, 3.5, 2.75})},
      {box({-2, -2, 0}, {2, 2, 1}), turned_over(cylinder(0.5, 0.5, 1.5))},
  };
  for (const auto& [a, b] : operands) {
    const auto before_b = snapshot(b);
    const auto all = run_boolean_pipeline(a, b, kTol);
    std::optional<PipelineResult> one;
    // An arena of one slot keeps the parallel work started inside it on a single thread, while the
    // run before it may use every worker.
    tbb::task_arena arena(1);
    arena.execute([&] { one = run_boolean_pipeline(a, b, kTol); });
    ASSERT_TRUE(all && one);
    EXPECT_EQ(points(all->and_faces), points(one->and_faces));
    EXPECT_EQ(points(all->or_faces), points(one->or_faces));
    EXPECT_EQ(snapshot(b), before_b);
  }
}

TEST(BooleanPipeline, ARaisedTokenCancelsWithoutAResult) {
  const auto a = box({0, 0, 0}, {2, 2, 2});
  const auto b = box({1, 1, 1}, {3, 3, 3});
  const CancelToken token = CancelToken::make();
  // Raised before the run starts, so the outcome does not depend on timing. The scope must stay
  // alive during the call, since the pipeline picks the token up from the calling thread.
  token.cancel();
  CancelScope scope(token);
  EXPECT_THROW((void)run_boolean_pipeline(a, b, kTol), Cancelled);
}

// Runs in the child: the trace switch is read once per process.
int traced_run() {
  ::setenv("VANTOREL_LADDER_TRACE", "", 1);
  const auto a = box({0, 0, 0}, {2, 2, 2});
  const auto b = box({1, 1.25, 0.5}, {3, 3.5, 2.75});
  ::testing::internal::CaptureStderr();
  (void)run_boolean_pipeline(a, b, -1.0);
  const std::string none = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  const bool ok = run_boolean_pipeline(a, b, kTol).has_value();
  const std::string text = ::testing::internal::GetCapturedStderr();
  // In the order of writing. A phase is reported when it ends, so the ls. steps come before the
  // loops_store line that encloses them.
  const char* labels[] = {"imprint", "mesh", "ls.prefilter", "ls.curves(par)", "ls.pairs",
                          "ls.insert(serial)", "loops_store", "edge_polylines", "divide",
                          "classify", "sew_prep", "sew"};
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    // A last line without a newline is still collected, and the position then moves to the end of
    // the text to stop the loop.
    at = end == std::string::npos ? text.size() : end + 1;
  }
  bool good = ok && none.empty() && lines.size() == 12;
  for (std::size_t i = 0; good && i < 12; ++i) {
    // The trailing space keeps "sew" from matching a "sew_prep" line.
    const std::string head = "PHASE " + std::string(labels[i]) + " ";
    good = lines[i].rfind(head, 0) == 0;
    // The fifth line reports pair and curve counts instead of a time, so it has no seconds to
    // check.
    if (good && i == 4) {
      good = lines[i].find(" curves ") != std::string::npos;
    } else if (good) {
      const std::string rest = lines[i].substr(head.size());
      const std::size_t dot = rest.find('.');
      // The point, three decimals and the closing s make five characters from the point on:
      // "0.012s" has its point at 1 and a length of 6.
      good = dot != std::string::npos && rest.size() == dot + 5 && rest.back() == 's';
    }
  }
  if (!good) std::fprintf(stderr, "%s", text.c_str());
  return good ? 0 : 1;
}

TEST(BooleanPipelineTrace, WritesTheTwelvePhaseLinesInOrderAndNothingForABadTolerance) {
  // This style starts the test program afresh for the child, so the trace switch has not been read
  // by an earlier test before traced_run sets it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(traced_run()), ::testing::ExitedWithCode(0), "");
}

// Meshes proven apart skip the collision sweep: a ball in a concentric ball
// has no pair swept and still leaves its void; balls that cross sweep
// their pair and find its circle.
TEST(BooleanPipeline, PairsWhoseMeshesAreApartSkipTheSweep) {
  const double pi = std::numbers::pi;
  const PipelineStatistics saved = exchange_pipeline_statistics({});
  const auto r = run_boolean_pipeline(sphere({0, 0, 0}, 2.5), turned_over(sphere({0, 0, 0}, 1.0, 0.3)), kTol);
  // Reads the first run's counts and clears them in one step, so the second run is counted from
  // zero.
  const PipelineStatistics nested = exchange_pipeline_statistics({});
  ASSERT_TRUE(r);
  // Without at least one candidate pair the equality below would hold trivially as 0 = 0.
  EXPECT_GT(nested.candidate_pairs, 0u);
  EXPECT_EQ(nested.pairs_apart, nested.candidate_pairs);
  ASSERT_TRUE(solid_from_result_faces("and", r->and_faces));
  // Within the chord's sag on both spheres.
  EXPECT_NEAR(volume(r->and_faces), 4.0 * pi / 3.0 * (15.625 - 1.0), 1e-2);

  const auto crossing = run_boolean_pipeline(sphere({0, 0, 0}, 1.0), sphere({1.2, 0, 0}, 1.0), kTol);
  const PipelineStatistics crossed = exchange_pipeline_statistics(saved);
  ASSERT_TRUE(crossing);
  EXPECT_GT(crossed.candidate_pairs, 0u);
  EXPECT_EQ(crossed.pairs_apart, 0u);
  ASSERT_TRUE(solid_from_result_faces("and", crossing->and_faces));
  // The lens of two unit balls 1.2 apart: 2 · π h² (3 − h) / 3 with h = 0.4.
  EXPECT_NEAR(volume(crossing->and_faces), 2.0 * pi * 0.16 * 2.6 / 3.0, 1e-3);
}

TEST(BooleanPipeline, StatisticsCountMeshesAndPairs) {
  const PipelineStatistics saved = exchange_pipeline_statistics({});
  const auto a = box({0, 0, 0}, {1, 1, 1});
  const auto far = box({10, 10, 10}, {11, 11, 11});
  ASSERT_TRUE(run_boolean_pipeline(a, far, kTol));
  const PipelineStatistics s = exchange_pipeline_statistics(saved);
  // Both operands are meshed before the pairs are sought, so polygons are counted even though the
  // distant boxes yield no pair.
  EXPECT_GT(s.mesh_polygons, 0u);
  EXPECT_EQ(s.candidate_pairs, 0u);
  EXPECT_EQ(s.pair_polygons, 0u);
  EXPECT_EQ(s.pairs_apart, 0u);
}

// Two overlapping upright cylinders, their sides on revolved lines or on
// rational surfaces: the same solids, and each answer has the same faces,
// edges and vertices whichever the sides are. The rational sides' meshes
// share row heights, where the straight crossings of the sides pass
// through both meshes' vertices.
TEST(BooleanPipeline, OverlappingCylindersGiveTheSameAnswersWithRationalSides) {
  const double pi = std::numbers::pi;
  // The overlap of the unit circle and the circle of radius 0.6 about
  // (0.8, 0.1), over the heights both cylinders share (0.5 to 2).
  const double r1 = 1.0, r2 = 0.6, d = std::sqrt(0.65);
  // The two circular sectors less the kite spanned by the centres and crossing points. It applies
  // because the circles cross: d is about 0.806, between r1 − r2 = 0.4 and r1 + r2 = 1.6. The lens
  // comes to about 0.72.
  const double lens = r1 * r1 * std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1)) +
                      r2 * r2 * std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2)) -
                      0.5 * std::sqrt((r1 + r2 - d) * (d + r1 - r2) * (d - r1 + r2) * (d + r1 + r2));
  const double both = 1.5 * lens, va = 2.0 * pi, vb = 0.72 * pi;
  for (const bool rational : {false, true}) {
    SCOPED_TRACE(rational ? "rational sides" : "revolved sides");
    const std::vector<Face> a = testing::cylinder(0, 0, 1, 0, 2, rational);
    const std::vector<Face> b = testing::cylinder(0.8, 0.1, 0.6, 0.5, 2, rational);
    const auto plain = run_boolean_pipeline(a, b, kTol);
    const auto a_cut = run_boolean_pipeline(a, turned_over(b), kTol);
    const auto b_cut = run_boolean_pipeline(b, turned_over(a), kTol);
    ASSERT_TRUE(plain && a_cut && b_cut);
    // The rows refer to the result vectors without copying them, so the three results must outlive
    // the table. The counts satisfy vertices − edges + faces = 2 in each row, for example 8 − 12 +
    // 6 for the intersection.
    const struct {
      const char* name;
      const std::vector<Face>& faces;
      std::size_t face_count, edge_count, vertex_count;
      double volume;
    } answers[] = {
        {"and", plain->and_faces, 6, 12, 8, both},
        {"or", plain->or_faces, 8, 18, 12, va + vb - both},
        {"a minus b", a_cut->and_faces, 7, 15, 10, va - both},
        {"b minus a", b_cut->and_faces, 7, 15, 10, vb - both},
    };
    for (const auto& answer : answers) {
      EXPECT_TRUE(solid_from_result_faces("and", answer.faces)) << answer.name;
      // Sets of identities, because a shared edge is met once from each of its faces. Neighbours
      // left with separate copies of an edge or vertex would raise the counts.
      std::set<topology::EdgeId> edges;
      std::set<topology::VertexId> vertices;
      for (const Face& face : answer.faces)
        for (const topology::Wire& wire : face.boundaries())
          for (const topology::Edge& edge : wire) {
            edges.insert(edge.id());
            vertices.insert(edge.front().id());
            vertices.insert(edge.back().id());
          }
      EXPECT_EQ(answer.faces.size(), answer.face_count) << answer.name;
      EXPECT_EQ(edges.size(), answer.edge_count) << answer.name;
      EXPECT_EQ(vertices.size(), answer.vertex_count) << answer.name;
      EXPECT_NEAR(volume(answer.faces), answer.volume, area_of(answer.faces) * 2 * kTol) << answer.name;
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::solid

/*
 * Tests the conversion at two levels: single intersection curves, where the points left in the
 * leader are compared, and whole face lists, where identity matters. The list tests count edge ids
 * to see that sharing inside the result survives, and compare ids and surface addresses with the
 * input to see that nothing is shared across. A last case makes one edge fail and expects no list
 * at all.
 */
#include "kernel/solid/sew/sew_prep.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "kernel/geometry/plane.hpp"
#include "kernel/solid/loops_store/preparation.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using topology::testing::build_shell;
using topology::testing::cube_loops;
using topology::testing::cube_points;

// This plane and the next one meet in the x axis, along which most of the leaders below run.
geometry::Surface plane_z() { return geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}; }
geometry::Surface plane_y() { return geometry::Plane{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}; }

// Returns an empty list when the curve is not an intersection curve led by a B-spline, so a wrong
// kind of curve fails the comparison with the non-empty expected points.
std::vector<Point3> control_points(const geometry::Curve& c) {
  const auto* ic = std::get_if<geometry::IntersectionCurve>(&c.kind);
  if (ic == nullptr) return {};
  const auto* b = std::get_if<geometry::BsplineCurve<Point3>>(&ic->leader->kind);
  if (b == nullptr) return {};
  return b->control_points();
}

TEST(SewPrep, IntersectionLeadersBecomeDegreeOneSplinesWithoutRepeats) {
  struct Case {
    std::vector<Point3> leader;
    std::vector<Point3> kept;
  };
  // An empty `kept` means that no model curve is expected. In the first case the second point
  // repeats the first, and (1, 5e-7, 0) lies within 1e-6 of (1, 0, 0), which leaves three of five.
  const Case cases[] = {
      {{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 5e-7, 0}, {2, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
      // A slow drift keeps each point that moved more than 1e-6 from the last kept.
      {{{0, 0, 0}, {6e-7, 0, 0}, {1.2e-6, 0, 0}, {1.8e-6, 0, 0}}, {{0, 0, 0}, {1.2e-6, 0, 0}}},
      {{{1, 1, 1}}, {}},
      {{{1, 1, 1}, {1, 1, 1 + 1e-7}}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    const BooleanCurve curve(IntersectionCurve{plane_z(), plane_y(), {c.leader}});
    const std::optional<geometry::Curve> model = model_curve_of(curve);
    if (c.kept.empty()) {
      EXPECT_FALSE(model);
      continue;
    }
    ASSERT_TRUE(model);
    EXPECT_EQ(control_points(*model), c.kept);
    // Control point i sits at i/(n − 1).
    const double t = 1.0 / static_cast<double>(c.kept.size() - 1);
    // With three points kept, t is 1/2 and must give the middle one; with two, t is 1 and must
    // give the end.
    EXPECT_NEAR(core::magnitude(std::get<geometry::IntersectionCurve>(model->kind).leader->evaluate(t) - c.kept[1]),
                0.0, 1e-15);
  }
}

TEST(SewPrep, SharedEdgesStaySharedAndNothingIsSharedWithTheInput) {
  auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  std::vector<WorkingFace> working = make_working_faces(cube.faces);
  // A non-zero id, so that the 0 expected below shows it was not carried over.
  working[0].set_stable_id(5);
  auto prepared = prepare_sew_faces(working);
  ASSERT_TRUE(prepared);
  ASSERT_EQ(prepared->size(), 6u);
  std::unordered_set<topology::EdgeId> ids;
  topology::for_each_edge_use(*prepared, [&](std::size_t, const auto& e) { ids.insert(e.id()); });
  // The cube's six faces of four edges make 24 uses; 12 ids mean that each edge is still shared by
  // two faces.
  EXPECT_EQ(ids.size(), 12u);
  EXPECT_FALSE(topology::check_solid_shell(*prepared));
  EXPECT_EQ((*prepared)[0].stable_id(), 0u);
  EXPECT_NE((*prepared)[0].surface_handle().address(), working[0].surface_handle().address());
  EXPECT_NE((*prepared)[0].boundaries()[0].at(0).id(), working[0].boundaries()[0].at(0).id());
  // An empty input is a success with an empty list, not a failure.
  EXPECT_TRUE(prepare_sew_faces({})->empty());
}

TEST(SewPrep, AnUnconvertibleEdgeFailsTheWholeList) {
  const topology::Vertex a({0, 0, 0}), b({1, 0, 0}), c({0, 1, 0});
  WorkingWire w;
  // The leader has a single point, so no curve can be made from it. The other two edges are plain
  // lines, which leaves this one as the cause of the failure.
  w.push_back(WorkingEdge(a, b, BooleanCurve(IntersectionCurve{plane_z(), plane_y(), {{{0, 0, 0}}}})));
  w.push_back(WorkingEdge(b, c, BooleanCurve(geometry::Curve(geometry::Line<Point3>{{1, 0, 0}, {0, 1, 0}}))));
  w.push_back(WorkingEdge(c, a, BooleanCurve(geometry::Curve(geometry::Line<Point3>{{0, 1, 0}, {0, 0, 0}}))));
  const std::vector<WorkingFace> faces{
      WorkingFace::new_unchecked({w}, topology::Shared<geometry::Surface>(plane_z()))};
  EXPECT_FALSE(prepare_sew_faces(faces));
}

}  // namespace
}  // namespace vantorel::kernel::solid

/*
 * Checks curvature samples along edges against shapes whose answers are known in closed form. The
 * body-level tests build a cylinder of radius 2, sort its edges into arcs and lines, and request
 * combs by the same edge numbers. Others pin down small and empty requests, the refusals, and
 * which error is reported when two apply. The last test calls the per-point differential directly,
 * on curves whose first derivative vanishes.
 */
#include "kernel/adapter/queries/curvature_combs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/adapter/queries/testing/analysis_test_solids.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;

// The cylinder's edges in incidence order, told apart by their curves: the
// rims are half circles of radius 2 at z = 0 and z = 3, the seams lines.
struct CylinderEdges {
  // Positions in the incidence's edge list, which double as the edge indices a comb request takes.
  std::vector<std::uint32_t> arcs, lines;
};

CylinderEdges cylinder_edges(const ShapeHandle& body) {
  const EdgeFaceIncidence inc = edge_face_incidence(solid_from_shape(body).value()->boundaries());
  CylinderEdges out;
  for (std::uint32_t i = 0; i < inc.edges.size(); ++i)
    (std::holds_alternative<geometry::Line<Point3>>(inc.edges[i].curve().kind) ? out.lines : out.arcs)
        .push_back(i);
  return out;
}

// Arcs of radius 2 bend by 1/2 towards their centre on the axis; straight
// edges have curvature 0 and no direction.
TEST(CurvatureCombs, ArcsCurveByTheInverseRadiusTowardsTheirCentre) {
  const ShapeHandle body = testing::cylinder_body(2, 3);
  const CylinderEdges edges = cylinder_edges(body);
  ASSERT_EQ(edges.arcs.size(), 4u);
  ASSERT_EQ(edges.lines.size(), 2u);
  std::vector<std::uint32_t> request = edges.arcs;
  // The line goes last, so in the loop below a position under edges.arcs.size() marks an arc.
  request.push_back(edges.lines[0]);
  const auto combs = curvature_combs_operation(body, request, 9);
  ASSERT_TRUE(combs.has_value()) << combs.error();
  ASSERT_EQ(combs.value().size(), request.size());
  for (std::size_t k = 0; k < request.size(); ++k) {
    const api::CurvatureComb& comb = combs.value()[k];
    EXPECT_EQ(comb.edge, request[k]);
    ASSERT_EQ(comb.points.size(), 9u);
    ASSERT_EQ(comb.dirs.size(), 9u);
    ASSERT_EQ(comb.curvature.size(), 9u);
    const bool arc = k < edges.arcs.size();
    for (std::size_t s = 0; s < 9; ++s) {
      if (!arc) {
        EXPECT_EQ(comb.curvature[s], 0.0);
        EXPECT_EQ(comb.dirs[s], Vector3(0, 0, 0));
        continue;
      }
      EXPECT_NEAR(comb.curvature[s], 0.5, 1e-9);
      const Point3 p = comb.points[s];
      // The centre is taken at the sample's own height, so this vector is horizontal and 2 long.
      // Halved it has length 1, and a dot product of 1 with a unit dirs[s] means both point the
      // same way.
      const Vector3 to_centre = Point3(0, 0, p.z) - p;
      EXPECT_NEAR(core::magnitude(to_centre), 2.0, 1e-9);
      EXPECT_NEAR(core::dot(comb.dirs[s], to_centre / 2.0), 1.0, 1e-9);
    }
  }
}

TEST(CurvatureCombs, SampleCountsBelowTwoGiveBothEnds) {
  const ShapeHandle body = testing::cylinder_body(2, 3);
  const std::uint32_t arc = cylinder_edges(body).arcs[0];
  // Counts 0 and 1 are raised to 2 rather than refused.
  for (const std::uint64_t samples : {0, 1, 2}) {
    const auto combs = curvature_combs_operation(body, std::vector<std::uint32_t>{arc, arc}, samples);
    ASSERT_TRUE(combs.has_value());
    ASSERT_EQ(combs.value().size(), 2u);
    EXPECT_EQ(combs.value()[0].points.size(), 2u);
    EXPECT_EQ(combs.value()[0], combs.value()[1]);  // the same edge twice: two equal combs
  }
  // An empty request succeeds with an empty list; it is not an error.
  const auto none = curvature_combs_operation(body, {}, 5);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none.value().empty());
}

TEST(CurvatureCombs, RefusalsAndCancellation) {
  const ShapeHandle cylinder = testing::cylinder_body(2, 3);  // six edges
  auto mesh_body = std::make_shared<meshing::MeshOnlyBody>();
  mesh_body->reason = "open mesh";
  const ShapeHandle mesh_only = make_mesh_only_handle(mesh_body);
  // In the first row edge 0 exists and 6 is one past the last index, so a single bad index refuses
  // the whole request. The last row has two reasons to fail and expects the cancellation to be
  // reported.
  const struct {
    const char* name;
    ShapeHandle body;
    std::vector<std::uint32_t> edges;
    bool cancelled;
    std::string message;
    KernelErrorKind kind;
  } cases[] = {
      {"index at the edge count", cylinder, {0, 6}, false, "no edge 6", KernelErrorKind::NoSuchEdge},
      {"index far beyond", cylinder, {4000000000u}, false, "no edge 4000000000",
       KernelErrorKind::NoSuchEdge},
      {"mesh-only body", mesh_only, {0}, false,
       "this body is mesh-only (it could not be converted to an exact solid: open mesh)",
       KernelErrorKind::MeshOnly},
      {"too many samples", cylinder, {0}, false, "samples per edge 65537 is too large (at most 65536)",
       KernelErrorKind::Invalid},
      {"cancelled with a good request", cylinder, {0}, true, "the operation was cancelled",
       KernelErrorKind::Cancelled},
      {"cancellation wins over a refused body", mesh_only, {0}, true,
       "the operation was cancelled", KernelErrorKind::Cancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CancelToken token = CancelToken::make();
    // Cancelled before the scope is entered, so the operation meets the cancellation from its
    // start.
    if (c.cancelled) token.cancel();
    const CancelScope scope(token);
    // The sample count follows from the expected kind: the Invalid row gets kMaxCombSamples + 1 =
    // 65537, the other rows 4.
    const auto combs = curvature_combs_operation(
        c.body, c.edges, c.kind == KernelErrorKind::Invalid ? kMaxCombSamples + 1 : 4);
    ASSERT_FALSE(combs.has_value());
    EXPECT_EQ(combs.error().message, c.message);
    EXPECT_EQ(combs.error().kind, c.kind);
    // Among these rows, a hint comes with the mesh-only refusal alone.
    EXPECT_EQ(combs.error().hint.has_value(), c.kind == KernelErrorKind::MeshOnly);
  }
}

// A cubic whose first two control points coincide has no analytic tangent
// at its start; the difference quotient takes over there.
TEST(CurvatureCombs, VanishingFirstDerivativeFallsBackToDifferences) {
  const geometry::Curve curve(geometry::BsplineCurve<Point3>(
      geometry::KnotVec::bezier_knots(3), {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
  // The start derivative is 3 · (P1 − P0) = 0. This is asserted first, because otherwise the
  // fallback would not be exercised.
  ASSERT_EQ(core::magnitude2(curve.derivative(0.0)), 0.0);
  const std::optional<CurveDifferential> d = curve_differential_at(curve, 0.0, 0.0, 1.0);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->point, Point3(0, 0, 0));
  // With step h = 1e-5 the curve point is about (3h², 3h², 0), so the quotient is about (3e-5,
  // 3e-5, 0): short, but not zero.
  const Vector3 expected = (curve.evaluate(1e-5) - curve.evaluate(0.0)) / 1e-5;
  EXPECT_NEAR(core::distance(Point3(0, 0, 0) + d->d1, Point3(0, 0, 0) + expected), 0.0, 1e-12);
  EXPECT_GT(core::magnitude2(d->d1), 0.0);

  const geometry::Curve line(geometry::Line<Point3>{{0, 0, 0}, {1, 0, 0}});
  const std::optional<CurveDifferential> l = curve_differential_at(line, 0.5, 0.0, 1.0);
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(l->d2, Vector3(0, 0, 0));
  // Both ends coincide, so the difference quotient is zero as well and there is no tangent to
  // return.
  const geometry::Curve point(geometry::Line<Point3>{{1, 1, 1}, {1, 1, 1}});
  EXPECT_FALSE(curve_differential_at(point, 0.5, 0.0, 1.0).has_value());
}

}  // namespace
}  // namespace vantorel::kernel::adapter

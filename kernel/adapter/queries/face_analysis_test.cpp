/*
 * Checks the face measurements at two levels. The knot and triangle-grid helpers get literal
 * tables with answers worked out by hand, while analyze_face runs either on bodies meshed by
 * sample_body or on one hand-built face that body_with puts at index 0. A hand-built face fixes
 * its own surface, mesh and uv box, so exact cell numbers and sample counts can be expected; on
 * meshed bodies, areas and lengths are compared within tolerances.
 */
#include "kernel/adapter/queries/face_analysis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/adapter/queries/testing/analysis_test_solids.hpp"
#include "kernel/cancel/panic.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point2;

SampledBody sampled(const ShapeHandle& body) {
  KernelResult<SampledBody> result = sample_body(body, std::nullopt);
  EXPECT_TRUE(result.has_value()) << result.error();
  return std::move(result.value());
}

// A body whose face 0 is `face` (the topology is a unit box's).
SampledBody body_with(const SampledFace& face) {
  SampledBody body;
  body.incidence = edge_face_incidence(
      std::vector<topology::Shell>{topology::Shell{solid::testing::box({0, 0, 0}, {1, 1, 1})}});
  // The face list is addressed by the same index as the incidence, so it gets one slot per
  // incident face. Slots 1 to 5 stay empty, and only face 0 can be measured on such a body.
  body.faces.resize(body.incidence.faces.size());
  body.faces[0] = face;
  return body;
}

TEST(FaceAnalysis, LowContinuityKnotsAreInteriorRunsOfHighMultiplicity) {
  // Continuity at a knot is the degree minus its multiplicity, and a result of 1 or less is
  // listed. A simple knot of a cubic gives 3 − 1 = 2 and stays out, a double one gives 3 − 2 = 1
  // and is listed; for a quadratic even a simple knot gives 2 − 1 = 1.
  const struct {
    const char* name;
    std::vector<double> knots;
    std::size_t degree;
    std::vector<double> expected;
  } cases[] = {
      {"cubic, simple interior knots", {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 3, {}},
      {"cubic, a double knot", {0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3}, 3, {2}},
      {"cubic, a double knot within the run tolerance", {0, 0, 0, 0, 1.5, 1.5 + 1e-11, 3, 3, 3, 3}, 3, {1.5}},
      {"quadratic, every interior knot", {0, 0, 0, 1, 2, 3, 3, 3}, 2, {1, 2}},
      {"linear end knots only", {0, 0, 1, 1}, 1, {}},
      {"empty", {}, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison of the doubles is exact, so the run 1.5, 1.5 + 1e-11 has to be reported by
    // its first value, not by a mean.
    EXPECT_EQ(low_continuity_knots(c.knots, c.degree), c.expected);
  }
}

TEST(FaceAnalysis, KnotCellsAreTheGridIntervalsHoldingTheKnots) {
  // With five lines, 0.3 and 0.5 both fall in cell 1, (0.25, 0.5], and are reported once; 0.6
  // falls in cell 2. A knot at 1.0 closes the last cell, 3, while 0.0 opens cell 0 without
  // belonging to it. A single grid point leaves no interval to report.
  const struct {
    std::size_t n;
    std::vector<double> knots;
    std::vector<std::uint64_t> expected;
  } cases[] = {
      {5, {0.3, 0.5, 0.6}, {1, 2}},  // lines 0, .25, .5, .75, 1; 0.5 belongs below
      {5, {0.0, 1.0, 1.5}, {3}},     // the low end and beyond the range: none
      {1, {0.5}, {}},
      {3, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(knot_grid_cells(c.n, c.knots, 0.0, 1.0), c.expected);
}

TEST(FaceAnalysis, TriangleGridCountsPointsOnMeshEdgesAsInside) {
  SampledFace face(geometry::Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  face.uvs = {{0, 0}, {1, 0}, {0, 1}};
  face.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  face.triangles = {{0, 1, 2}};
  face.mesh_uv_box = UvBox{0, 1, 0, 1};
  const UvTriangleGrid grid(face, 4);
  // The triangle fills half of its uv box. (0.5, 0.5) lies on the hypotenuse, and (1, 0) is a
  // corner on the box's upper u limit, where the lookup must still reach a bucket. (0.6, 0.6) is
  // in the box but beyond the hypotenuse; the last two points miss the box.
  const struct {
    Point2 uv;
    bool inside;
  } cases[] = {{{0.2, 0.2}, true}, {{0.5, 0.5}, true}, {{0.0, 0.7}, true}, {{1.0, 0.0}, true},
               {{0.6, 0.6}, false}, {{1.5, 0.2}, false}, {{-0.1, 0.5}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(grid.contains(face, c.uv.x, c.uv.y), c.inside) << c.uv.x << ", " << c.uv.y;
}

// A cylinder of radius 2 and height 3: the cap's area, rim length and width
// are those of its disc; the side's grid lies on curvature 1/2 and a grid
// size below 3 gives a 3 × 3 grid.
TEST(FaceAnalysis, CylinderFacesMeasureAreaBoundaryWidthAndCurvature) {
  const double pi = std::numbers::pi;
  const SampledBody body = sampled(testing::cylinder_body(2, 3));
  const api::FaceAnalysis cap = analyze_face(0, body, 25, true);
  EXPECT_EQ(cap.kind, "plane");
  EXPECT_FALSE(cap.message.has_value());
  EXPECT_FALSE(cap.control_net.has_value());
  EXPECT_NEAR(cap.area, 4 * pi, 4 * pi * 2e-3);
  EXPECT_NEAR(cap.boundary_length, 4 * pi, 4 * pi * 1e-3);
  EXPECT_NEAR(cap.width, 4.0, 0.01);  // the odd grid has a point at the centre
  EXPECT_EQ(cap.grid_nu, 25u);
  EXPECT_EQ(cap.grid.size(), 25u * 25u);
  for (const auto& g : cap.grid)
    if (g.valid) {
      EXPECT_EQ(g.sample.k_max, 0.0);
    }

  // Face 2 goes half way round: its area is 3 · 2π, its boundary two straight edges of 3 plus two
  // half circles of 2π. The principal curvatures are 1/radius = 0.5 around the axis and 0 along
  // it.
  const api::FaceAnalysis side = analyze_face(2, body, 0, false);
  EXPECT_EQ(side.kind, "revolution");
  EXPECT_NEAR(side.area, 3 * 2 * pi, 3 * 2 * pi * 2e-3);
  EXPECT_NEAR(side.boundary_length, 2 * 3 + 2 * 2 * pi, 1e-2);
  EXPECT_EQ(side.grid_nu, 3u);
  EXPECT_EQ(side.grid_nv, 3u);
  ASSERT_EQ(side.grid.size(), 9u);
  std::size_t valid = 0;
  for (const auto& g : side.grid) {
    if (!g.valid) continue;
    ++valid;
    EXPECT_NEAR(g.sample.k_max, 0.5, 1e-9);
    EXPECT_NEAR(g.sample.k_min, 0.0, 1e-9);
  }
  // Grid points outside the trimmed face are skipped above, so without this count the loop could
  // pass having compared nothing.
  EXPECT_GT(valid, 0u);
  ASSERT_FALSE(side.vertex_samples.empty());
  for (const auto& s : side.vertex_samples) EXPECT_NEAR(s.k_max, 0.5, 1e-9);
}

TEST(FaceAnalysis, SplineFacesGiveTheirControlNetOnRequest) {
  const SampledBody body = sampled(testing::tangent_join_body());
  const api::FaceAnalysis patch = analyze_face(0, body, 5, true);
  ASSERT_EQ(patch.kind, "bspline");
  ASSERT_TRUE(patch.control_net.has_value());
  const api::ControlNet& net = *patch.control_net;
  EXPECT_EQ(net.rows, 4u);
  EXPECT_EQ(net.cols, 4u);
  EXPECT_EQ(net.u_degree, 3u);
  EXPECT_EQ(net.v_degree, 3u);
  EXPECT_EQ(net.points.size(), 16u);
  EXPECT_TRUE(net.weights.empty());
  EXPECT_FALSE(net.rational);
  // Bézier patches have no interior knots to check.
  EXPECT_TRUE(patch.knot_lines.empty());
  EXPECT_FALSE(analyze_face(0, body, 5, false).control_net.has_value());
}

// A double interior knot of a cubic spline face is a line of only tangent
// continuity: it is listed with its grid cell and a measured curvature jump.
TEST(FaceAnalysis, DoubleKnotOfACubicFaceIsCheckedAcrossItsLine) {
  using geometry::KnotVec;
  // z = 0 up to u = 1, then rising: the control rows at u-knots 0, 0, 0, 0,
  // 1, 1, 2, 2, 2, 2 (two cubic pieces meeting with C1 at u = 1).
  const std::vector<double> heights = {0.0, 0.0, 0.0, 0.0, 0.3, 0.9};
  std::vector<std::vector<core::Point3>> rows;
  for (std::size_t i = 0; i < heights.size(); ++i)
    rows.push_back({{0.4 * i, 0, heights[i]}, {0.4 * i, 1, heights[i]}});
  const geometry::BsplineSurface<core::Point3> surface(
      KnotVec::from_vec({0, 0, 0, 0, 1, 1, 2, 2, 2, 2}), KnotVec::bezier_knots(1), rows);
  SampledFace face(geometry::Surface{surface});
  // A mesh of the whole parameter square as two triangles.
  face.uvs = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
  for (const Point2& uv : face.uvs) face.points.push_back(face.surface.evaluate(uv.x, uv.y));
  face.triangles = {{0, 1, 2}, {0, 2, 3}};
  face.mesh_uv_box = UvBox{0, 2, 0, 1};
  face.parameter_box = face.mesh_uv_box;

  const api::FaceAnalysis result = analyze_face(0, body_with(face), 5, false);
  // Five points over [0, 2] put lines at 0, 0.5, 1, 1.5 and 2, and the knot 1 is the upper end of
  // cell 1.
  EXPECT_EQ(result.u_knot_cells, (std::vector<std::uint64_t>{1}));
  EXPECT_TRUE(result.v_knot_cells.empty());
  ASSERT_EQ(result.knot_lines.size(), 1u);
  const api::KnotLineCheck& line = result.knot_lines[0];
  EXPECT_TRUE(line.u_knot);
  EXPECT_EQ(line.knot, 1.0);
  EXPECT_NEAR(line.max_normal_angle, 0.0, 1e-3);
  // The left piece is flat. The right one has Bézier heights 0, 0, 0.3, 0.9, so at u = 1 its z''
  // is 6 · 0.3 = 1.8 with x' = 3 · (1.2 − 1.0) = 0.6, a curvature of 1.8 / 0.36 = 5 against 0.
  EXPECT_GT(line.max_curvature_jump, 0.1);
}

// Every vertex is sampled up to 1199 vertices; from 1200 on every
// ⌊m / 600⌋-th one.
TEST(FaceAnalysis, VertexSamplesThinOutOnLargeMeshes) {
  // The stride is at least 1, also for 3 vertices where the quotient is 0. 1200 vertices give
  // stride 2 and 600 samples; 1801 give stride 3 and the indices 0, 3, …, 1800, which are 601.
  const struct {
    std::size_t vertices, samples;
  } cases[] = {{3, 3}, {1199, 1199}, {1200, 600}, {1801, 601}};
  for (const auto& c : cases) {
    SampledFace face(geometry::Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    face.is_plane = true;
    for (std::size_t i = 0; i < c.vertices; ++i) {
      face.uvs.emplace_back(static_cast<double>(i % 40), static_cast<double>(i / 40));
      face.points.push_back(face.surface.evaluate(face.uvs.back().x, face.uvs.back().y));
    }
    // One triangle keeps the face from being reported as not triangulated. Vertices that belong to
    // no triangle are sampled as well.
    face.triangles = {{0, 1, 2}};
    face.mesh_uv_box = UvBox{0, 39, 0, static_cast<double>((c.vertices - 1) / 40)};
    EXPECT_EQ(analyze_face(0, body_with(face), 3, false).vertex_samples.size(), c.samples)
        << c.vertices;
  }
}

TEST(FaceAnalysis, FacesThatCannotBeMeasuredSayWhy) {
  SampledBody body = sampled(testing::cylinder_body(2, 3));
  // Face 1 loses its whole sample, face 2 only its triangles. Kind and boundary length must still
  // come out, so neither may depend on the face's mesh.
  body.faces[1].reset();
  body.faces[2]->triangles.clear();
  const struct {
    std::uint32_t face;
    const char* message;
    const char* kind;
  } cases[] = {{1, "the face could not be evaluated", "plane"},
               {2, "the face could not be triangulated", "revolution"}};
  for (const auto& c : cases) {
    const api::FaceAnalysis a = analyze_face(c.face, body, 10, false);
    EXPECT_EQ(a.message, c.message);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.area, 0.0);
    EXPECT_TRUE(a.grid.empty());
    EXPECT_EQ(a.grid_nu, 0u);
    EXPECT_GT(a.boundary_length, 12.0);
  }
  // Two caps and two half sides are numbered 0 to 3, so 4 is the first index past the end.
  EXPECT_THROW(analyze_face(4, body, 10, false), KernelPanic);
}

}  // namespace
}  // namespace vantorel::kernel::adapter

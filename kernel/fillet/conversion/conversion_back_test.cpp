/*
 * Runs small solids through the rational shell and back and checks which geometry returns as its
 * own model kind and which stays rational. round_trip hands one record to both directions, because
 * the way back recognises unchanged geometry by comparing it with the pairs stored on the way
 * there. The other tests call the form comparison, the edge conversion, the grid sampler and the
 * shared edge copy directly, on inputs small enough to work out by hand.
 */
#include "kernel/fillet/conversion/conversion_back.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::fillet {
namespace {

using geometry::Curve;
using geometry::Surface;

// Both uses of a shared edge have one id, so the set's size is the number of distinct edges: a
// cube's 6 faces with 4 uses each insert 24 times and leave 12.
std::set<std::uintptr_t> edge_ids(const std::vector<topology::Face>& faces) {
  std::set<std::uintptr_t> ids;
  for (const auto& face : faces)
    for (const auto& wire : face.boundaries())
      for (const auto& edge : wire) ids.insert(edge.id().value());
  return ids;
}

// The shell there and back again: every face, wire and edge in place.
std::vector<topology::Face> round_trip(const std::vector<topology::Face>& faces,
                                       NurbsConversionRecord& record,
                                       std::vector<Face>* engine = nullptr) {
  std::optional<std::vector<Face>> nurbs = convert_shell_to_nurbs(faces, record);
  // EXPECT and not ASSERT, since a fatal assertion needs a function returning void; the empty
  // result then trips the caller's own size check.
  EXPECT_TRUE(nurbs);
  if (!nurbs) return {};
  // Copied out before the way back, so that a test can alter a face and convert again against the
  // same record.
  if (engine != nullptr) *engine = *nurbs;
  return convert_shell_from_nurbs(*nurbs, record);
}

TEST(ConvertShellFromNurbs, UntouchedGeometryComesBackExactlyAndSharingStays) {
  const topology::testing::BuiltShell cube = topology::testing::unit_cube();
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(2.0, 3.0);
  for (const std::vector<topology::Face>& faces : {cube.faces, cylinder.faces}) {
    NurbsConversionRecord record;
    const std::vector<topology::Face> back = round_trip(faces, record);
    ASSERT_EQ(back.size(), faces.size());
    EXPECT_EQ(edge_ids(back).size(), edge_ids(faces).size());  // one handle per shared edge
    for (std::size_t i = 0; i < faces.size(); ++i) {
      EXPECT_EQ(back[i].orientation(), faces[i].orientation()) << i;
      // The index compares only the kind of surface; the planes' actual values are compared at the
      // end of this test.
      EXPECT_EQ(back[i].surface().kind.index(), faces[i].surface().kind.index()) << i;
      ASSERT_EQ(back[i].boundaries().size(), faces[i].boundaries().size());
      for (std::size_t w = 0; w < faces[i].boundaries().size(); ++w) {
        const topology::Wire& a = faces[i].boundaries()[w];
        const topology::Wire& b = back[i].boundaries()[w];
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
          EXPECT_EQ(b.at(k).orientation(), a.at(k).orientation());
          EXPECT_EQ(b.at(k).curve().kind.index(), a.at(k).curve().kind.index());
          // Compared without tolerance: the forward copy hands the vertex's point on without
          // arithmetic, so a moved end would show in its last bit.
          EXPECT_EQ(b.at(k).front().point(), a.at(k).front().point());
        }
      }
    }
  }
  // The box's planes come back as the very planes.
  NurbsConversionRecord record;
  const std::vector<topology::Face> back = round_trip(cube.faces, record);
  ASSERT_EQ(record.curve_pairs.size(), 12u);  // each edge converted once for its two uses
  for (std::size_t i = 0; i < back.size(); ++i)
    EXPECT_EQ(std::get<geometry::Plane>(back[i].surface().kind),
              std::get<geometry::Plane>(cube.faces[i].surface().kind));
}

TEST(ConvertShellFromNurbs, ASurfaceChangedInOneBitStaysRational) {
  const topology::testing::BuiltShell cube = topology::testing::unit_cube();
  NurbsConversionRecord record;
  std::vector<Face> engine;
  (void)round_trip(cube.faces, record, &engine);
  NurbsSurface moved = engine[2].surface();
  auto grid = moved.control_points();
  // The smallest change a double allows, one step towards 1.0. It takes effect only while the
  // coordinate is not already 1.0, where nextafter would return it unchanged.
  grid[0][0].x = std::nextafter(grid[0][0].x, 1.0);
  // Only face 2 gets a new handle; the other faces keep the surfaces that the record was filled
  // from.
  engine[2].set_surface_handle(topology::Shared<NurbsSurface>(
      NurbsSurface(geometry::BsplineSurface<core::Vector4>(moved.knot_vecs().first,
                                                           moved.knot_vecs().second, grid))));
  const std::vector<topology::Face> back = convert_shell_from_nurbs(engine, record);
  EXPECT_TRUE(std::holds_alternative<geometry::NurbsSurface>(back[2].surface().kind));
  // Face 1 goes through the same call and record, which shows that one changed surface does not
  // cost its neighbours their planes.
  EXPECT_TRUE(std::holds_alternative<geometry::Plane>(back[1].surface().kind));
}

TEST(SameRationalCurve, NumbersCompareAsNumbers) {
  // A degree-1 curve of two control points with weight 1, where only the first x varies, so each
  // comparison below turns on a single number.
  const auto line = [](double x0) {
    return RationalCurve(geometry::KnotVec::bezier_knots(1),
                         {core::Vector4(x0, 0, 0, 1), core::Vector4(1, 0, 0, 1)});
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The two zeros differ in their sign bit, so a bytewise comparison would fail here.
  EXPECT_TRUE(same_rational_curve(line(0.0), line(-0.0)));
  EXPECT_FALSE(same_rational_curve(line(nan), line(nan)));
  // Far below any usable tolerance, so this passes only if the comparison has none.
  EXPECT_FALSE(same_rational_curve(line(0.0), line(1e-300)));
  // Traces the same segment at the same parameters as line(0.0), since 2t(1 − t) · 0.5 + t² = t.
  // It must still count as different: the forms are compared, not the shapes.
  const RationalCurve longer(geometry::KnotVec::bezier_knots(2),
                             {core::Vector4(0, 0, 0, 1), core::Vector4(0.5, 0, 0, 1),
                              core::Vector4(1, 0, 0, 1)});
  EXPECT_FALSE(same_rational_curve(line(0.0), longer));
}

TEST(ConvertEdgeFromNurbs, EngineCurveKindsBecomeModelCurves) {
  const NurbsSurface floor = *geometry::surface_to_nurbs(
      Surface(geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}));
  const NurbsSurface wall = *geometry::surface_to_nurbs(
      Surface(geometry::Plane{Point3(0, 0, 0), Point3(0, 0, 1), Point3(1, 0, 0)}));
  // The floor is the plane z = 0 and the wall the plane y = 0, so they cross along the x axis, on
  // which both vertices lie.
  const topology::Vertex a(Point3(0, 0, 0)), b(Point3(1, 0, 0));
  const ParameterCurve leader{floor, Point2(0, 0), Point2(1, 0)};
  const Edge on_floor(a, b, FilletCurve(leader));
  const Edge meeting(a, b, FilletCurve(IntersectionCurve(floor, wall, leader)));
  // With an empty record no source can match, so each edge is converted by the kind of its engine
  // curve.
  NurbsConversionRecord none;
  BackConversion state(none);

  // Held in a local because get_if below returns a pointer into the curve, which has to outlive
  // the checks.
  const topology::Edge uv = convert_edge_from_nurbs(on_floor, state);
  const Curve uv_curve = uv.curve();
  const auto* parameter = std::get_if<geometry::ParameterCurve>(&uv_curve.kind);
  ASSERT_NE(parameter, nullptr);
  EXPECT_TRUE(std::holds_alternative<geometry::NurbsSurface>(parameter->surface->kind));
  EXPECT_EQ(parameter->curve.evaluate(1.0), Point2(1, 0));

  // The meeting of two flat faces comes back as their straight crossing.
  const topology::Edge crossing = convert_edge_from_nurbs(meeting, state);
  const Curve crossing_curve = crossing.curve();
  const auto* line = std::get_if<geometry::Line<Point3>>(&crossing_curve.kind);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->p0, Point3(0, 0, 0));
  EXPECT_EQ(line->p1, Point3(1, 0, 0));

  // Both uses of one engine edge become one model edge.
  const topology::Edge again = convert_edge_from_nurbs(meeting.inverse(), state);
  // The inverse use has the same engine id and so finds the edge already converted; only the flag
  // tells the two uses apart.
  EXPECT_EQ(again.id(), crossing.id());
  EXPECT_FALSE(again.orientation());
  // Three conversions over two engine edges, which share a and b, so the vertex map gains no third
  // entry.
  EXPECT_EQ(state.vertices.size(), 2u);
}

TEST(SampleSurfaceGridRow, RowsAlongUPointsAlongVToTheLastBound) {
  const Surface sphere(geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), 1.0}});
  const double pi = std::numbers::pi;
  std::vector<std::vector<Point3>> rows;
  // Each call appends one row, so rows[1] is the row of i = 17, not of i = 1.
  for (std::size_t i : {0u, 17u}) sample_surface_grid_row(sphere, 0, pi, 0, 2 * pi, 64, i, rows);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), 65u);
  // The last point is j = 64, and 64 · 2π / 64 gives 2π without rounding, so exact equality can be
  // asked for.
  EXPECT_EQ(rows[1].back(), sphere.evaluate(17 * pi / 64, 2 * pi));
  EXPECT_EQ(rows[1][3], sphere.evaluate(17 * pi / 64, 3 * 2 * pi / 64));
}

TEST(CopyEdgeShared, ConsecutiveEdgesShareTheirNewVertex) {
  const topology::testing::BuiltShell cube = topology::testing::unit_cube();
  const topology::Wire& wire = cube.faces[0].boundaries()[0];
  ShellCopyMaps<Curve> maps;
  std::vector<topology::Edge> out;
  copy_edge_shared(wire, maps, out);
  ASSERT_EQ(out.size(), wire.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    // The modulo closes the loop: the last edge must end in the very vertex that the first one
    // starts from, not just at an equal point.
    EXPECT_EQ(out[k].back().id(), out[(k + 1) % out.size()].front().id());
    EXPECT_NE(out[k].id(), wire.at(k).id());
    EXPECT_EQ(out[k].orientation(), wire.at(k).orientation());
  }
  // Four edges ask for eight ends, and the map answers half of them with a vertex it already
  // holds.
  EXPECT_EQ(maps.vertices.size(), 4u);
}

}  // namespace
}  // namespace vantorel::kernel::fillet

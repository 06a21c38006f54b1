/*
 * Exercises the shell copy, the NURBS conversion and the tangent estimate on small solids and
 * hand-built faces. The topology checks flatten source and result into lists of edge uses and
 * compare them entry by entry, so they rely on faces, wires and edges keeping their order. The
 * conversion tests then compare geometry by evaluating both sides, and read the record that the
 * conversion fills as it goes. The tangent test runs a table of cases over one parabola with a
 * fixed half step.
 */
#include "kernel/fillet/conversion/shell_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "kernel/geometry/knot_vec.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::fillet {
namespace {

using core::Vector3;
using geometry::Curve;
using geometry::Surface;
using topology::testing::closed_cylinder;
using topology::testing::unit_cube;

// The walk of every face as (face, wire, position, edge id, front id, flag).
template <class F>
std::vector<std::tuple<std::uintptr_t, std::uintptr_t, bool>> uses_of(const std::vector<F>& faces) {
  // Identities are stored as plain integers, so faces of either curve type give the same list type
  // and can be compared.
  std::vector<std::tuple<std::uintptr_t, std::uintptr_t, bool>> uses;
  for (const F& face : faces)
    for (const auto& wire : face.boundaries())
      for (const auto& edge : wire)
        uses.emplace_back(edge.id().value(), edge.front().id().value(), edge.orientation());
  return uses;
}

// The copy's uses have the source's pattern of sharing: one-to-one maps
// between source and copy edge identities and vertex identities, and the
// same flag at every use; no identity of the source appears in the copy.
template <class Source, class Copy>
void expect_same_topology(const std::vector<Source>& source, const std::vector<Copy>& copy) {
  const auto a = uses_of(source), b = uses_of(copy);
  // Entry i has to mean the same use in both lists, and the loop indexes b by a's length, so a
  // size mismatch leaves the helper here.
  ASSERT_EQ(a.size(), b.size());
  // It takes both directions to prove a one-to-one match. The forward maps alone would accept two
  // source edges merged into one copy; the backward maps alone would accept one source edge split
  // into two.
  std::map<std::uintptr_t, std::uintptr_t> edges, vertices, edges_back, vertices_back;
  std::set<std::uintptr_t> source_ids;
  // Filled completely before the comparison, so each copied id is checked against the whole source
  // and not just the uses already passed.
  for (const auto& [e, v, flag] : a) source_ids.insert({e, v});
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& [e, v, flag] = a[i];
    const auto& [ce, cv, cflag] = b[i];
    EXPECT_EQ(flag, cflag) << "use " << i;
    // try_emplace keeps an existing entry, so the first use of an edge sets its partner and each
    // later use must repeat it.
    EXPECT_EQ(edges.try_emplace(e, ce).first->second, ce) << "use " << i;
    EXPECT_EQ(edges_back.try_emplace(ce, e).first->second, e) << "use " << i;
    EXPECT_EQ(vertices.try_emplace(v, cv).first->second, cv) << "use " << i;
    EXPECT_EQ(vertices_back.try_emplace(cv, v).first->second, v) << "use " << i;
    EXPECT_FALSE(source_ids.count(ce) || source_ids.count(cv)) << "use " << i;
  }
}

TEST(CopyShellFaces, KeepsSharingAndFlagsButSharesNoHandleWithTheSource) {
  topology::testing::Cylinder cylinder = closed_cylinder(2.0, 3.0);
  std::vector<topology::Face> faces = cylinder.faces;
  // With a nonzero id on the source, a copy that carried face ids over would fail the zero check
  // below.
  faces[0].set_stable_id(7);
  faces[1] = faces[1].inverse();  // a reversed face walks and copies with its flag
  ShellCopyMaps<Curve> maps;
  const std::vector<topology::Face> copy = copy_shell_faces(faces, maps);
  ASSERT_EQ(copy.size(), faces.size());
  expect_same_topology(faces, copy);
  // Entries are made at first meeting only, so the map sizes count distinct edges and vertices,
  // not uses.
  EXPECT_EQ(maps.edges.size(), 6u);  // two seams, each used twice by the one side face pair
  EXPECT_EQ(maps.vertices.size(), 4u);
  for (std::size_t i = 0; i < copy.size(); ++i) {
    EXPECT_EQ(copy[i].orientation(), faces[i].orientation());
    EXPECT_EQ(copy[i].stable_id(), 0u);
    EXPECT_NE(copy[i].surface_handle().address(), faces[i].surface_handle().address());
  }
  // The two side faces share one surface block; the copy gives each its own.
  EXPECT_NE(copy[2].surface_handle().address(), copy[3].surface_handle().address());
  // Moving a copied point leaves the source where it was.
  maps.vertices.at(cylinder.vertices[0].id()).set_point({9, 9, 9});
  EXPECT_EQ(cylinder.vertices[0].point(), Point3(2, 0, 0));
}

TEST(CopyShellFaces, VerticesKeepTheirStableIdsFacesAndEdgesGetNone) {
  topology::Vertex a(Point3(0, 0, 0)), b(Point3(1, 0, 0));
  a.set_stable_id(41);
  b.set_stable_id(42);
  // The wire runs out and straight back, so it encloses no area; only ids are read from the
  // result.
  topology::Edge there(a, b, Curve(geometry::Line<Point3>{a.point(), b.point()}));
  topology::Edge back(b, a, Curve(geometry::Line<Point3>{b.point(), a.point()}));
  there.set_stable_id(5);
  topology::Face face = topology::Face::new_unchecked(
      {topology::Wire{there, back}},
      topology::Shared<Surface>(geometry::Plane{a.point(), b.point(), Point3(0, 1, 0)}));
  face.set_stable_id(6);
  ShellCopyMaps<Curve> maps;
  const std::vector<topology::Face> copy = copy_shell_faces(std::vector{face}, maps);
  EXPECT_EQ(copy[0].stable_id(), 0u);
  const topology::Wire& wire = copy[0].boundaries()[0];
  EXPECT_EQ(wire.at(0).stable_id(), 0u);
  EXPECT_EQ(wire.at(0).front().stable_id(), 41u);
  EXPECT_EQ(wire.at(0).back().stable_id(), 42u);
}

TEST(ConvertShellToNurbs, KeepsTopologyAndEveryPointOfTheGeometry) {
  const topology::testing::Cylinder cylinder = closed_cylinder(2.0, 3.0);
  std::vector<topology::Face> faces = cylinder.faces;
  faces[0] = faces[0].inverse();
  NurbsConversionRecord record;
  const std::optional<std::vector<Face>> nurbs = convert_shell_to_nurbs(faces, record);
  ASSERT_TRUE(nurbs);
  expect_same_topology(faces, *nurbs);
  // Surfaces are recorded per face, so the block shared by the two side faces counts twice. Curves
  // are recorded per distinct edge, so one used by two faces counts once.
  ASSERT_EQ(record.surface_pairs.size(), 4u);
  ASSERT_EQ(record.curve_pairs.size(), 6u);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    EXPECT_EQ((*nurbs)[i].orientation(), faces[i].orientation());
    EXPECT_EQ((*nurbs)[i].stable_id(), 0u);
  }
  // Planes keep their parametrisation exactly.
  for (std::size_t i : {0u, 1u}) {
    const Surface source = faces[i].surface();
    const NurbsSurface converted = (*nurbs)[i].surface();
    for (double u : {0.0, 0.3, 1.0})
      for (double v : {0.0, 0.7, 1.0}) {
        const Point3 p = source.evaluate(u, v), q = converted.evaluate(u, v);
        EXPECT_NEAR(core::magnitude(p - q), 0.0, 1e-12) << i << " " << u << " " << v;
      }
  }
  // The side's rational form lies on the cylinder everywhere.
  const NurbsSurface side = (*nurbs)[2].surface();
  // The side is tested by position only, unlike the planes: a rational circle cannot run at
  // constant angular speed, so equal parameters need not give equal points. The 5 × 5 grid
  // includes both ends of each range.
  const auto [ur, vr] = side.parameter_range();
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      const Point3 p = side.evaluate(ur.first + i * (ur.second - ur.first) / 4,
                                     vr.first + j * (vr.second - vr.first) / 4);
      EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 1e-9);
      EXPECT_GE(p.z, -1e-12);
      EXPECT_LE(p.z, 3.0 + 1e-12);
    }
  // Edge curves: the same point at every parameter, and the record keeps the
  // source next to its form.
  for (const auto& [form, source] : record.curve_pairs) {
    // Here s is a fraction of the source's own range: for a range [2, 4], s = 0.25 gives t = 2.5.
    // The form is evaluated at that same t, so it must keep the source's parametrisation.
    const auto [a, b] = source.parameter_range();
    for (double s : {0.0, 0.25, 0.5, 1.0}) {
      const double t = a + s * (b - a);
      EXPECT_NEAR(core::magnitude(form.evaluate(t) - source.evaluate(t)), 0.0, 1e-12);
    }
  }
}

TEST(ConvertShellToNurbs, SamplesSurfacesWithoutAnExactForm) {
  // A sphere of radius 1e-7 has no exact form: it becomes a bilinear patch
  // through 65 × 65 of its points over its own range.
  const Surface tiny(geometry::SphericalSurface{geometry::Sphere{Point3(1, 2, 3), 1e-7}});
  // These edges run from the sphere's centre to its top, not along its surface. The conversion
  // still succeeds, as their lines have a rational form.
  const topology::Vertex a(Point3(1, 2, 3)), b(Point3(1, 2, 3 + 1e-7));
  const topology::Edge there(a, b, Curve(geometry::Line<Point3>{a.point(), b.point()}));
  const topology::Edge back(b, a, Curve(geometry::Line<Point3>{b.point(), a.point()}));
  const std::vector<topology::Face> faces{topology::Face::new_unchecked(
      {topology::Wire{there, back}}, topology::Shared<Surface>(tiny))};
  NurbsConversionRecord record;
  const std::optional<std::vector<Face>> nurbs = convert_shell_to_nurbs(faces, record);
  ASSERT_TRUE(nurbs);
  const NurbsSurface patch = (*nurbs)[0].surface();
  EXPECT_EQ(patch.control_points().size(), 65u);
  EXPECT_EQ(patch.control_points()[0].size(), 65u);
  // Degree 1 with 64 equal spans needs 64 + 1 = 65 control points, and such a patch passes through
  // each of them.
  EXPECT_EQ(patch.u_knot_vec(), geometry::KnotVec::uniform_knot(1, 64));
  const double pi = std::numbers::pi;
  // Only grid nodes are compared, since between them the patch cuts inside the sphere. Node (10,
  // 63) is the patch at (0.15625, 0.984375) and the sphere at u = 10π/64, v = 126π/64.
  for (const auto& [i, j] : {std::pair{0, 0}, {32, 32}, {10, 63}, {64, 64}}) {
    const Point3 expected = tiny.evaluate(i * pi / 64, j * 2 * pi / 64);
    // Doubles near these coordinates lie at least 1e-16 apart, so this tolerance in effect demands
    // equal coordinates.
    EXPECT_NEAR(core::magnitude(patch.evaluate(i / 64.0, j / 64.0) - expected), 0.0, 1e-20);
  }
  // A sampled surface is recorded just like an exact form.
  EXPECT_EQ(record.surface_pairs.size(), 1u);
}

TEST(ConvertShellToNurbs, AParameterCurveEdgeFailsTheShellAndStopsTheWalk) {
  const topology::testing::BuiltShell cube = unit_cube();
  std::vector<topology::Face> faces = cube.faces;
  const Surface floor = faces[0].surface();
  const topology::Vertex a(Point3(0, 0, 0)), b(Point3(1, 0, 0));
  const topology::Edge back(b, a, Curve(geometry::Line<Point3>{b.point(), a.point()}));
  const topology::Edge on_surface(
      a, b,
      Curve(geometry::ParameterCurve{
          geometry::UvCurve(geometry::Line<core::Point2>{core::Point2(0, 0), core::Point2(1, 0)}),
          floor}));
  // At index 1 the failing face has a convertible face before it, which fills the record, and
  // ordinary cube faces after it. Its plane and its other edge convert, which leaves the parameter
  // curve as the sole cause.
  faces.insert(faces.begin() + 1,
               topology::Face::new_unchecked({topology::Wire{on_surface, back}},
                                             topology::Shared<Surface>(floor)));
  NurbsConversionRecord record;
  // Calling the per-face function with one shared context makes the flag visible between faces.
  ShellConversion conversion(record);
  EXPECT_TRUE(convert_face_to_nurbs(faces[0], conversion));
  EXPECT_FALSE(conversion.failed);
  EXPECT_FALSE(convert_face_to_nurbs(faces[1], conversion));
  EXPECT_TRUE(conversion.failed);
  // An ordinary cube face like the first, refused because the flag from the previous face is still
  // set.
  EXPECT_FALSE(convert_face_to_nurbs(faces[2], conversion));
  EXPECT_EQ(record.surface_pairs.size(), 1u);  // what came before stays
  NurbsConversionRecord whole;
  EXPECT_FALSE(convert_shell_to_nurbs(faces, whole));
}

TEST(IntersectionCurveTangent, ExactDerivativeOrClampedQuotientAlongTheMeeting) {
  // x(t) = 2t² along the x axis: x'(1) = 4; the quotient over [0.5, 1]
  // (clamped at the end of the range) is 3, unclamped over [0.5, 1.5] 4.
  const Curve parabola(geometry::BsplineCurve<Point3>(
      geometry::KnotVec::bezier_knots(2), {Point3(0, 0, 0), Point3(0, 0, 0), Point3(2, 0, 0)}));
  const Surface floor(geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)});
  const Surface wall(geometry::Plane{Point3(0, 0, 0), Point3(0, 0, 1), Point3(1, 0, 0)});
  // The plane normals lie along z and y, so their cross product lies along x, as the parabola
  // does. The projection therefore keeps the whole quotient, whichever sign the cross product has.
  const Curve crossing(geometry::IntersectionCurve(floor, wall, parabola));
  // One plane given twice has parallel normals, whose cross product is zero and so below the 1e-6
  // limit.
  const Curve tangent_planes(geometry::IntersectionCurve(floor, floor, parabola));
  struct Case {
    const char* name;
    // A reference, so the curves must outlive the table.
    const Curve& curve;
    double t;
    Vector3 expected;
  };
  // With h = 0.5, t = 0.5 spans [0, 1] and gives (2 − 0)/1 = 2, which equals the exact derivative.
  // At t = 0 the span is clamped to [0, 0.5] and gives 0.5/0.5 = 1, where the exact derivative is
  // 0.
  const Case cases[] = {
      {"a B-spline gives its derivative", parabola, 1.0, Vector3(4, 0, 0)},
      {"an intersection curve gives the clamped quotient", crossing, 1.0, Vector3(3, 0, 0)},
      {"inside the range the quotient is central", crossing, 0.5, Vector3(2, 0, 0)},
      {"tangent surfaces give the plain quotient", tangent_planes, 0.0, Vector3(1, 0, 0)},
  };
  for (const Case& c : cases) {
    const Vector3 d = intersection_curve_tangent(c.curve, c.t, 0.5);
    EXPECT_NEAR(core::magnitude(d - c.expected), 0.0, 1e-9) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::fillet

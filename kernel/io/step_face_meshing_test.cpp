#include "kernel/io/step_face_meshing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/io/imported/step_conversion.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::io {
namespace {

namespace sg = geometry::step_geometry;
using core::Point2;
using core::Point3;

constexpr double kQuarterTurn = 1.5707963267948966;

// A quarter of the unit cylinder about z from z = 0 to z = 1, as an imported
// face: (u, v) = (height, angle), its four edges given as parameter curves
// (straight in (u, v)) on that very surface.
meshing::StepBodyGeometry quarter_cylinder() {
  sg::CylinderSurface cylinder;
  cylinder.entity = sg::RevolvedLine{geometry::Line<Point3>{Point3(1, 0, 0), Point3(1, 0, 1)},
                                     Point3(0, 0, 0), core::Vector3(0, 0, 1)};
  cylinder.transform = core::Matrix4::identity();
  cylinder.orientation = true;
  const sg::Surface surface{sg::ElementarySurface(cylinder)};
  const std::vector<Point2> corners{Point2(0, 0), Point2(1, 0), Point2(1, kQuarterTurn),
                                    Point2(0, kQuarterTurn)};
  meshing::StepBodyGeometry g;
  meshing::StepWire wire;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const geometry::UvCurve side(geometry::Line<Point2>{corners[k], corners[(k + 1) % 4]});
    g.curves.push_back(sg::Curve(sg::StepParameterCurve(side, surface)));
    wire.push_back({k, true});
  }
  g.faces.push_back(meshing::StepFace{surface, {wire}, true});
  return g;
}

struct Meshed {
  std::optional<meshing::ImportedBodyMesh> result;
  std::vector<meshing::ImportIssue> notices;
  std::string trace;
};

template <class Mesh>
Meshed mesh_traced(const Mesh& mesh) {
  Meshed m;
  setenv("MT_MESH_TRACE", "", 1);
  ::testing::internal::CaptureStderr();
  mesh(m);
  m.trace = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_MESH_TRACE");
  return m;
}

double triangle_area(const meshing::DisplayMesh& d) {
  double area = 0.0;
  for (std::size_t t = 0; t + 2 < d.indices.size(); t += 3) {
    const auto at = [&](std::size_t k) {
      const std::size_t i = d.indices[t + k];
      return Point3(d.positions[3 * i], d.positions[3 * i + 1], d.positions[3 * i + 2]);
    };
    area += 0.5 * core::magnitude(core::cross(at(1) - at(0), at(2) - at(0)));
  }
  return area;
}

// The face's wire gets its (u, v) boundary from the edges' parameter curves
// (all four of them found on the surface) instead of the point walk, and
// the face is meshed over its quarter turn.
TEST(StepFaceMeshing, ImportedCylinderFaceTakesItsBoundaryFromItsParameterCurves) {
  const meshing::StepBodyGeometry g = quarter_cylinder();
  const Meshed bound = mesh_traced([&](Meshed& m) {
    mesh_imported_step_bodies(m.result, "tube", std::nullopt, g, std::nullopt, 0.01, "mesh only",
                              m.notices);
  });
  ASSERT_TRUE(bound.result.has_value());
  EXPECT_TRUE(bound.notices.empty());
  EXPECT_EQ(bound.result->dropped_faces, 0u);
  EXPECT_NE(bound.trace.find("mesh_trace face=0 stage=exact-boundary edges=4/4 success=true\n"),
            std::string::npos)
      << bound.trace;
  EXPECT_NEAR(triangle_area(bound.result->mesh), kQuarterTurn, 0.01);
  EXPECT_EQ(bound.result->mesh.edge_ranges.size(), 4u);

  // The meshing by itself knows no edge (u, v) polylines: the same wire is
  // then placed by projecting the edges' points one by one.
  const Meshed unbound = mesh_traced([&](Meshed& m) {
    meshing::mesh_imported_bodies(m.result, "tube", std::nullopt, g, std::nullopt, 0.01,
                                  "mesh only", m.notices);
  });
  ASSERT_TRUE(unbound.result.has_value());
  EXPECT_NE(unbound.trace.find("stage=exact-boundary edges=0/4 success=true\n"), std::string::npos)
      << unbound.trace;
  EXPECT_NEAR(triangle_area(unbound.result->mesh), kQuarterTurn, 0.01);
}

// A cube of the given size as imported geometry: 12 shared line curves and
// six outward plane faces.
meshing::StepBodyGeometry step_cube(double size) {
  const std::vector<Point3> points = topology::testing::cube_points({0, 0, 0}, size);
  meshing::StepBodyGeometry g;
  std::map<std::pair<std::size_t, std::size_t>, std::uint64_t> edges;
  for (const auto& loops : topology::testing::cube_loops()) {
    const auto& loop = loops[0];
    meshing::StepWire wire;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const std::size_t a = loop[i], b = loop[(i + 1) % loop.size()];
      const auto key = std::minmax(a, b);
      auto [it, fresh] = edges.try_emplace(key, g.curves.size());
      if (fresh) g.curves.push_back(sg::Curve(geometry::Line<Point3>{points[key.first], points[key.second]}));
      wire.push_back({it->second, a == key.first});
    }
    const geometry::Plane plane{points[loop[0]], points[loop[1]], points[loop.back()]};
    g.faces.push_back(meshing::StepFace{sg::Surface(sg::ElementarySurface(plane)), {wire}, true});
  }
  return g;
}

Meshed mesh_cube(const meshing::StepBodyGeometry& g, double tolerance) {
  Meshed m;
  mesh_imported_step_bodies(m.result, "pin", std::nullopt, g, std::nullopt, tolerance, "mesh only",
                            m.notices);
  return m;
}

// Small parts mesh whatever tolerance is asked for: the meshing runs in a
// copy scaled to unit size and the points come back at the part's size.
TEST(StepFaceMeshing, SmallPartsMeshAtTheirOwnSize) {
  for (const double size : {1e-3, 1e-4, 1e-7})
    for (const double tolerance : {1e-9, 0.05}) {
      const Meshed m = mesh_cube(step_cube(size), tolerance);
      ASSERT_TRUE(m.result.has_value()) << size << " " << tolerance;
      EXPECT_TRUE(m.notices.empty()) << m.notices[0].message;
      EXPECT_EQ(m.result->dropped_faces, 0u);
      EXPECT_TRUE(m.result->body->closed);
      EXPECT_NEAR(m.result->body->mass.volume, size * size * size, 1e-5 * size * size * size);
      EXPECT_NEAR(m.result->body->mass.bbox.max.x, size, 1e-6 * size);
    }
}

// Sizes beyond what f32 display positions hold are refused with a sentence,
// not reported as a crash.
TEST(StepFaceMeshing, BodiesBeyondTheDisplayRangeAreRefused) {
  for (const double size : {1e150, 1e-150}) {
    const Meshed m = mesh_cube(step_cube(size), 0.05);
    EXPECT_FALSE(m.result.has_value());
    ASSERT_EQ(m.notices.size(), 1u) << size;
    EXPECT_NE(m.notices[0].message.find("pin: skipped (its size "), std::string::npos);
    EXPECT_NE(m.notices[0].message.find(" lies outside what a display mesh can hold)"),
              std::string::npos)
        << m.notices[0].message;
  }
}

// The STEP geometry checks run on every face before it is meshed: a face on
// a degenerate plane, or with a degenerate edge curve, is dropped alone.
TEST(StepFaceMeshing, FacesFailingTheGeometryChecksAreDroppedAlone) {
  meshing::StepBodyGeometry flat = step_cube(10.0);
  flat.faces[1].surface =
      sg::Surface(sg::ElementarySurface(geometry::Plane{{0, 0, 10}, {0, 0, 10}, {0, 10, 10}}));
  const Meshed m = mesh_cube(flat, 0.05);
  ASSERT_TRUE(m.result.has_value());
  EXPECT_EQ(m.result->dropped_faces, 1u);
  EXPECT_EQ(m.result->mesh.face_ranges[1][1], 0u);
  ASSERT_EQ(m.notices.size(), 1u);
  EXPECT_EQ(m.notices[0].message,
            std::string("pin: face 1 dropped (surface: ") + kStepPlaneDegenerate + ")");

  meshing::StepBodyGeometry bent = step_cube(10.0);
  sg::Conic singular{geometry::TrimmedCurve<sg::ConicKind>{sg::ConicKind::Ellipse, {0, 1}},
                     core::Matrix4::from_scale(0.0), true};
  bent.curves[0] = sg::Curve(singular);
  const Meshed b = mesh_cube(bent, 0.05);
  ASSERT_TRUE(b.result.has_value());
  EXPECT_EQ(b.result->dropped_faces, 2u);  // the two faces that share edge 0
  ASSERT_EQ(b.notices.size(), 2u);
  EXPECT_EQ(b.notices[0].message,
            std::string("pin: face 0 dropped (edge 0: ") + kStepPlacementNotRegular + ")");
}

}  // namespace
}  // namespace vantorel::kernel::io

namespace vantorel::kernel::io {
namespace {

// The periodic cubic profile on the hexagon of radius 5 (control points 0 … 5
// and again 0, 1, 2; knots 0 … 12, range [3, 9]) at height z.
geometry::BsplineCurve<Point3> hexagon_profile(double z) {
  std::vector<Point3> points;
  for (int i = 0; i < 9; ++i) {
    const double a = 3.141592653589793 / 3 * (i % 6);
    points.push_back(Point3(5 * std::cos(a), 5 * std::sin(a), z));
  }
  std::vector<double> knots;
  for (int k = 0; k <= 12; ++k) knots.push_back(k);
  return geometry::BsplineCurve<Point3>(geometry::KnotVec::from_vec(knots), points);
}

// The profile extruded by 10 as other systems write it: a closed B-spline
// edge at either end, the side on a SURFACE_OF_LINEAR_EXTRUSION bounded by
// both and one seam line, or by both alone (two wires).
meshing::StepBodyGeometry periodic_extrusion(bool seam_line) {
  meshing::StepBodyGeometry g;
  g.curves.push_back(sg::Curve(hexagon_profile(0)));
  g.curves.push_back(sg::Curve(hexagon_profile(10)));
  const Point3 seam = hexagon_profile(0).evaluate(3.0);
  g.curves.push_back(sg::Curve(geometry::Line<Point3>{seam, seam + core::Vector3(0, 0, 10)}));
  const sg::Surface side(
      sg::SweptSurface(sg::ExtrusionSurface{sg::Curve(hexagon_profile(0)), {0, 0, 10}}));
  const auto plane = [](double z, bool up) {
    return sg::Surface(sg::ElementarySurface(
        up ? geometry::Plane{{0, 0, z}, {1, 0, z}, {0, 1, z}}
           : geometry::Plane{{0, 0, z}, {0, 1, z}, {1, 0, z}}));
  };
  g.faces.push_back(meshing::StepFace{plane(0, false), {{{0, false}}}, true});
  g.faces.push_back(meshing::StepFace{plane(10, true), {{{1, true}}}, true});
  if (seam_line) {
    g.faces.push_back(
        meshing::StepFace{side, {{{0, true}, {2, true}, {1, false}, {2, false}}}, true});
  } else {
    g.faces.push_back(meshing::StepFace{side, {{{0, true}}, {{1, false}}}, true});
  }
  return g;
}

double mesh_volume(const meshing::DisplayMesh& d) {
  double six = 0.0;
  for (std::size_t t = 0; t + 2 < d.indices.size(); t += 3) {
    const auto at = [&](std::size_t k) {
      const std::size_t i = d.indices[t + k];
      return core::Vector3(d.positions[3 * i], d.positions[3 * i + 1], d.positions[3 * i + 2]);
    };
    six += core::dot(at(0), core::cross(at(1), at(2)));
  }
  return six / 6.0;
}

// The distance of (x, y) from the profile, by a dense search and Newton.
double profile_distance(const geometry::BsplineCurve<Point3>& c, Point3 p) {
  p.z = 0;
  double best_t = 3.0, best = 1e300;
  for (int k = 0; k <= 600; ++k) {
    const double t = 3.0 + k * 1e-2;
    const double d = core::distance(c.evaluate(t), p);
    if (d < best) best = d, best_t = t;
  }
  double t = best_t;
  for (int it = 0; it < 20; ++it) {
    const core::Vector3 r = c.evaluate(t) - p;
    const core::Vector3 d1 = c.derivative(t), d2 = c.derivative_of_order(2, t);
    const double f = core::dot(r, d1), df = core::dot(d1, d1) + core::dot(r, d2);
    t = std::clamp(t - f / df, 3.0, 9.0);
  }
  return std::min(best, core::distance(c.evaluate(t), p));
}

// The fallback mesh of a periodic B-spline extrusion, with or without its
// seam line: closed at every tolerance (a column of grid points beside a
// boundary vertex leaves slivers that must stay), and on its surface.
TEST(StepFaceMeshing, APeriodicExtrusionMeshesClosedAndOnItsSurface) {
  for (const bool seam_line : {true, false})
  for (const double tolerance : {0.05, 0.01}) {
    SCOPED_TRACE(::testing::Message() << "seam line " << seam_line << ", tolerance " << tolerance);
    const meshing::StepBodyGeometry g = periodic_extrusion(seam_line);
    Meshed m;
    mesh_imported_step_bodies(m.result, "prism", std::nullopt, g, std::nullopt, tolerance,
                              "mesh only", m.notices);
    ASSERT_TRUE(m.result.has_value());
    EXPECT_EQ(m.result->dropped_faces, 0u);
    EXPECT_TRUE(meshing::closed_mesh_test(m.result->mesh));
    const meshing::DisplayMesh& d = m.result->mesh;
    const auto profile = hexagon_profile(0);
    double worst = 0.0;
    const auto& side = d.face_ranges[2];
    for (std::size_t t = side[0]; t < side[0] + side[1]; ++t) {
      const std::size_t i = d.indices[t];
      worst = std::max(worst, profile_distance(profile, Point3(d.positions[3 * i], d.positions[3 * i + 1], 0)));
    }
    // Chords of a convex profile cut inside it, by the chord tolerance.
    const double exact = 543.0700969564927;
    EXPECT_LT(mesh_volume(d), exact);
    EXPECT_GT(mesh_volume(d), 0.99 * exact);
    EXPECT_LT(worst, 1e-6);
  }
}

}  // namespace
}  // namespace vantorel::kernel::io

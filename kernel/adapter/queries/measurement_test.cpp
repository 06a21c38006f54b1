#include "kernel/adapter/queries/measurement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/adapter/queries/testing/turned_body_test_support.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/core/gauss_legendre.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::SurfaceFitKind;
using core::Point3;
using core::Vector3;
using testing::cube_shell;
using testing::inside_out;
using testing::solid_of;
constexpr double kPi = std::numbers::pi;

BodyMeasurement measured(const topology::Solid& solid) {
  KernelResult<BodyMeasurement> answer = measurement_operation(make_solid_handle(solid));
  EXPECT_TRUE(answer.has_value()) << answer.error();
  return answer.has_value() ? answer.value() : BodyMeasurement{};
}

// The sum of the triangles' cross products: the face's area-weighted normal
// as its triangles are wound.
Vector3 winding_normal(const FaceMeasurement& f) {
  Vector3 sum;
  for (const auto& t : f.triangles)
    sum += core::cross(f.positions[t[1]] - f.positions[t[0]], f.positions[t[2]] - f.positions[t[0]]);
  return sum;
}

// A 10-cube: six planes of area 100 centred on their faces, triangles and
// fitted normals both facing the way the faces do (out of the cube, or into
// it when every face is reversed), twelve straight edges of 257 samples.
// With a void the records run on across the shells.
TEST(Measurement, BoxFacesArePlanesWithExactAreasAndOrientedNormals) {
  struct Case {
    const char* name;
    topology::Solid solid;
    std::size_t faces;
    double outward;  // +1: normals leave the cube around (5, 5, 5), -1: they enter it
  };
  const Case cases[] = {
      {"cube", solid_of({cube_shell({0, 0, 0}, 10)}), 6, 1.0},
      {"reversed", solid_of({inside_out(cube_shell({0, 0, 0}, 10))}), 6, -1.0},
      {"with void", testing::cube_with_void(), 12, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BodyMeasurement m = measured(c.solid);
    ASSERT_EQ(m.faces.size(), c.faces);
    EXPECT_EQ(m.edges.size(), 2 * c.faces);
    EXPECT_NEAR(m.tolerance, 0.00002 * std::sqrt(300.0), 1e-15);
    for (std::uint32_t i = 0; i < m.faces.size(); ++i) {
      SCOPED_TRACE(i);
      const FaceMeasurement& f = m.faces[i];
      EXPECT_EQ(f.index, i);
      ASSERT_EQ(f.kind, SurfaceFitKind::Plane);
      ASSERT_TRUE(f.normal && f.origin);
      EXPECT_FALSE(f.axis || f.radius);
      const double side = i < 6 ? 10.0 : 4.0;
      EXPECT_NEAR(f.area, side * side, 1e-9);
      // The centroid is the middle of the face: on its plane, side / 2 from
      // the cube's centre.
      const Vector3 out = f.centroid - Point3(5, 5, 5);
      EXPECT_NEAR(std::abs(core::dot(out, *f.normal)), side / 2.0, 1e-9);
      EXPECT_NEAR(core::dot(*f.origin - f.centroid, *f.normal), 0.0, 1e-9);
      // The void's faces point into its hollow, which is out of the material.
      const double expected = i < 6 ? c.outward : -c.outward;
      EXPECT_GT(expected * core::dot(out, *f.normal), 0.0);
      EXPECT_GT(core::dot(winding_normal(f), *f.normal), 0.0);
    }
    for (std::uint32_t i = 0; i < m.edges.size(); ++i) {
      EXPECT_EQ(m.edges[i].index, i);
      EXPECT_EQ(m.edges[i].kind, api::EdgeKind::Line);
      EXPECT_EQ(m.edges[i].samples.size(), 257u);
      EXPECT_FALSE(m.edges[i].smooth);
    }
  }
}

// A square [-5, 5]² with a hole of radius 2 at its centre.
topology::Face square_with_hole() {
  using topology::Edge;
  using topology::Vertex;
  const Vertex c0({-5, -5, 0}), c1({5, -5, 0}), c2({5, 5, 0}), c3({-5, 5, 0});
  auto line = [](const Vertex& a, const Vertex& b) {
    return Edge(a, b, geometry::Curve(geometry::Line<Point3>{a.point(), b.point()}));
  };
  const Vertex h0({2, 0, 0}), h1({-2, 0, 0});
  const Edge upper(h0, h1, topology::testing::half_circle(2, 0, 0));
  const Edge lower(h1, h0, topology::testing::half_circle(2, 0, kPi));
  const topology::Wire outer{line(c0, c1), line(c1, c2), line(c2, c3), line(c3, c0)};
  const topology::Wire hole{lower.inverse(), upper.inverse()};
  return topology::Face::try_new({outer, hole},
                                 geometry::Surface(geometry::Plane{{-5, -5, 0}, {5, -5, 0}, {-5, 5, 0}}))
      .value();
}

// Curved boundaries and faces get the exact areas their meshes only
// approach: the plane's hole by its circular segments, the cylinder by its
// unrolled triangles, the sphere by its subdivision pushed onto it.
TEST(Measurement, RecognisedFormsGetTheirRefinedAreas) {
  const BodyMeasurement plate = measured(solid_of({{{square_with_hole()}}}));
  ASSERT_EQ(plate.faces.size(), 1u);
  EXPECT_EQ(plate.faces[0].kind, SurfaceFitKind::Plane);
  EXPECT_NEAR(plate.faces[0].area, 100.0 - 4.0 * kPi, 1e-9);
  EXPECT_EQ(plate.edges.size(), 6u);

  const BodyMeasurement cylinder = measured(solid_of({{solid::testing::cylinder(0, 0, 5, 0, 10)}}));
  ASSERT_EQ(cylinder.faces.size(), 4u);
  double side = 0.0, mesh_side = 0.0;
  for (int i : {2, 3}) {
    const FaceMeasurement& f = cylinder.faces[i];
    ASSERT_EQ(f.kind, SurfaceFitKind::Cylinder);
    EXPECT_NEAR(*f.radius, 5.0, 1e-6);
    EXPECT_NEAR(std::abs(f.axis->z), 1.0, 1e-9);
    side += f.area;
    for (const auto& t : f.triangles)
      mesh_side += core::magnitude(core::cross(f.positions[t[1]] - f.positions[t[0]],
                                               f.positions[t[2]] - f.positions[t[0]])) / 2.0;
  }
  EXPECT_NEAR(side, 100.0 * kPi, 1e-6);
  EXPECT_LT(mesh_side, side - 1e-7);  // the chords cut the mesh short
  for (int i : {0, 1}) EXPECT_NEAR(cylinder.faces[i].area, 25.0 * kPi, 1e-9);

  // A sphere without edges has no box to measure by; its face is measured
  // on a mesh of its own.
  const std::vector<topology::Face> ball = solid::testing::sphere({1, 2, 3}, 3);
  const meshing::MeshShell meshed = tessellate_shells(ball, 0.001);
  const FaceMeasurement sphere = measure_face(meshed.faces.at(0).surface_handle().get(), ball[0], 0);
  EXPECT_EQ(sphere.kind, SurfaceFitKind::Sphere);
  EXPECT_NEAR(sphere.origin->x, 1.0, 1e-6);
  EXPECT_NEAR(*sphere.radius, 3.0, 1e-6);
  EXPECT_NEAR(sphere.area, 36.0 * kPi, 1e-5 * 36.0 * kPi);
}

// A freeform face is named by no form; its area is its surface's own
// (|S_u × S_v| over its whole parameter square here, by a Gauss rule of 40
// × 40 points), which its mesh missed by 5.3e-6.
TEST(Measurement, FreeformFacesTakeTheirSurfacesAreaAndBadFacesTheEmptyRecord) {
  const solid::testing::SplineBlock block = solid::testing::spline_block(
      1, 0, 4, 0, 4, 0, [](double u, double v) { return 2.0 + u * u * v - 0.5 * v * v; });
  const BodyMeasurement m = measured(solid_of({{block.faces}}));
  int freeform = 0;
  for (const FaceMeasurement& f : m.faces) {
    if (f.kind != SurfaceFitKind::None) continue;
    ++freeform;
    EXPECT_FALSE(f.normal || f.axis || f.origin || f.radius);
    const geometry::Surface surface = block.faces.at(f.index).surface();
    const auto [u, v] = surface.parameter_range();
    const core::GaussLegendreRule rule = core::gauss_legendre_rule(40);
    const double u0 = u.first.value, u1 = u.second.value, v0 = v.first.value, v1 = v.second.value;
    double area = 0.0;
    for (std::size_t i = 0; i < rule.nodes.size(); ++i)
      for (std::size_t j = 0; j < rule.nodes.size(); ++j) {
        const double s = u0 + (u1 - u0) * (rule.nodes[i] + 1) / 2, t = v0 + (v1 - v0) * (rule.nodes[j] + 1) / 2;
        area += rule.weights[i] * rule.weights[j] *
                core::magnitude(core::cross(surface.u_derivative(s, t), surface.v_derivative(s, t)));
      }
    area *= (u1 - u0) * (v1 - v0) / 4;
    EXPECT_NEAR(f.area, area, 1e-10 * area);
  }
  EXPECT_EQ(freeform, 1);

  // A corner past the positions stops that face's measuring only.
  mesh::PolygonMesh broken;
  broken.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  broken.tri_faces.push_back({testing::corner(0), testing::corner(1), testing::corner(7)});
  const topology::Face face = cube_shell({0, 0, 0}, 1).faces[0];
  auto empty_record = [](std::uint32_t index) {
    FaceMeasurement record;
    record.index = index;
    return record;
  };
  EXPECT_EQ(measure_face(broken, face, 3), empty_record(3));
  EXPECT_EQ(measure_face(std::nullopt, face, 4), empty_record(4));
}

TEST(Measurement, MeshOnlyBodiesAreRefusedAndCancellationWins) {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->reason = "open mesh";
  body->mass.bbox = {{0, 0, 0}, {1, 1, 1}};
  const KernelResult<BodyMeasurement> mesh = measurement_operation(make_mesh_only_handle(body));
  ASSERT_FALSE(mesh.has_value());
  EXPECT_EQ(mesh.error(), mesh_only_error("open mesh"));
  EXPECT_EQ(mesh.error().kind, KernelErrorKind::MeshOnly);

  EXPECT_EQ(measurement_operation(make_solid_handle(solid_of({}))).error(),
            KernelError::invalid("empty solid"));
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  token.cancel();
  EXPECT_EQ(measurement_operation(make_solid_handle(solid_of({cube_shell({0, 0, 0}, 1)}))).error(),
            cancelled_error());
}

using testing::made;

// Bodies the part regeneration makes (rounded blocks, a rounded rim, a
// bored block), each face's area against its closed form and the faces
// named by the form they are. A round ends on a block's side in a polyline
// through its arc's points: its cylinder was not recognised through the
// mesh points on that polyline (kind none, the mesh area 2.4e-5 short),
// and the side's boundary integral took the polyline's chords (5.3e-5 of a
// side of 40 × 30 × 20 under a round of 5). A removed edge of length L
// turns a strip of 2r into a quarter turn πr/2 · L, and each side the
// round ends on loses the corner r² − πr²/4.
TEST(Measurement, FacesOfRoundedAndBoredBodiesMeasureTheirClosedFormsAndForms) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  constexpr double pi = kPi;
  // `faces` of that kind (and radius, where there is one) whose area is `area`.
  struct Faces {
    SurfaceFitKind kind;
    std::optional<double> radius;
    double area;
    std::size_t faces;
    std::optional<double> major_radius = std::nullopt;  // tori: their spline patches' fitted one
  };
  struct Case {
    std::string name;
    std::function<api::ShapeHandle()> body;
    double area;  // the body's (0: its mass properties' area)
    std::vector<Faces> expected;
  };
  const auto rounded = [&](Point3 size, double r, std::function<bool(const api::ListedEdge&)> pick) {
    const api::ShapeHandle box = made(ops.box({0, 0, 0}, size));
    std::vector<std::uint32_t> ids;
    for (const api::ListedEdge& e : ops.edge_listing(box).value())
      if (pick(e)) ids.push_back(e.index);
    return made(ops.fillet(box, ids, r, api::EdgeBlend::Fillet));
  };
  const auto corner_left = [](double r) { return r * r - pi * r * r / 4; };
  // The edge along x at y = 0, z = c rounded r.
  const auto edge_along_x = [&](double a, double b, double c, double r, double z) {
    return Case{"block " + std::to_string(a) + " edge along x at z " + std::to_string(z) + " rounded " +
                    std::to_string(r),
                [=] {
                  return rounded({a, b, c}, r, [z](const api::ListedEdge& e) {
                    return e.start.y == 0 && e.end.y == 0 && e.start.z == z && e.end.z == z;
                  });
                },
                2 * (a * b + a * c + b * c) - 2 * r * a + pi * r / 2 * a - 2 * corner_left(r),
                {{SurfaceFitKind::Plane, std::nullopt, b * c - corner_left(r), 2},
                 {SurfaceFitKind::Plane, std::nullopt, a * (b - r), 1},
                 {SurfaceFitKind::Plane, std::nullopt, a * (c - r), 1},
                 {SurfaceFitKind::Cylinder, r, pi * r / 2 * a, 1}}};
  };
  // The four edges along z rounded r: top and bottom bounded by arcs.
  const auto upright_edges = [&](double a, double b, double c, double r) {
    return Case{"block " + std::to_string(a) + " four upright edges rounded " + std::to_string(r),
                [=] {
                  return rounded({a, b, c}, r, [](const api::ListedEdge& e) {
                    return e.start.x == e.end.x && e.start.y == e.end.y;
                  });
                },
                2 * (a * b - 4 * corner_left(r)) + c * (2 * (a + b) - 8 * r + 2 * pi * r),
                {{SurfaceFitKind::Plane, std::nullopt, a * b - 4 * corner_left(r), 2},
                 {SurfaceFitKind::Plane, std::nullopt, (a - 2 * r) * c, 2},
                 {SurfaceFitKind::Plane, std::nullopt, (b - 2 * r) * c, 2},
                 {SurfaceFitKind::Cylinder, r, pi * r / 2 * c, 4}}};
  };
  // A block bored through along z by a hole of radius r: its wall in four
  // quarters, top and bottom bounded by the hole's circle.
  const auto bored = [&](double a, double b, double c, double r) {
    return Case{"block " + std::to_string(a) + " bored " + std::to_string(r),
                [=, &ops] {
                  return made(ops.boolean(made(ops.box({0, 0, 0}, {a, b, c})),
                                          made(ops.cylinder({a / 2, b / 2, -1}, {0, 0, 1}, r, c + 2)),
                                          api::BooleanKind::Cut));
                },
                2 * (a * b + a * c + b * c) - 2 * pi * r * r + 2 * pi * r * c,
                {{SurfaceFitKind::Plane, std::nullopt, a * b - pi * r * r, 2},
                 {SurfaceFitKind::Cylinder, r, pi * r * c / 2, 4}}};
  };
  // A cylinder R h whose top rim is rounded r: the round is a quarter of a
  // tube about the circle of R − r, in four faces (Pappus: its profile's
  // arc πr/2 about a centroid at R − r + 2r/π).
  const auto rim = [&](double R, double h, double r) {
    const double round = 2 * pi * r * ((R - r) * pi / 2 + r);
    return Case{"cylinder " + std::to_string(R) + " rim rounded " + std::to_string(r),
                [=, &ops] {
                  const api::ShapeHandle cylinder = made(ops.cylinder({0, 0, 0}, {0, 0, 1}, R, h));
                  std::vector<std::uint32_t> rims;
                  for (const api::ListedEdge& e : ops.edge_listing(cylinder).value())
                    if (e.start.z == h && e.end.z == h) rims.push_back(e.index);
                  return made(ops.fillet(cylinder, rims, r, api::EdgeBlend::Fillet));
                },
                pi * R * R + pi * (R - r) * (R - r) + 2 * pi * R * (h - r) + round,
                {{SurfaceFitKind::Plane, std::nullopt, pi * R * R, 1},
                 {SurfaceFitKind::Plane, std::nullopt, pi * (R - r) * (R - r), 1},
                 {SurfaceFitKind::Cylinder, R, pi * R * (h - r) / 2, 4},
                 {SurfaceFitKind::Torus, r, round / 4, 4, R - r}}};
  };
  // A block whose upright edges are rounded R and then its top edges r:
  // each top corner a quarter turn of a quarter tube about the upright
  // round's axis, its tube centres R − r from it (Pappus again).
  const auto torus_corners = [&](double a, double b, double c, double R, double r) {
    const double corner = pi * pi * r * (R - r) / 4 + pi * r * r / 2;
    return Case{"block " + std::to_string(a) + " corners rounded " + std::to_string(R) + " then " +
                    std::to_string(r),
                [=, &ops] {
                  const api::ShapeHandle upright = rounded({a, b, c}, R, [](const api::ListedEdge& e) {
                    return e.start.x == e.end.x && e.start.y == e.end.y;
                  });
                  std::vector<std::uint32_t> ids;
                  for (const api::ListedEdge& e : ops.edge_listing(upright).value())
                    if (e.start.z == c && e.end.z == c) ids.push_back(e.index);
                  return made(ops.fillet(upright, ids, r, api::EdgeBlend::Fillet));
                },
                0.0,
                {{SurfaceFitKind::Torus, r, corner, 4, R - r}}};
  };
  const Case cases[] = {
      edge_along_x(40, 30, 20, 5, 20), edge_along_x(20, 16, 24, 3, 0), edge_along_x(75, 12, 8, 2.5, 8),
      upright_edges(60, 40, 15, 6),    upright_edges(80, 50, 15, 3),   bored(30, 20, 10, 4),
      rim(5, 10, 1),                   rim(12, 6, 2.5),                torus_corners(60, 40, 15, 6, 2),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const api::ShapeHandle body = c.body();
    const BodyMeasurement m = measured(*solid_from_shape(body).value());
    double sum = 0.0;
    for (const FaceMeasurement& f : m.faces) sum += f.area;
    const double area = c.area > 0.0 ? c.area : mass_properties_operation(body).value().area;
    EXPECT_NEAR(sum, area, 1e-9 * area);
    for (const FaceMeasurement& f : m.faces) EXPECT_FALSE(f.area_from_mesh) << f.index;
    for (const Faces& e : c.expected) {
      SCOPED_TRACE(std::to_string(static_cast<int>(e.kind)) + " of area " + std::to_string(e.area));
      std::size_t found = 0;
      for (const FaceMeasurement& f : m.faces) {
        if (f.kind != e.kind || std::abs(f.area - e.area) > 1e-9 * e.area) continue;
        if (e.radius.has_value() != f.radius.has_value()) continue;
        if (e.radius && std::abs(*f.radius - *e.radius) > 1e-6 * *e.radius) continue;
        if (e.major_radius.has_value() != f.major_radius.has_value()) continue;
        if (e.major_radius && std::abs(*f.major_radius - *e.major_radius) > 1e-6 * *e.major_radius)
          continue;
        ++found;
      }
      EXPECT_EQ(found, e.faces);
    }
  }
}

// A face on a torus surface gives that torus, not the one its mesh fits:
// centre, axis and both radii to the last few ulps, under placements that
// turn, move and scale it, thin tubes and fat ones.
TEST(Measurement, AToroidalFaceGivesItsOwnTorus) {
  struct Case {
    double major, minor;
    double tilt, scale;  // turned about x by `tilt`, then scaled
    Vector3 move;
  };
  const Case cases[] = {
      {10, 2, 0, 1, {0, 0, 0}}, {25, 1, 0.7, 1, {3, -4, 5}}, {6, 5, 2.1, 2.5, {-10, 0, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + " " + std::to_string(c.minor) + " tilt " +
                 std::to_string(c.tilt));
    const double k = c.scale, co = std::cos(c.tilt), si = std::sin(c.tilt);
    const core::Matrix4 placement =
        core::Matrix4::from_cols({k, 0, 0, 0}, {0, k * co, k * si, 0}, {0, -k * si, k * co, 0},
                                 {c.move.x, c.move.y, c.move.z, 1});
    const Point3 centre{1, 2, 3};
    const geometry::Surface ring(
        geometry::ToroidalSurface{geometry::Torus{centre, c.major, c.minor}, placement, true});
    const BodyMeasurement m = measured(solid_of({topology::Shell{
        {topology::Face::new_unchecked({}, topology::Shared<geometry::Surface>(ring))}}}));
    ASSERT_EQ(m.faces.size(), 1u);
    const FaceMeasurement& f = m.faces[0];
    ASSERT_EQ(f.kind, SurfaceFitKind::Torus);
    ASSERT_TRUE(f.origin && f.axis && f.radius && f.major_radius);
    // The fit to the face's mesh comes within some hundred ulps of these;
    // the surface's own torus gives them to the last few.
    EXPECT_DOUBLE_EQ(*f.major_radius, k * c.major);
    EXPECT_DOUBLE_EQ(*f.radius, k * c.minor);
    EXPECT_EQ(*f.origin, core::transform_point(placement, centre));
    EXPECT_NEAR(std::abs(core::dot(*f.axis, Vector3(0, -si, co))), 1.0, 1e-14);
  }
}

// Where the surface measure does not take a curved body's shell, its faces
// keep their meshes' areas, and the records say so: a cylinder whose top
// plane is tilted off its rim circle (as a file's face may lie beside its
// edges) is refused by that measure, while the true cylinder's areas are
// its closed forms.
TEST(Measurement, FacesOfAShellTheSurfaceMeasureRefusesSayTheirAreasAreTheMeshes) {
  struct Case {
    double radius, height, tilt;  // the top plane turned by `tilt` about a line across its centre
  };
  const Case cases[] = {{5, 10, 0}, {2, 30, 0}, {5, 10, 1e-4}, {5, 10, 1e-3}, {2, 30, 3e-4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.radius) + " x " + std::to_string(c.height) + " tilt " +
                 std::to_string(c.tilt));
    std::vector<topology::Face> faces = solid::testing::cylinder(0, 0, c.radius, 0, c.height);
    std::size_t tilted = 0;
    for (topology::Face& face : faces) {
      const geometry::Surface surface = face.surface();
      const auto* plane = std::get_if<geometry::Plane>(&surface.kind);
      if (plane == nullptr || std::abs(plane->o.z - c.height) > 1e-12) continue;
      const core::Matrix4 turn = core::Matrix4::from_translation({0, 0, c.height}) *
                                 core::Matrix4::from_axis_angle({1, 0, 0}, c.tilt) *
                                 core::Matrix4::from_translation({0, 0, -c.height});
      face.set_surface_handle(topology::Shared<geometry::Surface>(geometry::Plane{
          core::transform_point(turn, plane->o), core::transform_point(turn, plane->p),
          core::transform_point(turn, plane->q)}));
      ++tilted;
    }
    ASSERT_EQ(tilted, 1u);
    const BodyMeasurement m = measured(solid_of({{faces}}));
    ASSERT_EQ(m.faces.size(), 4u);
    double sum = 0.0;
    for (const FaceMeasurement& f : m.faces) {
      EXPECT_EQ(f.area_from_mesh, c.tilt != 0.0) << f.index;
      sum += f.area;
    }
    const double area = 2 * kPi * c.radius * (c.radius + c.height);
    if (c.tilt == 0.0) {
      EXPECT_NEAR(sum, area, 1e-9 * area);
    } else {
      EXPECT_NEAR(sum, area, 1e-3 * area);
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

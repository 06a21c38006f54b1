// Chamfers and rounds along rims through the whole fillet operation: the
// blend faces lie on the exact cone or torus, their edges on the exact
// circles and profiles, and the volume is the closed form. The engine alone
// left the chamfer's contact edge on the plane as chords (1.6e-3 mm inside
// r 9 on a pin of r 10) and the pin's volume 5.4e-2 below the closed form.
#include "kernel/adapter/fillets/rim_blends.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/body_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/step_export.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
#include "kernel/adapter/import/step_import.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/revolve.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using Ids = std::vector<std::uint32_t>;

constexpr double kPi = std::numbers::pi;
constexpr double kSliver = 1 - kPi / 4;  // area per d² between a round and its corner
// Distance of the sliver's centroid from either face, per d.
const double kCentroid = (10 - 3 * kPi) / (12 - 3 * kPi);
// Exact geometry evaluated in doubles, on a model some tens of millimetres across.
constexpr double kExact = 1e-9;

const topology::Solid& solid_of(const api::ShapeHandle& body) { return *solid_from_shape(body).value(); }

// One rim of a row and the sides of its blend: the plane face lies at
// s·d beyond the rim's radius, the cylinder face at t·d along its axis.
struct Side {
  Rim rim;
  double s, t;
};

// (ρ, h) of p about the rim.
std::pair<double, double> axial(const Rim& rim, const Point3& p) {
  const double h = core::dot(p - rim.centre, rim.axis);
  return {core::magnitude(p - rim.centre - rim.axis * h), h};
}

// How far p lies from the exact blend of the side, in its meridian plane.
double off_blend(const Side& side, const Point3& p, double d, bool chamfer) {
  const auto [rho, h] = axial(side.rim, p);
  const double r = side.rim.radius;
  if (chamfer) return std::abs((rho - r) / side.s + h / side.t - d) / std::numbers::sqrt2;
  return std::abs(std::hypot(rho - (r + side.s * d), h - side.t * d) - d);
}

struct Row {
  const char* name;
  std::function<api::ShapeHandle()> body;
  std::vector<Side> sides;
  bool chamfer;
  double size;
  double volume;            // closed form of the result
  double measure;           // relative bound on the volume measured (a boolean's operands measure to ~2e-8)
  std::size_t blend_faces;  // faces on a surface of revolution after
};

Ids rim_edges(const api::ShapeHandle& body, const std::vector<Side>& sides) {
  Ids ids;
  const auto edges = solid_unique_edges(solid_of(body).boundaries());
  for (std::uint32_t i = 0; i < edges.size(); ++i)
    for (const Side& side : sides) {
      bool on = true;
      for (const Point3& p : sample_edge_points(edges[i], 4)) {
        const auto [rho, h] = axial(side.rim, p);
        on = on && std::abs(rho - side.rim.radius) < 1e-9 && std::abs(h) < 1e-9;
      }
      if (on) {
        ids.push_back(i);
        break;
      }
    }
  return ids;
}

TEST(RimBlends, ChamfersAndRoundsOfRimsAreConesAndToriBetweenCircles) {
  const double R = 10, H = 60, d = 1, hole = 5;
  const auto pin = [&] { return cylinder_operation({0, 0, 0}, {0, 0, 1}, R, H).value(); };
  const auto plate = [] { return box_operation({-20, -20, -10}, {20, 20, 0}).value(); };
  const auto drilled = [&] {
    const auto drill = cylinder_operation({0, 0, -11}, {0, 0, 1}, hole, 12).value();
    return boolean_operation(plate(), drill, api::BooleanKind::Cut).value();
  };
  const auto bossed = [&] {
    const auto boss = cylinder_operation({0, 0, -5}, {0, 0, 1}, hole, 15).value();
    return boolean_operation(plate(), boss, api::BooleanKind::Union).value();
  };
  const Rim bottom{{0, 0, 0}, {0, 0, 1}, R}, top{{0, 0, H}, {0, 0, 1}, R};
  const Rim mouth{{0, 0, 0}, {0, 0, 1}, hole};
  const double cylinder = kPi * R * R * H, slab = 40 * 40 * 10, bore = kPi * hole * hole * 10;
  const double boss = kPi * hole * hole * 10;
  const Row rows[] = {
      {"pin, both ends chamfered", pin, {{bottom, -1, 1}, {top, -1, -1}}, true, d,
       cylinder - 2 * kPi * (R - d / 3) * d * d, 1e-8, 8},
      {"pin, both ends rounded", pin, {{bottom, -1, 1}, {top, -1, -1}}, false, d,
       cylinder - 2 * 2 * kPi * (R - kCentroid * d) * kSliver * d * d, 1e-6, 8},  // its small radius no longer sets every mesh
      {"mouth of a hole, chamfered", drilled, {{mouth, 1, -1}}, true, d,
       slab - bore - kPi * (hole + d / 3) * d * d, 5e-8, 4},
      {"foot of a boss, rounded", bossed, {{mouth, 1, 1}}, false, d,
       slab + boss + 2 * kPi * (hole + kCentroid * d) * kSliver * d * d, 5e-8, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const api::ShapeHandle body = row.body();
    const std::string before = serialize_body_operation(body).value();
    const Ids ids = rim_edges(body, row.sides);
    ASSERT_FALSE(ids.empty());
    const auto result = fillet_operation(body, ids, row.size, row.chamfer);
    ASSERT_TRUE(result.has_value()) << result.error();
    const topology::Solid& solid = solid_of(result.value());
    const ValidityReport report = validity_check(solid, check_face_wires);
    EXPECT_TRUE(report.valid) << report.message.value_or("");
    EXPECT_NEAR(*solid_volume(solid), row.volume, row.measure * row.volume);
    EXPECT_EQ(serialize_body_operation(body).value(), before);

    // The STEP file keeps the volume (read back, a body measures to about
    // 4e-7: the plain pin comes back 4.3e-7 above its closed form).
    const std::vector<api::ShapeHandle> exported{result.value()};
    const auto text = export_step(exported, "rim");
    ASSERT_TRUE(text.has_value()) << text.error();
    const auto imported = import_step_file(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), {});
    ASSERT_TRUE(imported.has_value()) << imported.error();
    ASSERT_EQ(imported->bodies.size(), 1u);
    EXPECT_NEAR(*solid_volume(solid_of(imported->bodies[0].shape)), row.volume, 1e-6 * row.volume);

    // Every blend face and its four edges on the exact blend of one rim.
    std::size_t blends = 0;
    for (const topology::Face& face : solid.boundaries()[0].faces) {
      const geometry::Surface surface = face.surface();
      if (!std::holds_alternative<geometry::RevolutedCurve>(surface.kind)) continue;
      ++blends;
      std::vector<Point3> points;
      for (const topology::Edge& e : face.boundaries()[0])
        for (const Point3& p : sample_edge_points(e, 16)) points.push_back(p);
      const auto [t, theta] = surface.parameter_range();
      for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j)
          points.push_back(surface.evaluate(t.first.value + (t.second.value - t.first.value) * i / 8,
                                            theta.first.value + (theta.second.value - theta.first.value) * j / 8));
      const Side* side = nullptr;
      for (const Side& s : row.sides)
        if (off_blend(s, points.front(), row.size, row.chamfer) < 1e-6) side = &s;
      ASSERT_NE(side, nullptr);
      double worst = 0.0;
      for (const Point3& p : points) worst = std::max(worst, off_blend(*side, p, row.size, row.chamfer));
      EXPECT_LT(worst, kExact);
    }
    EXPECT_EQ(blends, row.blend_faces);
  }
}

// A block's upright edges rounded, then its top outline rounded or
// chamfered as one chain: each arc's blend (a torus or a cone) meets the
// straight blends beside it in the meridian through the arc's end. The
// engine ended some arcs' blends some 1e-3 mm along the top face from there,
// where the top, the arc's blend and the straight blend touch; placed at
// that angle, the edge across stood off the straight blend's face, edges
// ended up to 2.2e-3 mm from their vertices, and a 60 × 40 × 15 block
// rounded 6, then 2, measured 9.1e-7 below its closed form, some faces
// 1.7e-5 short of theirs.
TEST(RimBlends, BlendsOfARoundedBlocksTopOutlineMeetAtTheArcsEnds) {
  struct Block {
    double a, b, h, r, d;  // size, upright rounds, top blend
    bool chamfer;
  };
  const Block rows[] = {
      {60, 40, 15, 6, 2, false}, {30, 20, 10, 4, 2, false}, {60, 40, 15, 7, 2, false},
      {60, 40, 20, 6, 2, false}, {60, 40, 15, 6, 1, false}, {40, 40, 15, 6, 2, false},
      // Rows measured right before, their ends off by 1.8e-9 to 4.5e-8 at most.
      {80, 50, 15, 6, 3, false}, {60, 40, 15, 3, 2, false},
      // Chamfers, whose cones met their neighbours where they should.
      {60, 40, 15, 6, 2, true},  {30, 20, 10, 4, 2, true},
  };
  for (const Block& k : rows) {
    SCOPED_TRACE(testing::Message() << k.a << " x " << k.b << " x " << k.h << " rounded " << k.r
                                    << (k.chamfer ? ", chamfered " : ", rounded ") << k.d);
    const api::ShapeHandle box = box_operation({0, 0, 0}, {k.a, k.b, k.h}).value();
    const auto edges_where = [](const api::ShapeHandle& body, auto keep) {
      Ids ids;
      const auto edges = solid_unique_edges(solid_of(body).boundaries());
      for (std::uint32_t i = 0; i < edges.size(); ++i)
        if (keep(edges[i].front().point(), edges[i].back().point())) ids.push_back(i);
      return ids;
    };
    const auto upright = edges_where(box, [](const Point3& p, const Point3& q) { return p.x == q.x && p.y == q.y; });
    const auto rounded = fillet_operation(box, upright, k.r, false);
    ASSERT_TRUE(rounded.has_value()) << rounded.error();
    const auto top = edges_where(rounded.value(), [&](const Point3& p, const Point3& q) {
      return std::abs(p.z - k.h) < 1e-9 && std::abs(q.z - k.h) < 1e-9;
    });
    ASSERT_EQ(top.size(), 8u);
    const auto result = fillet_operation(rounded.value(), top, k.d, k.chamfer);
    ASSERT_TRUE(result.has_value()) << result.error();
    const topology::Solid& solid = solid_of(result.value());
    const ValidityReport report = validity_check(solid, check_face_wires);
    EXPECT_TRUE(report.valid) << report.message.value_or("");

    // Every edge's curve ends at its vertices.
    double gap = 0.0;
    for (const topology::Edge& e : solid_unique_edges(solid.boundaries())) {
      const geometry::Curve curve = e.curve();
      const auto [t0, t1] = curve.parameter_range();
      gap = std::max({gap, core::distance(curve.evaluate(t0), e.vertices().first.point()),
                      core::distance(curve.evaluate(t1), e.vertices().second.point())});
    }
    EXPECT_LT(gap, 1e-12 * k.a);

    // Volume and area against their closed forms: the straight blends'
    // sections along the top edges, the arcs' by Pappus about the upright axes.
    const double d = k.d, r = k.r, inner = r - d;
    const double straight = 2 * (k.a - 2 * r) + 2 * (k.b - 2 * r);
    const double section = k.chamfer ? d * d / 2 : kSliver * d * d;
    const double centroid = k.chamfer ? r - d / 3 : inner + d * d * d / 6 / section;
    const double volume = k.h * (k.a * k.b - (4 - kPi) * r * r) - section * (straight + 2 * kPi * centroid);
    const double blends = k.chamfer ? d * std::numbers::sqrt2 * (straight + kPi * (r + inner))
                                    : kPi * d / 2 * straight + 2 * kPi * d * (inner * kPi / 2 + d);
    const double area = (k.a - 2 * d) * (k.b - 2 * d) - (4 - kPi) * inner * inner + k.a * k.b -
                        (4 - kPi) * r * r + straight * (k.h - d) + 2 * kPi * r * (k.h - d) + blends;
    const auto measured = mass_properties_operation(result.value());
    ASSERT_TRUE(measured.has_value()) << measured.error();
    EXPECT_NEAR(measured->volume, volume, kExact * volume);
    EXPECT_NEAR(measured->area, area, kExact * area);
  }
}

// ---- rims of cones

// A point of the meridian plane (ρ, h).
struct Meridian {
  double rho, h;
};

// The ball of radius d in the corner where the plane h = 0 (leaving the rim
// towards ρ − R of sign s) meets the line from the rim along the unit
// direction (gr, gh): its centre lies d from both lines on the side of
// each line that holds the other, its contacts are its feet on them.
struct Ball {
  Meridian rim, plane, other, centre;
};
Ball ball_in_corner(double R, double s, double gr, double gh, double d) {
  const double side = gh > 0 ? 1 : -1;  // the centre's side of the plane
  // On the other line, the normal (gh, −gr) turned towards the plane's direction.
  const double nr = gh * s > 0 ? gh : -gh, nh = gh * s > 0 ? -gr : gr;
  // Centre: h = side·d and (c − rim)·n = d.
  const double h = side * d, rho = R + (d - nh * h) / nr;
  const double along = (rho - R) * gr + h * gh;
  return {{R, 0}, {rho, 0}, {R + along * gr, along * gh}, {rho, h}};
}

// Area and the centroid's radius of the corner's region that the blend
// takes away: the triangle rim-contact-contact for a chamfer, less the
// ball's sector between the contacts for a round.
std::pair<double, double> removed_section(const Ball& b, double d, bool chamfer) {
  const auto cross = [](const Meridian& o, const Meridian& p, const Meridian& q) {
    return (p.rho - o.rho) * (q.h - o.h) - (p.h - o.h) * (q.rho - o.rho);
  };
  const double triangle = std::abs(cross(b.rim, b.plane, b.other)) / 2;
  const double triangle_rho = (b.rim.rho + b.plane.rho + b.other.rho) / 3;
  if (chamfer) return {triangle, triangle_rho};
  // Kite rim-contact-centre-contact less the sector of the arc φ.
  const double kite_half = std::abs(cross(b.centre, b.plane, b.rim)) / 2;
  const double kite = 2 * kite_half;
  const double kite_rho = (kite_half * (b.rim.rho + b.plane.rho + b.centre.rho) / 3 +
                           kite_half * (b.rim.rho + b.other.rho + b.centre.rho) / 3) / kite;
  const double chord = std::hypot(b.plane.rho - b.other.rho, b.plane.h - b.other.h);
  const double phi = 2 * std::asin(chord / (2 * d));
  const double sector = phi * d * d / 2;
  const double to_arc = 4 * d * std::sin(phi / 2) / (3 * phi);  // sector centroid from the centre
  const double mid_rho = (b.plane.rho + b.other.rho) / 2 - b.centre.rho;
  const double mid_h = (b.plane.h + b.other.h) / 2 - b.centre.h;
  const double sector_rho = b.centre.rho + to_arc * mid_rho / std::hypot(mid_rho, mid_h);
  const double area = kite - sector;
  return {area, (kite * kite_rho - sector * sector_rho) / area};
}

// A frustum of radii R0 at z 0 and R1 at z H (R1 = 0: a cone to its apex),
// revolved from its half-section in the plane y = 0.
api::ShapeHandle frustum(double R0, double R1, double H) {
  std::vector<Point3> points{{0, 0, 0}, {R0, 0, 0}};
  if (R1 > 0) points.push_back({R1, 0, H});
  points.push_back({0, 0, H});
  std::vector<std::size_t> loop;
  for (std::size_t i = 0; i < points.size(); ++i) loop.push_back(i);
  const auto face = make_face_handle(topology::testing::build_shell(points, {{loop}}).faces.front());
  return revolve_operation(face, {0, 0, 0}, {0, 0, 1}, 360).value();
}

// A plane meeting a cone along a circle: the ball touches both faces
// d·cot(θ/2) from the rim. The engine alone left the chamfers' contact edges
// as chords and their volumes 3e-7 to 4.5e-5 low (the bottom rim of a 20°
// frustum chamfered 1: 1.3e-5), and no blend face on its cone or torus.
TEST(RimBlends, ChamfersAndRoundsOfConeRimsAreConesAndToriOfTheRollingBall) {
  struct ConeRow {
    const char* name;
    double half_angle_degrees;
    bool apex;  // a cone to its apex, else a frustum of height H
    bool top;   // the frustum's rim at z H, else the one at z 0
    bool chamfer;
    double size;
  };
  const double R0 = 10, H = 20;
  const ConeRow rows[] = {
      {"20°, bottom rim chamfered 1", 20, false, false, true, 1},
      {"20°, bottom rim rounded 1", 20, false, false, false, 1},
      {"10°, bottom rim chamfered 1.5", 10, false, false, true, 1.5},
      {"10°, top rim rounded 1", 10, false, true, false, 1},
      {"20°, top rim chamfered 0.5", 20, false, true, true, 0.5},
      {"cone to its apex, 30°, rim rounded 1", 30, true, false, false, 1},
      {"cone to its apex, 45°, rim chamfered 2", 45, true, false, true, 2},
  };
  for (const ConeRow& row : rows) {
    SCOPED_TRACE(row.name);
    const double a = row.half_angle_degrees * kPi / 180;
    const double height = row.apex ? R0 / std::tan(a) : H;
    const double R1 = row.apex ? 0 : R0 - H * std::tan(a);
    const api::ShapeHandle body = frustum(R0, R1, height);
    const double cone = kPi * height / 3 * (R0 * R0 + R0 * R1 + R1 * R1);
    // The rim, the side towards the axis on its plane, and the cone's direction from it.
    const double R = row.top ? R1 : R0, z = row.top ? height : 0;
    const double gr = row.top ? std::sin(a) : -std::sin(a), gh = row.top ? -std::cos(a) : std::cos(a);
    const Ball ball = ball_in_corner(R, -1, gr, gh, row.size);
    const auto [area, rho] = removed_section(ball, row.size, row.chamfer);
    const double volume = cone - 2 * kPi * rho * area;

    const Side side{{{0, 0, z}, {0, 0, 1}, R}, -1, row.top ? -1.0 : 1.0};
    const Ids ids = rim_edges(body, {side});
    ASSERT_FALSE(ids.empty());
    const auto result = fillet_operation(body, ids, row.size, row.chamfer);
    ASSERT_TRUE(result.has_value()) << result.error();
    const topology::Solid& solid = solid_of(result.value());
    const ValidityReport report = validity_check(solid, check_face_wires);
    EXPECT_TRUE(report.valid) << report.message.value_or("");
    EXPECT_NEAR(*solid_volume(solid), volume, 2e-7 * volume);

    const std::vector<api::ShapeHandle> exported{result.value()};
    const auto text = export_step(exported, "cone rim");
    ASSERT_TRUE(text.has_value()) << text.error();
    const auto imported = import_step_file(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), {});
    ASSERT_TRUE(imported.has_value()) << imported.error();
    ASSERT_EQ(imported->bodies.size(), 1u);
    EXPECT_NEAR(*solid_volume(solid_of(imported->bodies[0].shape)), volume, 1e-6 * volume);

    // The blend faces (surfaces of revolution whose edges lie on the ball's
    // cone or sphere) and their edges and surfaces on it.
    const auto off = [&](const Point3& p) {
      const auto [r, h] = axial(side.rim, p);
      if (!row.chamfer) return std::abs(std::hypot(r - ball.centre.rho, h - ball.centre.h) - row.size);
      const double dr = ball.other.rho - ball.plane.rho, dh = ball.other.h - ball.plane.h;
      return std::abs(dr * (h - ball.plane.h) - dh * (r - ball.plane.rho)) / std::hypot(dr, dh);
    };
    std::size_t blends = 0;
    for (const topology::Face& face : solid.boundaries()[0].faces) {
      const geometry::Surface surface = face.surface();
      if (!std::holds_alternative<geometry::RevolutedCurve>(surface.kind)) continue;
      double worst = 0.0;
      for (const topology::Edge& e : face.boundaries()[0])
        for (const Point3& p : sample_edge_points(e, 16)) worst = std::max(worst, off(p));
      if (worst > 1e-3) continue;  // the cone's own face
      ++blends;
      const auto [t, theta] = surface.parameter_range();
      for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j)
          worst = std::max(worst, off(surface.evaluate(t.first.value + (t.second.value - t.first.value) * i / 8,
                                                       theta.first.value + (theta.second.value - theta.first.value) * j / 8)));
      EXPECT_LT(worst, kExact);
    }
    EXPECT_EQ(blends, 4u);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

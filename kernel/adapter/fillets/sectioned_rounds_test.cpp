// Rounded prisms judged by their horizontal sections (drafted boxes, at the
// end, by Steiner's formula). An L or U prism with
// its upright edges (convex and concave) rounded r and its top outline
// rounded q ≤ r has, at a depth t below the top, the rounded outline moved
// inwards by d = q − √(q² − (q − t)²): a smooth outline of area A0 and
// length P0 turning once, so its inner parallel has area A0 − P0 d + π d²
// (convex arcs shrink to r − d ≥ 0, concave ones grow to r + d). Over the
// depth q that integrates to ∫d = q² (1 − π/4) and ∫d² = q³ (5/3 − π/2).
// Every body is valid, and its STEP file reads back with the same volume
// and with every edge on both of its faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
#include "kernel/adapter/fillets/testing/edge_picks.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/extrude.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/profile_faces.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter::sectioned_rounds_tests {

using core::Point2;
using core::Point3;
using core::Vector3;
using testing::at_height;
using testing::edges_where;
using testing::EdgeTest;
using testing::solid_of;
using testing::upright;
using testing::volume_of;
using Ids = testing::EdgeIds;

constexpr double kPi = std::numbers::pi;
// Relative bound on a volume against its section integral, and on a STEP
// file's volume against the body's.
constexpr double kVolumeBound = 1e-9;
constexpr double kExportBound = 1e-6;
// How far an exported edge may lie from either of its faces (mm).
constexpr double kEdgeGap = 1e-6;

EdgeTest either(EdgeTest a, EdgeTest b) {
  return [a, b](const topology::Edge& e) { return a(e) || b(e); };
}

api::ShapeHandle rounded(const api::ShapeHandle& body, const EdgeTest& edges, double size) {
  const auto result = fillet_operation(body, edges_where(body, edges), size, false);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.has_value() ? result.value() : body;
}

// The largest distance of an edge from either face along it, over nine
// points of each edge.
double largest_edge_gap(const topology::Solid& solid) {
  double gap = 0.0;
  for (const topology::Shell& shell : solid.boundaries()) {
    std::unordered_map<topology::EdgeId, std::vector<std::size_t>> users;
    std::vector<topology::Edge> edges;
    for (std::size_t f = 0; f < shell.faces.size(); ++f)
      shell.faces[f].for_each_walked_edge([&](const topology::Edge& e) {
        auto& list = users[e.id()];
        if (list.empty()) edges.push_back(e);
        list.push_back(f);
      });
    for (const topology::Edge& e : edges)
      for (const Point3& p : sample_edge_points(e, 23))
        for (std::size_t f : users[e.id()]) {
          const geometry::Surface s = shell.faces[f].surface();
          const auto uv = geometry::nearest_parameter(s, p, std::nullopt, 100);
          EXPECT_TRUE(uv.has_value());
          if (uv) gap = std::max(gap, core::magnitude(s.evaluate(uv->x, uv->y) - p));
        }
  }
  return gap;
}

// Valid, and its STEP file reads back with the body's volume and every edge
// on its faces.
void expect_sound_and_exported(const api::ShapeHandle& body) {
  const ValidityReport report = validity_check(solid_of(body), check_face_wires);
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const api::ShapeHandle bodies[] = {body};
  const auto text = ops.step_export(bodies, "rounded");
  ASSERT_TRUE(text.has_value()) << text.error();
  const std::vector<std::uint8_t> bytes(text.value().begin(), text.value().end());
  const auto read = ops.direct_edit()->import_step(bytes);
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_EQ(read.value().bodies.size(), 1u);
  const api::ShapeHandle& back = read.value().bodies[0].shape;
  const auto mass = ops.mass_properties(back);
  ASSERT_TRUE(mass.has_value()) << mass.error();
  const double volume = volume_of(body);
  EXPECT_NEAR(mass.value().volume, volume, kExportBound * volume);
  const auto solid = solid_from_shape(back);
  ASSERT_TRUE(solid.has_value());
  EXPECT_LT(largest_edge_gap(*solid.value()), kEdgeGap);
}

// A rectilinear outline through `corners` (anticlockwise), extruded by h.
api::ShapeHandle prism(const std::vector<Point2>& corners, double h) {
  api::skin::PathLoop loop;
  loop.start = corners.front();
  for (std::size_t k = 1; k < corners.size(); ++k)
    loop.segments.push_back(api::skin::LineTo{corners[k]});
  loop.segments.push_back(api::skin::LineTo{corners.front()});
  const api::skin::PlanarProfile profile{{}, loop, {}};
  return extrude_operation(sketch_profile_operation(profile).value(), {0, 0, h}).value();
}

struct Outline {
  std::vector<Point2> corners;
  double area, length;  // of the sharp outline
};
// An a × b rectangle less p × q from its corner at (a, b).
Outline ell(double a, double b, double p, double q) {
  return {
      {{0, 0}, {a, 0}, {a, b - q}, {a - p, b - q}, {a - p, b}, {0, b}}, a * b - p * q, 2 * (a + b)};
}
// An a × b rectangle less a slot p wide and q deep, centred in its top side.
Outline you(double a, double b, double p, double q) {
  const double l = (a - p) / 2, m = (a + p) / 2;
  return {{{0, 0}, {a, 0}, {a, b}, {m, b}, {m, b - q}, {l, b - q}, {l, b}, {0, b}},
          a * b - p * q,
          2 * (a + b + q)};
}

// The section integral above for an outline of right-angled corners: each
// corner, convex or concave, shortens it by (2 − π/2) r; convex ones outnumber
// concave ones by four, each taking (1 − π/4) r² of area and each concave one
// giving that back.
double rounded_prism_volume(const Outline& o, double h, double r, double q) {
  const double n = static_cast<double>(o.corners.size());
  const double a0 = o.area - (4 - kPi) * r * r;
  const double p0 = o.length - n * (2 - kPi / 2) * r;
  return a0 * h - p0 * q * q * (1 - kPi / 4) + kPi * q * q * q * (5.0 / 3 - kPi / 2);
}

// The upright edges (among them the concave ones) and the top outline of L
// and U prisms, in one feature or in two (uprights first).
TEST(SectionedRounds, PrismsRoundedAlongConcaveUprightsMatchTheirSections) {
  struct Row {
    const char* name;
    Outline outline;
    double h, r, q;
    bool one_feature;
  };
  const Outline l = ell(60, 40, 30, 20), u = you(60, 40, 20, 25);
  const Row rows[] = {
      {"L 60 x 40 less 30 x 20, 5, one feature", l, 20, 5, 5, true},
      {"L 60 x 40 less 30 x 20, 5, two features", l, 20, 5, 5, false},
      {"L 60 x 40 less 30 x 20, 3, one feature", l, 20, 3, 3, true},
      {"L 60 x 40 less 30 x 20, 3, two features", l, 20, 3, 3, false},
      {"L 60 x 40 less 30 x 20, uprights 5, top 2", l, 20, 5, 2, false},
      {"L 45 x 35 less 20 x 15, 4, one feature", ell(45, 35, 20, 15), 12, 4, 4, true},
      {"U 60 x 40 less 20 x 25, 5, one feature", u, 20, 5, 5, true},
      {"U 60 x 40 less 20 x 25, 5, two features", u, 20, 5, 5, false},
      {"U 60 x 40 less 20 x 25, 3, two features", u, 20, 3, 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const api::ShapeHandle body = prism(row.outline.corners, row.h);
    const api::ShapeHandle done =
        row.one_feature ? rounded(body, either(upright, at_height(row.h)), row.r)
                        : rounded(rounded(body, upright, row.r), at_height(row.h), row.q);
    const double expected = rounded_prism_volume(row.outline, row.h, row.r, row.q);
    EXPECT_NEAR(volume_of(done), expected, kVolumeBound * expected);
    expect_sound_and_exported(done);
  }
}

// A p × w boss of height hb on an a × b × c plate, its upright edges rounded
// r and its foot (concave) rounded q ≤ r: at a height t over the plate, the
// rounded outline moved outwards by the same d, of area A0 + P0 d + π d².
TEST(SectionedRounds, BossesRoundedAlongTheirFootMatchTheirSections) {
  struct Row {
    const char* name;
    double a, b, c, p, w, hb, r, q;
    bool one_feature;
  };
  const Row rows[] = {
      {"boss 30 x 20 x 10 on 60 x 50 x 8, 4, one feature", 60, 50, 8, 30, 20, 10, 4, 4, true},
      {"boss 30 x 20 x 10 on 60 x 50 x 8, 4, two features", 60, 50, 8, 30, 20, 10, 4, 4, false},
      {"boss 24 x 24 x 6 on 50 x 40 x 5, 2.5, one feature", 50, 40, 5, 24, 24, 6, 2.5, 2.5, true},
      {"boss 30 x 20 x 10 on 60 x 50 x 8, uprights 4, foot 2", 60, 50, 8, 30, 20, 10, 4, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto plate = box_operation({0, 0, 0}, {row.a, row.b, row.c}).value();
    const double x0 = (row.a - row.p) / 2, y0 = (row.b - row.w) / 2;
    const auto boss =
        box_operation({x0, y0, row.c - 1}, {x0 + row.p, y0 + row.w, row.c + row.hb}).value();
    const api::ShapeHandle body = boolean_operation(plate, boss, api::BooleanKind::Union).value();
    const EdgeTest boss_upright = [&](const topology::Edge& e) {
      return upright(e) && std::min(e.front().point().z, e.back().point().z) > row.c - 1e-9;
    };
    // The foot: the edges at the plate's top within the boss's outline.
    const EdgeTest foot = [&, level = at_height(row.c)](const topology::Edge& e) {
      const auto inside = [&](const Point3& v) {
        return v.x > x0 - 1e-9 && v.x < x0 + row.p + 1e-9 && v.y > y0 - 1e-9 &&
               v.y < y0 + row.w + 1e-9;
      };
      return level(e) && inside(e.front().point()) && inside(e.back().point());
    };
    const api::ShapeHandle done = row.one_feature
                                      ? rounded(body, either(boss_upright, foot), row.r)
                                      : rounded(rounded(body, boss_upright, row.r), foot, row.q);
    const double r = row.r, q = row.q;
    const double a0 = row.p * row.w - (4 - kPi) * r * r;
    const double p0 = 2 * (row.p + row.w) - 4 * (2 - kPi / 2) * r;
    const double expected = row.a * row.b * row.c + a0 * row.hb + p0 * q * q * (1 - kPi / 4) +
                            kPi * q * q * q * (5.0 / 3 - kPi / 2);
    EXPECT_NEAR(volume_of(done), expected, kVolumeBound * expected);
    expect_sound_and_exported(done);
  }
}

// A box a × b at its foot, drafted by α up to the height h, its sloped
// upright edges rounded r, then its top and bottom outlines rounded q ≤ r:
// for this convex body that is the union of the balls of radius q within
// the box rounded r, the inner body C (every face moved inwards by q, the
// uprights rounded r − q) grown by q, of volume V + S q + M q² + 4π q³/3 by
// Steiner's formula. V, S of C in closed form: its horizontal sections are
// rectangles less four corners of constant area; M, half the integral of
// its mean curvature, counts each sharp edge's length by its exterior
// angle, each round's by its turn, and the elliptic edges of its top and
// bottom point by point.
double drafted_rounded_box_volume(double a, double b, double h, double degrees, double r,
                                  double q) {
  const double alpha = degrees * kPi / 180, c = std::cos(alpha), s = std::sin(alpha);
  const double t = std::tan(alpha);
  const double z0 = q, z1 = h - q, zm = (z0 + z1) / 2, rho = r - q;
  const auto width = [&](double side, double z) { return side - 2 * z * t - 2 * q / c; };
  // Two sides' outward normals n1 = (c, 0, s), n2 = (0, c, s) and the
  // uprights' direction w = n1 × n2 / |n1 × n2|.
  const Vector3 n1{c, 0, s}, n2{0, c, s};
  const Vector3 w = core::normalize(core::cross(n1, n2));
  const double turn = std::acos(s * s);   // exterior angle between two sides
  const double length = (z1 - z0) / w.z;  // of an upright round along w
  const double setback = rho * c;         // of a round's flat along a section's side
  const double corner = rho * rho * (std::tan(turn / 2) - turn / 2) / w.z;
  const auto area = [&](double z) { return width(a, z) * width(b, z) - 4 * corner; };
  const auto outline = [&](double z) { return 2 * (width(a, z) + width(b, z) - 4 * setback); };
  const double volume = (z1 - z0) / 6 * (area(z0) + 4 * area(zm) + area(z1));
  const double surface =
      area(z0) + area(z1) + outline(zm) * (z1 - z0) / c + 4 * rho * turn * length;
  double mean = 4 * turn * length / 2 + outline(z1) * (kPi / 2 - alpha) / 2 +
                outline(z0) * (kPi / 2 + alpha) / 2;
  // The elliptic edges: the round's normal m(φ) turns from n1 to n2; the
  // edge point moves by ρ m′ less its rise along w; the exterior angle is
  // that of m against ±z. Simpson's rule over 400 steps.
  const Vector3 v = core::normalize(n2 - n1 * core::dot(n1, n2));
  constexpr int kSteps = 400;
  double top = 0, bottom = 0;
  for (int i = 0; i <= kSteps; ++i) {
    const double phi = turn * i / kSteps;
    const Vector3 m = n1 * std::cos(phi) + v * std::sin(phi);
    const Vector3 dm = v * std::cos(phi) - n1 * std::sin(phi);
    const double speed = core::magnitude(dm * rho - w * (rho * dm.z / w.z));
    const double weight = (i == 0 || i == kSteps) ? 1 : (i % 2 == 1 ? 4 : 2);
    top += weight * std::acos(m.z) * speed;
    bottom += weight * std::acos(-m.z) * speed;
  }
  mean += 4 * (top + bottom) * (turn / kSteps / 3) / 2;
  return volume + surface * q + mean * q * q + 4 * kPi * q * q * q / 3;
}

api::ShapeHandle drafted_box(double a, double b, double h, double degrees) {
  api::skin::PathLoop loop;
  loop.start = {0, 0};
  for (const Point2 p : {Point2{a, 0}, Point2{a, b}, Point2{0, b}, Point2{0, 0}})
    loop.segments.push_back(api::skin::LineTo{p});
  const auto kernel = make_kernel();
  return kernel->operations()->extrude_profile({{}, loop, {}}, 0, h, degrees).value();
}

bool sloped(const topology::Edge& e) {
  return std::abs(e.back().point().z - e.front().point().z) > 1e-9;
}

// Drafted boxes of 0–3°, their uprights rounded r, then their loops q (both
// in one feature, or the top first), against Steiner's formula.
TEST(SectionedRounds, DraftedBoxesRoundedOnUprightsThenLoopsMatchSteiner) {
  struct Row {
    double a, b, h, degrees, r, q;
    bool loops_together;
  };
  const Row rows[] = {
      {60, 40, 30, 0, 5, 2, true}, {60, 40, 30, 1, 5, 2, true},  {60, 40, 30, 2, 5, 2, true},
      {60, 40, 30, 3, 5, 2, true}, {60, 40, 30, 3, 5, 2, false}, {50, 35, 20, 2, 4, 3, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.degrees) + " degrees, " + std::to_string(row.a) + " x " +
                 std::to_string(row.b) + " x " + std::to_string(row.h) +
                 (row.loops_together ? "" : ", top first"));
    const api::ShapeHandle uprights =
        rounded(drafted_box(row.a, row.b, row.h, row.degrees), sloped, row.r);
    const api::ShapeHandle done =
        row.loops_together
            ? rounded(uprights, either(at_height(0), at_height(row.h)), row.q)
            : rounded(rounded(uprights, at_height(row.h), row.q), at_height(0), row.q);
    const double expected =
        drafted_rounded_box_volume(row.a, row.b, row.h, row.degrees, row.r, row.q);
    EXPECT_NEAR(volume_of(done), expected, kVolumeBound * expected);
    expect_sound_and_exported(done);
  }
}

}  // namespace vantorel::kernel::adapter::sectioned_rounds_tests

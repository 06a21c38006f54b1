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
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <string_view>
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
constexpr double kExportBound = 1e-7;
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

// A T: an a × b bar on a stem p wide and q high, centred under it.
Outline tee(double a, double b, double p, double q) {
  const double l = (a - p) / 2, m = (a + p) / 2;
  return {{{l, 0}, {m, 0}, {m, q}, {a, q}, {a, q + b}, {0, q + b}, {0, q}, {l, q}},
          a * b + p * q,
          2 * (a + b + q)};
}
// A Z: an a × b bar from the origin, a p × q one ending at (c, d) over it,
// and the p wide upright joining them, with p < a, p < c and b < d − q.
Outline zed(double a, double b, double c, double d, double p, double q) {
  const double x0 = a - p, y1 = d - q;
  return {{{0, 0}, {a, 0}, {a, y1}, {c, y1}, {c, d}, {x0, d}, {x0, b}, {0, b}},
          a * b + p * (y1 - b) + (c - x0) * q,
          2 * (c + d)};
}

// The section integral above for an outline of right-angled corners: each
// corner, convex or concave, shortens it by (2 − π/2) r; convex ones outnumber
// concave ones by four, each taking (1 − π/4) r² of area and each concave one
// giving that back. The bottom outline rounded `q_bottom` shrinks the
// sections over it as the top's do.
double rounded_prism_volume(const Outline& o, double h, double r, double q, double q_bottom = 0) {
  const double n = static_cast<double>(o.corners.size());
  const double a0 = o.area - (4 - kPi) * r * r;
  const double p0 = o.length - n * (2 - kPi / 2) * r;
  const auto shrinkage = [&](double s) {
    return -p0 * s * s * (1 - kPi / 4) + kPi * s * s * s * (5.0 / 3 - kPi / 2);
  };
  return a0 * h + shrinkage(q) + shrinkage(q_bottom);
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
// Its top outline rounded r in a third feature shrinks the sections under
// it as a prism's (the foot's torus corners taken off with the rounds).
TEST(SectionedRounds, BossesRoundedAlongTheirFootMatchTheirSections) {
  struct Row {
    const char* name;
    double a, b, c, p, w, hb, r, q;
    bool one_feature;
    bool top = false;
  };
  const Row rows[] = {
      {"boss 30 x 20 x 10 on 60 x 50 x 8, 4, one feature", 60, 50, 8, 30, 20, 10, 4, 4, true},
      {"boss 30 x 20 x 10 on 60 x 50 x 8, 4, two features", 60, 50, 8, 30, 20, 10, 4, 4, false},
      {"boss 24 x 24 x 6 on 50 x 40 x 5, 2.5, one feature", 50, 40, 5, 24, 24, 6, 2.5, 2.5, true},
      {"boss 30 x 20 x 10 on 60 x 50 x 8, uprights 4, foot 2", 60, 50, 8, 30, 20, 10, 4, 2, false},
      {"boss 30 x 20 x 10 on 60 x 50 x 8, uprights, foot, top 4", 60, 50, 8, 30, 20, 10, 4, 4,
       false, true},
      {"boss 24 x 24 x 6 on 50 x 40 x 5, uprights, foot, top 2.5", 50, 40, 5, 24, 24, 6, 2.5, 2.5,
       false, true},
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
    api::ShapeHandle done = row.one_feature
                                ? rounded(body, either(boss_upright, foot), row.r)
                                : rounded(rounded(body, boss_upright, row.r), foot, row.q);
    if (row.top) done = rounded(done, at_height(row.c + row.hb), row.r);
    const double r = row.r, q = row.q;
    const double a0 = row.p * row.w - (4 - kPi) * r * r;
    const double p0 = 2 * (row.p + row.w) - 4 * (2 - kPi / 2) * r;
    double expected = row.a * row.b * row.c + a0 * row.hb + p0 * q * q * (1 - kPi / 4) +
                      kPi * q * q * q * (5.0 / 3 - kPi / 2);
    if (row.top) expected += -p0 * r * r * (1 - kPi / 4) + kPi * r * r * r * (5.0 / 3 - kPi / 2);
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

namespace vantorel::kernel::adapter::sectioned_rounds_tests {

// The drafted box a × b × h moved inwards by t on every face (its sides'
// planes by t, which is t/cos α across a section), its uprights rounded
// r − t and its outlines q − t, over the height `height` from its foot
// (h − 2t for the cavity of a closed wall, h − t through an open top).
double drafted_box_moved_in(double a, double b, double height, double degrees, double r, double q,
                            double t) {
  const double alpha = degrees * kPi / 180;
  const double in = 2 * (t * std::tan(alpha) + t / std::cos(alpha));
  return drafted_rounded_box_volume(a - in, b - in, height, degrees, r - t, std::max(q - t, 0.0));
}

// The flat part of the drafted box's front side (y = 0 at its foot, leaning
// in): between the tangent lines of the outlines' rounds, at heights
// q (1 + sin α) and h − q (1 − sin α), and of the uprights' rounds, each
// r / cos α in from the side's edge at the height r sin α above a section's
// foot.
double drafted_front_flat_area(double a, double h, double degrees, double r, double q) {
  const double alpha = degrees * kPi / 180, c = std::cos(alpha), s = std::sin(alpha);
  const double middle = h / 2 + q * s;
  const double width = a - 2 * ((middle - r * s) * std::tan(alpha) + r / c);
  return (h - 2 * q) / c * width;
}

enum class Opening { None, Front, Top };

// Drafted enclosures 60 × 40 × 30 with uprights rounded r and both outlines
// rounded q, shelled t closed, open at the front or open at the top. A
// closed wall leaves the box moved in by t as its cavity (rounds r − t and
// q − t, a round no wider than the wall closing into a sharp edge); a front
// opened below its rounds (t < q) takes a prism t deep over the side's flat
// part as well, whose rounds' walls the opening cuts square; a top opened
// over rounds no wider than the wall lets the cavity's sides run up to it.
// The shells had their inner corners slide 9e-4 mm along the tangency of a
// side's and its upright round's offsets (a closed wall 1.3e-8 of its
// volume light); the corners of rounds of two radii were fitted to 4e-6 mm,
// their inner edges as far off their faces and the wall 3e-8 heavy.
struct DraftedEnclosure {
  double degrees, r, q, t;
  Opening open;
  // A front opened with a wall as thick as its outline rounds: the floor's
  // offset leaves the round (at its equator) before it reaches the side's
  // plane, which the draft tilts out past the round's tangent line.
  const char* refusal = nullptr;
  bool tilted = false;  // turned and moved off the axes
};

void PrintTo(const DraftedEnclosure& k, std::ostream* os) {
  const char* names[] = {"closed", "open at the front", "open at the top"};
  *os << k.degrees << " degrees, r " << k.r << ", q " << k.q << ", wall " << k.t << ", "
      << names[static_cast<int>(k.open)] << (k.tilted ? ", tilted" : "");
}

// Each is a shell of a rounded box, long under the sanitizers: they run as
// tests of their own so that they can run side by side.
class ShelledDraftedEnclosure : public ::testing::TestWithParam<DraftedEnclosure> {};

TEST_P(ShelledDraftedEnclosure, MatchesItsBoxMovedIn) {
  const DraftedEnclosure& row = GetParam();
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const double a = 60, b = 40, h = 30;
  const api::ShapeHandle uprights = rounded(drafted_box(a, b, h, row.degrees), sloped, row.r);
  api::ShapeHandle body = rounded(uprights, either(at_height(0), at_height(h)), row.q);
  const core::Matrix4 place =
      row.tilted ? core::Matrix4::from_translation({3, -2, 1}) *
                       core::Matrix4::from_axis_angle(core::normalize(Vector3(1, 2, 3)), 0.7)
                 : core::Matrix4::identity();
  if (row.tilted) body = ops.transform(body, place).value();
  const double alpha = row.degrees * kPi / 180;
  const Vector3 front =
      core::transform_vector(place, Vector3(0, -std::cos(alpha), std::sin(alpha)));
  const Vector3 up = core::transform_vector(place, Vector3(0, 0, 1));
  std::vector<std::uint32_t> open;
  for (const api::ListedFace& f : ops.face_listing(body).value())
    if (f.planar && f.normal &&
        ((row.open == Opening::Front && core::dot(*f.normal, front) > 1 - 1e-9) ||
         (row.open == Opening::Top && core::dot(*f.normal, up) > 1 - 1e-9)))
      open.push_back(f.index);
  ASSERT_EQ(open.size(), row.open == Opening::None ? 0u : 1u);
  const auto shelled = ops.shell(body, row.t, open);
  if (row.refusal != nullptr) {
    ASSERT_FALSE(shelled.has_value());
    EXPECT_EQ(shelled.error().message, row.refusal);
    return;
  }
  ASSERT_TRUE(shelled.has_value()) << shelled.error().message;
  double expected = drafted_rounded_box_volume(a, b, h, row.degrees, row.r, row.q);
  if (row.open == Opening::Top)
    expected -= drafted_box_moved_in(a, b, h - row.t, row.degrees, row.r, row.q, row.t);
  else
    expected -= drafted_box_moved_in(a, b, h - 2 * row.t, row.degrees, row.r, row.q, row.t);
  if (row.open == Opening::Front)
    expected -= row.t * drafted_front_flat_area(a, h, row.degrees, row.r, row.q);
  EXPECT_NEAR(volume_of(shelled.value()), expected, kVolumeBound * expected);
  expect_sound_and_exported(shelled.value());
}

INSTANTIATE_TEST_SUITE_P(
    DraftedEnclosures, ShelledDraftedEnclosure,
    ::testing::Values(
        DraftedEnclosure{1, 5, 2, 2, Opening::None}, DraftedEnclosure{2, 5, 2, 2, Opening::None},
        DraftedEnclosure{3, 5, 2, 3, Opening::None}, DraftedEnclosure{3, 5, 2, 1, Opening::None},
        DraftedEnclosure{1, 5, 2, 2, Opening::Top}, DraftedEnclosure{2, 5, 2, 2, Opening::Top},
        DraftedEnclosure{3, 5, 2, 2, Opening::Top}, DraftedEnclosure{3, 6, 3, 3, Opening::Top},
        DraftedEnclosure{1, 5, 2, 1, Opening::Front},
        DraftedEnclosure{2, 5, 2, 1.5, Opening::Front},
        DraftedEnclosure{3, 5, 2, 1, Opening::Front},
        DraftedEnclosure{2, 6, 3, 1.5, Opening::Front},
        DraftedEnclosure{3, 5, 2, 2, Opening::Front,
                         "shell: the thickness is too large for the opening's edge "
                         "near (54.90, 0.11, 2.10)"},
        DraftedEnclosure{2, 5, 2, 1, Opening::Front, nullptr, true},
        DraftedEnclosure{3, 5, 2, 2, Opening::Top, nullptr, true},
        DraftedEnclosure{1, 5, 2, 2, Opening::None, nullptr, true}));

}  // namespace vantorel::kernel::adapter::sectioned_rounds_tests

namespace vantorel::kernel::adapter::sectioned_rounds_tests {

// L, U, T and Z prisms rounded in three features, each with one size or the
// outlines with another: the uprights (two of them concave) and both
// outlines in each order. Where an outline's round ran round a concave
// upright's it left a torus at the corner, which the last feature takes off
// with the rounds of its size to round them all again at once.
TEST(SectionedRounds, PrismsRoundedInThreeFeaturesMatchTheirSections) {
  enum class Order { kUprightsBottomTop, kUprightsTopBottom, kBottomUprightsTop };
  struct Row {
    const char* name;
    Outline outline;
    double r, q_top, q_bottom;
    Order order;
  };
  const Outline l = ell(60, 40, 30, 20), u = you(60, 40, 20, 25), t = tee(60, 15, 20, 25),
                z = zed(30, 15, 50, 35, 10, 15);
  const Row rows[] = {
      {"L, 4", l, 4, 4, 4, Order::kUprightsBottomTop},
      {"L, 2", l, 2, 2, 2, Order::kUprightsBottomTop},
      {"L, 0.5", l, 0.5, 0.5, 0.5, Order::kUprightsBottomTop},
      {"L, 6, top first", l, 6, 6, 6, Order::kUprightsTopBottom},
      {"L, 3, bottom first", l, 3, 3, 3, Order::kBottomUprightsTop},
      {"L, uprights 5, bottom 2, top 5", l, 5, 5, 2, Order::kUprightsBottomTop},
      {"U, 4", u, 4, 4, 4, Order::kUprightsBottomTop},
      {"U, 6", u, 6, 6, 6, Order::kUprightsBottomTop},
      {"U, 1.5, bottom first", u, 1.5, 1.5, 1.5, Order::kBottomUprightsTop},
      {"T, 3", t, 3, 3, 3, Order::kUprightsBottomTop},
      {"T, 6, top first", t, 6, 6, 6, Order::kUprightsTopBottom},
      {"T, uprights 4, top 1.5, bottom 4", t, 4, 1.5, 4, Order::kUprightsTopBottom},
      {"Z, 2.5", z, 2.5, 2.5, 2.5, Order::kUprightsBottomTop},
      {"Z, 5, bottom first", z, 5, 5, 5, Order::kBottomUprightsTop},
      {"Z, 0.8, top first", z, 0.8, 0.8, 0.8, Order::kUprightsTopBottom},
  };
  constexpr double h = 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const struct {
      EdgeTest edges;
      double size;
    } uprights{upright, row.r}, bottom{at_height(0), row.q_bottom}, top{at_height(h), row.q_top};
    api::ShapeHandle body = prism(row.outline.corners, h);
    const auto steps = row.order == Order::kUprightsBottomTop   ? std::array{uprights, bottom, top}
                       : row.order == Order::kUprightsTopBottom ? std::array{uprights, top, bottom}
                                                                : std::array{bottom, uprights, top};
    for (const auto& step : steps) body = rounded(body, step.edges, step.size);
    const double expected = rounded_prism_volume(row.outline, h, row.r, row.q_top, row.q_bottom);
    EXPECT_NEAR(volume_of(body), expected, kVolumeBound * expected);
    if (std::string_view(row.name) == "L, 4") {
      EXPECT_NEAR(expected, 34461.1485105, 1e-7);
    }
    expect_sound_and_exported(body);
  }
}

}  // namespace vantorel::kernel::adapter::sectioned_rounds_tests

namespace vantorel::kernel::adapter::sectioned_rounds_tests {

// An outline of an L, U, T or Z prism rounded q, or both outlines with two
// sizes, then its uprights (two of them concave) r > q, which run into
// them: the body the uprights rounded first and the outlines after give.
TEST(SectionedRounds, UprightsAfterASmallerOutlineMatchTheirSections) {
  struct Row {
    const char* name;
    Outline outline;
    double r, q;
    bool top;
    double q_other = 0;  // the other outline's round, made second
  };
  const Row rows[] = {
      {"L, bottom 2, uprights 5", ell(60, 40, 30, 20), 5, 2, false},
      {"L, top 2, uprights 5", ell(60, 40, 30, 20), 5, 2, true},
      {"U, top 1, uprights 4", you(60, 40, 20, 25), 4, 1, true},
      {"U, bottom 3, uprights 6", you(60, 40, 20, 25), 6, 3, false},
      {"T, bottom 0.5, uprights 2", tee(60, 15, 20, 25), 2, 0.5, false},
      {"Z, top 1.5, uprights 3", zed(30, 15, 50, 35, 10, 15), 3, 1.5, true},
      {"L, bottom 2, top 3, uprights 5", ell(60, 40, 30, 20), 5, 2, false, 3},
      {"U, top 1, bottom 2.5, uprights 4", you(60, 40, 20, 25), 4, 1, true, 2.5},
  };
  constexpr double h = 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const api::ShapeHandle body = prism(row.outline.corners, h);
    api::ShapeHandle done = rounded(body, at_height(row.top ? h : 0), row.q);
    if (row.q_other > 0) done = rounded(done, at_height(row.top ? 0 : h), row.q_other);
    done = rounded(done, upright, row.r);
    const double expected = rounded_prism_volume(row.outline, h, row.r, row.q, row.q_other);
    EXPECT_NEAR(volume_of(done), expected, kVolumeBound * expected);
    expect_sound_and_exported(done);
  }
}

}  // namespace vantorel::kernel::adapter::sectioned_rounds_tests

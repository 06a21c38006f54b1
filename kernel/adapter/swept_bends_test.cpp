// Profiles swept along planar paths of lines and arcs, judged from outside:
// the volume by Pappus' theorem (turning with the path) or by Cavalieri's
// (moved parallel to itself), every mesh point of every face against the
// profile carried along the path, the face count, the validity check and the
// STEP export read back by our own importer.
//
// Notation. The path lies in the plane through O spanned by ex, ey, with
// normal nz; it starts at P0 heading t0. The profile is drawn on the plane
// through P0 with x axis nz and y axis t0 × nz, so its (x, y) coordinates
// stay the same in the frame the path carries along (nz, t × nz) when it
// turns with the path. A point p of a side face, seen from the path point Q
// whose section holds it, has frame coordinates ((p − Q)·nz, (p − Q)·(t × nz))
// and must lie on the profile's outline there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/skin/sweep_path.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter {
namespace {

namespace skin = api::skin;
using core::Point2;
using core::Point3;
using core::Vector3;

constexpr double kPi = std::numbers::pi;
constexpr double kOnSurface = 1e-7;  // mm

// ---- paths, drawn in the plane's (u, v) coordinates

struct Piece {
  double length = 0.0;  // a line's length, or 0 for an arc
  double turn = 0.0;    // an arc's signed turn in degrees (left positive)
  double radius = 0.0;  // an arc's radius
};
Piece line(double length) { return {length, 0.0, 0.0}; }
Piece arc(double turn, double radius) { return {0.0, turn, radius}; }

struct Placing {
  Point3 origin{0, 0, 0};
  Vector3 ex{1, 0, 0}, ey{0, 1, 0};
};

// One traced piece of the path in model space.
struct Traced {
  bool is_arc = false;
  Point3 a, b;    // a line's ends
  Point3 centre;  // an arc's centre, radius, start radial and turn
  double radius = 0.0;
  Vector3 radial, across;  // start radial, and the in-plane unit a quarter turn ahead of it
  double angle = 0.0;      // unsigned
  bool left = true;
};

struct Path {
  Point3 start;
  Vector3 t0, nz;
  std::vector<skin::PathSegment3> segments;
  std::vector<Traced> traced;
};

Path trace(const Placing& at, const std::vector<Piece>& pieces) {
  const Vector3 nz = core::normalize(core::cross(at.ex, at.ey));
  auto place = [&](double u, double v) { return at.origin + at.ex * u + at.ey * v; };
  Path path;
  double u = 0.0, v = 0.0, heading = 0.0;
  path.start = place(u, v);
  path.t0 = at.ex;
  path.nz = nz;
  for (const Piece& p : pieces) {
    Traced t;
    if (p.turn == 0.0) {
      t.a = place(u, v);
      u += p.length * std::cos(heading);
      v += p.length * std::sin(heading);
      t.b = place(u, v);
      path.segments.push_back(skin::PathLineTo{t.b});
    } else {
      const double side = p.turn > 0.0 ? 1.0 : -1.0;
      // The centre lies a radius to the left of the heading for a left turn.
      const double cu = u - side * p.radius * std::sin(heading);
      const double cv = v + side * p.radius * std::cos(heading);
      const double from = std::atan2(v - cv, u - cu);
      const double turn = p.turn * kPi / 180.0;
      auto on = [&](double f) {
        return place(cu + p.radius * std::cos(from + f * turn),
                     cv + p.radius * std::sin(from + f * turn));
      };
      path.segments.push_back(skin::PathArcTo{on(0.5), on(1.0)});
      t.is_arc = true;
      t.centre = place(cu, cv);
      t.radius = p.radius;
      t.radial = core::normalize(place(u, v) - t.centre);
      t.across = core::cross(nz, t.radial) * side;
      t.angle = std::abs(turn);
      t.left = side > 0.0;
      u = cu + p.radius * std::cos(from + turn);
      v = cv + p.radius * std::sin(from + turn);
      heading += turn;
    }
    path.traced.push_back(t);
  }
  return path;
}

// ---- profiles, in the plane (x: nz, y: t0 × nz) through P0

struct Profile {
  enum Kind { Circle, Ring, Rectangle } kind = Circle;
  double r = 0.0, inner = 0.0;  // circle and ring radii
  double w = 0.0, h = 0.0;      // rectangle sides along x and y
  Point2 centre{0, 0};

  double area() const {
    if (kind == Circle) return kPi * r * r;
    if (kind == Ring) return kPi * (r * r - inner * inner);
    return w * h;
  }
  std::size_t segments() const { return kind == Circle ? 4 : kind == Ring ? 8 : 4; }

  // The distance of (x, y) from the outline.
  double off_outline(double x, double y) const {
    const double dx = x - centre.x, dy = y - centre.y;
    const double rho = std::hypot(dx, dy);
    if (kind == Circle) return std::abs(rho - r);
    if (kind == Ring) return std::min(std::abs(rho - r), std::abs(rho - inner));
    const double ox = std::abs(dx) - w / 2, oy = std::abs(dy) - h / 2;
    if (ox <= 0 && oy <= 0) return std::min(-ox, -oy);
    return std::hypot(std::max(ox, 0.0), std::max(oy, 0.0));
  }

  skin::PlanarProfile planar(const Path& path) const {
    skin::PlanarProfile p;
    p.plane.origin = path.start;
    p.plane.x_axis = path.nz;
    p.plane.y_axis = core::cross(path.t0, path.nz);
    p.plane.normal = path.t0;
    if (kind == Rectangle) {
      const double x0 = centre.x - w / 2, x1 = centre.x + w / 2;
      const double y0 = centre.y - h / 2, y1 = centre.y + h / 2;
      p.outer = skin::PathLoop{{skin::LineTo{{x1, y0}}, skin::LineTo{{x1, y1}},
                                skin::LineTo{{x0, y1}}, skin::LineTo{{x0, y0}}},
                               {x0, y0}};
    } else {
      p.outer = skin::CircleLoop{centre, r};
      if (kind == Ring) p.holes.push_back(skin::CircleLoop{centre, inner});
    }
    return p;
  }
};

Profile circle(double r) { return {Profile::Circle, r, 0, 0, 0, {0, 0}}; }
Profile ring(double r, double inner) { return {Profile::Ring, r, inner, 0, 0, {0, 0}}; }
Profile rectangle(double w, double h, Point2 centre = {0, 0}) {
  return {Profile::Rectangle, 0, 0, w, h, centre};
}

// ---- the closed forms

// Turning with the path: the profile's area times the length of its
// centroid's path. The centroid sits `lateral` = its y along t × nz; an arc
// turning left about a centre on the −(t × nz) side carries it on a radius
// R + y, one turning right on R − y.
double pappus_volume(const Profile& profile, const Path& path) {
  double length = 0.0;
  for (const Traced& t : path.traced) {
    if (!t.is_arc) {
      length += core::distance(t.a, t.b);
      continue;
    }
    const double rho = t.left ? t.radius + profile.centre.y : t.radius - profile.centre.y;
    length += t.angle * rho;
  }
  return profile.area() * length;
}

// Moved parallel to itself along a path that keeps crossing the profile's
// plane the same way: the area times the rise across that plane.
double cavalieri_volume(const Profile& profile, const Path& path) {
  const Traced& last = path.traced.back();
  Point3 end = last.b;
  if (last.is_arc)
    end = last.centre +
          (last.radial * std::cos(last.angle) + last.across * std::sin(last.angle)) * last.radius;
  return profile.area() * std::abs(core::dot(end - path.start, path.t0));
}

// How far p lies from the outline of the section that holds it, over the
// pieces whose sections pass through p; infinity when none does.
double off_turned_outline(const Profile& profile, const Path& path, const Point3& p) {
  double best = std::numeric_limits<double>::infinity();
  const double slack = 1e-9 * (1.0 + core::magnitude(p.to_vec()));
  for (const Traced& t : path.traced) {
    Point3 q;
    Vector3 tangent;
    if (!t.is_arc) {
      tangent = core::normalize(t.b - t.a);
      const double s = core::dot(p - t.a, tangent);
      if (s < -slack || s > core::distance(t.a, t.b) + slack) continue;
      q = t.a + tangent * s;
    } else {
      const Vector3 d = p - t.centre;
      double phi = std::atan2(core::dot(d, t.across), core::dot(d, t.radial));
      if (phi < -1e-9) phi += 2.0 * kPi;
      if (phi > t.angle + 1e-9) continue;
      const Vector3 radial = t.radial * std::cos(phi) + t.across * std::sin(phi);
      q = t.centre + radial * t.radius;
      tangent = t.radial * -std::sin(phi) + t.across * std::cos(phi);
    }
    const Vector3 d = p - q;
    const double y = core::dot(d, core::cross(tangent, path.nz));
    best = std::min(best, profile.off_outline(core::dot(d, path.nz), y));
  }
  return best;
}

// The point of a traced piece at f ∈ [0, 1] of its way.
Point3 piece_point(const Traced& t, double f) {
  if (!t.is_arc) return t.a + (t.b - t.a) * f;
  const double phi = f * t.angle;
  return t.centre + (t.radial * std::cos(phi) + t.across * std::sin(phi)) * t.radius;
}

// Moved parallel to itself, the section through p is the profile moved to
// the path point Q with (p − Q)·t0 = 0, found by bisection on each piece the
// plane through p across t0 meets; p must lie on its outline there.
double off_kept_outline(const Profile& profile, const Path& path, const Point3& p) {
  double best = std::numeric_limits<double>::infinity();
  const Vector3 y_axis = core::cross(path.t0, path.nz);
  for (const Traced& t : path.traced) {
    auto g = [&](double f) { return core::dot(p - piece_point(t, f), path.t0); };
    double lo = 0.0, hi = 1.0;
    const double g_lo = g(lo), g_hi = g(hi);
    if (std::abs(g_lo) <= 1e-12) {
      hi = 0.0;
    } else if (std::abs(g_hi) <= 1e-12) {
      lo = 1.0;
    } else {
      if ((g_lo > 0.0) == (g_hi > 0.0)) continue;
      for (int k = 0; k < 80; ++k) {
        const double mid = 0.5 * (lo + hi);
        if ((g(mid) > 0.0) == (g_lo > 0.0))
          lo = mid;
        else
          hi = mid;
      }
    }
    const Vector3 d = p - piece_point(t, 0.5 * (lo + hi));
    best = std::min(best, profile.off_outline(core::dot(d, path.nz), core::dot(d, y_axis)));
  }
  return best;
}

// ---- the cases

struct Case {
  const char* name;
  Profile profile;
  std::vector<Piece> pieces;
  Placing at;
  skin::SweepOrientation orientation = skin::SweepOrientation::Frenet;
};

const Placing kOrigin{};
const Placing kAway{{15, -7, 30}, {0, 0.6, 0.8}, {1, 0, 0}};
const Placing kTilted{
    {-40, 25, 12}, core::normalize(Vector3{1, 1, 0}), core::normalize(Vector3{-1, 1, 1})};

const Case kCases[] = {
    {"circle r 3 along a 90° arc R 10", circle(3), {arc(90, 10)}, kOrigin},
    {"circle r 3 along a 90° arc R 25", circle(3), {arc(90, 25)}, kOrigin},
    {"circle r 3 along a 90° arc R 60", circle(3), {arc(90, 60)}, kOrigin},
    {"circle r 1 along a 15° arc R 5", circle(1), {arc(15, 5)}, kOrigin},
    {"circle r 5 along a 270° arc R 200", circle(5), {arc(270, 200)}, kAway},
    {"circle r 2 along a 45° right-hand arc R 8, off the origin", circle(2), {arc(-45, 8)}, kAway},
    {"ring 3/2 along a 120° arc R 15, tilted", ring(3, 2), {arc(120, 15)}, kTilted},
    {"bent strap 6 × 2 along an arc R 15", rectangle(2, 6), {arc(90, 15)}, kOrigin},
    {"bent strap 6 × 2 along an arc R 40", rectangle(2, 6), {arc(90, 40)}, kOrigin},
    {"rectangle off its path along a 60° arc R 12",
     rectangle(2, 3, {0.5, 1.0}),
     {arc(60, 12)},
     kTilted},
    {"handle 10 + 180° R 20 + 10", circle(3), {line(10), arc(180, 20), line(10)}, kOrigin},
    {"bent rod 30 + 45° R 25 + 40, off the origin",
     circle(10),
     {line(30), arc(45, 25), line(40)},
     kAway},
    {"S-bend", circle(2), {line(15), arc(90, 12), arc(-90, 12), line(15)}, kOrigin},
    {"S-bend tube, tilted", ring(2.5, 2), {line(15), arc(-60, 10), arc(60, 10), line(5)}, kTilted},
    {"hook 20 + 270° R 8", circle(1.5), {line(20), arc(270, 8)}, kAway},
    {"closed ring: two half turns R 10", circle(2), {arc(180, 10), arc(180, 10)}, kTilted},
    {"closed stadium: 20 + 180° R 6 + 20 + 180° R 6",
     rectangle(2, 3),
     {line(20), arc(180, 6), line(20), arc(180, 6)},
     kOrigin},
    {"rectangle kept square along a 60° arc R 20",
     rectangle(3, 2),
     {arc(60, 20)},
     kOrigin,
     skin::SweepOrientation::Fixed},
    {"circle kept square along 10 + 45° R 30 + 10, tilted",
     circle(2),
     {line(10), arc(-45, 30), line(10)},
     kTilted,
     skin::SweepOrientation::Fixed},
};

struct Swept {
  api::ShapeHandle body;
  const topology::Solid* solid = nullptr;
};

std::optional<Swept> sweep(const api::Kernel& kernel, const Case& c, const Path& path) {
  const auto made = kernel.operations()->sweep_along_path(
      c.profile.planar(path), skin::SweepSegments{path.start, path.segments}, c.orientation);
  EXPECT_TRUE(made.has_value()) << c.name << ": " << (made ? "" : made.error().message);
  if (!made) return std::nullopt;
  return Swept{made.value(), solid_from_shape(made.value()).value()};
}

bool is_cap(const topology::Face& face, const std::vector<Triangle>& triangles, const Path& path) {
  const bool flat = face.surface_handle().read(
      [](const geometry::Surface& s) { return std::holds_alternative<geometry::Plane>(s.kind); });
  if (!flat || triangles.empty()) return false;
  // The start cap lies across t0 through P0; the end cap is the other flat
  // face whose every point has no height along the plane's normal but
  // differs from all side outlines: judged by its off-plane spread below.
  const Point3 c = triangles.front()[0];
  Vector3 n = core::cross(triangles.front()[1] - c, triangles.front()[2] - c);
  n = core::normalize(n);
  for (const Triangle& t : triangles)
    for (const Point3& p : t)
      if (std::abs(core::dot(p - c, n)) > 1e-6) return false;
  // A cap's normal is the path's tangent at its end; side planes hold the
  // tangent.
  const Traced& last = path.traced.back();
  Vector3 t_end = core::normalize(last.b - last.a);
  if (last.is_arc) t_end = last.radial * -std::sin(last.angle) + last.across * std::cos(last.angle);
  return std::abs(std::abs(core::dot(n, path.t0)) - 1.0) < 1e-9 ||
         std::abs(std::abs(core::dot(n, t_end)) - 1.0) < 1e-9;
}

// Volume of a body and of its STEP export read back, the export also valid.
struct Measured {
  double volume = 0.0, read_back = 0.0;
};

std::optional<Measured> measure_with_export(const api::KernelOperations& ops,
                                            const api::ShapeHandle& body, const char* name) {
  const auto mass = ops.mass_properties(body);
  EXPECT_TRUE(mass.has_value()) << name;
  const api::ShapeHandle bodies[] = {body};
  const auto text = ops.step_export(bodies, "sweep");
  EXPECT_TRUE(text.has_value()) << name;
  if (!mass || !text) return std::nullopt;
  const std::vector<std::uint8_t> bytes(text.value().begin(), text.value().end());
  const auto read = ops.direct_edit()->import_step(bytes);
  EXPECT_TRUE(read.has_value()) << name << ": " << (read ? "" : read.error().message);
  if (!read || read.value().bodies.size() != 1) return std::nullopt;
  const auto back = ops.mass_properties(read.value().bodies[0].shape);
  EXPECT_TRUE(back.has_value()) << name;
  if (!back) return std::nullopt;
  return Measured{mass.value().volume, back.value().volume};
}

TEST(SweptBends, VolumesFacesAndExportsMatchTheProfileCarriedAlongThePath) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  for (const Case& c : kCases) {
    const Path path = trace(c.at, c.pieces);
    const auto swept = sweep(*kernel, c, path);
    if (!swept) continue;
    const bool turning = c.orientation == skin::SweepOrientation::Frenet;

    const auto validity = ops.validity_check(swept->body);
    ASSERT_TRUE(validity.has_value()) << c.name;
    EXPECT_TRUE(validity.value().valid) << c.name;

    const double exact =
        turning ? pappus_volume(c.profile, path) : cavalieri_volume(c.profile, path);

    // One side face per profile segment and path piece, and two caps
    // unless the path closes.
    const auto& faces = swept->solid->boundaries().front().faces;
    const bool closed = core::distance(piece_point(path.traced.back(), 1.0), path.start) < 1e-9;
    EXPECT_EQ(faces.size(), c.profile.segments() * c.pieces.size() + (closed ? 0 : 2)) << c.name;

    // What the inspector calls them: tori, cylinders and planes.
    if (turning) {
      const auto classes = ops.direct_edit()->face_classification(swept->body);
      ASSERT_TRUE(classes.has_value()) << c.name;
      for (const api::FaceClass& f : classes.value().face_classes)
        EXPECT_NE(f.kind, api::SurfaceKind::Freeform) << c.name << ", face " << f.index;
    }

    const auto triangles = face_triangles(swept->body, swept->solid->boundaries());
    ASSERT_EQ(triangles->size(), faces.size()) << c.name;
    for (std::size_t f = 0; f < faces.size(); ++f) {
      // Turned stretches are exact surfaces of revolution: no free-form
      // face.
      if (turning) {
        EXPECT_FALSE(faces[f].surface_handle().read([](const geometry::Surface& s) {
          return geometry::is_spline_surface(s);
        })) << c.name
            << ", face " << f;
      }
      if (is_cap(faces[f], (*triangles)[f], path)) continue;
      const auto off = [&](const Point3& p) {
        return turning ? off_turned_outline(c.profile, path, p)
                       : off_kept_outline(c.profile, path, p);
      };
      double worst = 0.0;
      for (const Triangle& t : (*triangles)[f])
        for (const Point3& p : t) worst = std::max(worst, off(p));
      // A spline face is all of its surface: its grid too, between the
      // mesh's points.
      faces[f].surface_handle().read([&](const geometry::Surface& s) {
        if (!geometry::is_spline_surface(s)) return;
        const auto [u, v] = s.parameter_range();
        const double u0 = u.first.value, u1 = u.second.value;
        const double v0 = v.first.value, v1 = v.second.value;
        for (int i = 0; i <= 16; ++i)
          for (int k = 0; k <= 16; ++k)
            worst = std::max(worst,
                             off(s.evaluate(u0 + (u1 - u0) * i / 16.0, v0 + (v1 - v0) * k / 16.0)));
      });
      EXPECT_LE(worst, kOnSurface) << c.name << ", face " << f;
    }

    const auto measured = measure_with_export(ops, swept->body, c.name);
    if (!measured) continue;
    EXPECT_NEAR(measured->volume, exact, 1e-9 * exact) << c.name;
    EXPECT_NEAR(measured->read_back, exact, 1e-7 * exact) << c.name;
  }
}

// Circle profiles swept turning with the path and hollowed: open at both
// ends the wall is the ring of radii r and r − t carried along the whole
// path; closed, the void is the circle of radius r − t carried along the
// path less t at either end (both ends straight). Each body is measured
// where it was built and moved 15 along X.
TEST(SweptBends, ShelledPipesKeepTheExactWallWhereverTheyStand) {
  struct ShellCase {
    const char* name;
    double r, wall;
    std::vector<Piece> pieces;
    Placing at;
    bool open;
  };
  const ShellCase cases[] = {
      {"pipe Ø20: 30 + 45° R 25 + 40, wall 2, open",
       10,
       2,
       {line(30), arc(45, 25), line(40)},
       kOrigin,
       true},
      {"pipe Ø20: 30 + 90° R 25 + 40, wall 2, open, off the origin",
       10,
       2,
       {line(30), arc(90, 25), line(40)},
       kAway,
       true},
      {"bend r 3 along 90° R 15, wall 0.5, open", 3, 0.5, {arc(90, 15)}, kOrigin, true},
      {"bent rod r 5: 20 + 90° R 20 + 20, wall 1, closed",
       5,
       1,
       {line(20), arc(90, 20), line(20)},
       kTilted,
       false},
  };
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  for (const ShellCase& c : cases) {
    const Path path = trace(c.at, c.pieces);
    const Case sweep_case{c.name, circle(c.r), c.pieces, c.at};
    const auto swept = sweep(*kernel, sweep_case, path);
    if (!swept) continue;
    const double length = pappus_volume(circle(1.0), path) / kPi;
    const double inner = c.r - c.wall;
    const double exact = c.open
                             ? kPi * (c.r * c.r - inner * inner) * length
                             : kPi * (c.r * c.r * length - inner * inner * (length - 2 * c.wall));
    const core::Matrix4 moved = core::Matrix4::from_translation({15, 0, 0});
    for (const bool shifted : {false, true}) {
      SCOPED_TRACE(shifted ? "moved 15 along X" : "where it was built");
      api::ShapeHandle body = swept->body;
      if (shifted) body = ops.transform(body, moved).value();
      std::vector<std::uint32_t> open;
      if (c.open)
        for (const api::ListedFace& f : ops.face_listing(body).value())
          if (f.planar) open.push_back(f.index);
      ASSERT_EQ(open.size(), c.open ? 2u : 0u) << c.name;
      const auto shelled = ops.shell(body, c.wall, open);
      EXPECT_TRUE(shelled.has_value()) << c.name << ": " << shelled.error().message;
      if (!shelled) continue;
      const auto validity = ops.validity_check(shelled.value());
      ASSERT_TRUE(validity.has_value()) << c.name;
      EXPECT_TRUE(validity.value().valid) << c.name;
      const auto measured = measure_with_export(ops, shelled.value(), c.name);
      if (!measured) continue;
      EXPECT_NEAR(measured->volume, exact, 1e-9 * exact) << c.name;
      EXPECT_NEAR(measured->read_back, exact, 1e-7 * exact) << c.name;
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

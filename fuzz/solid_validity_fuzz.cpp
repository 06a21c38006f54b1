// The validity check on box solids spoiled the ways imported or edited
// bodies are: corners moved (faces no longer flat), a face moved off its
// edges or put on a degenerate or NaN plane, a face turned or dropped, a void
// added, at sizes from 1e-150 to 1e150.
//
// Checks: the check never lets a stop escape and counts what it was given;
// a solid reported valid has every face's corners on its plane (within the
// check's tolerance), planes that are planes, and a positive enclosed volume
// (computed here from the corner loops).
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/topology/testing/test_solids.hpp"
#include "kernel/topology/topology.hpp"

namespace {

namespace topology = vantorel::kernel::topology;
namespace geometry = vantorel::kernel::geometry;
using vantorel::base::KernelPanic;
using vantorel::fuzz::Input;
using vantorel::kernel::core::Point3;
using vantorel::kernel::core::Vector3;

std::span<const std::uint8_t> g_input;

void check(bool ok, const std::string& what) {
  if (!ok) vantorel::fuzz::fail(what, g_input);
}

// The check's own tolerance for edges on surfaces: half a percent of the
// box diagonal, at least 0.001; corners are allowed twice that, since edges
// are judged at samples.
double corner_tolerance(double diagonal) { return 2 * std::fmax(0.005 * diagonal, 0.001); }

// The diagonal of the corners' box.
double corner_diagonal(const std::vector<topology::Shell>& shells) {
  Point3 lo(HUGE_VAL, HUGE_VAL, HUGE_VAL), hi(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
  for (const topology::Shell& shell : shells)
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& e : wire)
          for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], e.front().point()[k]);
            hi[k] = std::fmax(hi[k], e.front().point()[k]);
          }
  return std::hypot(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
}

struct LongPoint {
  long double x, y, z;
};

LongPoint to_long(const Point3& p) { return {p.x, p.y, p.z}; }
LongPoint minus(LongPoint a, LongPoint b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
LongPoint cross(LongPoint a, LongPoint b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
long double dot(LongPoint a, LongPoint b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The distance of p from the plane through o, p1, p2; none when those do
// not span a plane.
std::optional<long double> plane_distance(const geometry::Plane& plane, const Point3& p) {
  const LongPoint o = to_long(plane.o);
  const LongPoint n = cross(minus(to_long(plane.p), o), minus(to_long(plane.q), o));
  const long double length = std::sqrt(dot(n, n));
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  return std::fabs(dot(minus(to_long(p), o), n)) / length;
}

// Six times the volume enclosed by the faces' corner loops, and in `area`
// twice the area of the loops.
long double six_volume(const std::vector<topology::Shell>& shells, long double& area) {
  long double v = 0;
  for (const topology::Shell& shell : shells)
    for (const topology::Face& face : shell.faces) {
      long double face_v = 0;
      for (const topology::Wire& wire : face.boundaries()) {
        std::vector<LongPoint> corners;
        for (const topology::Edge& e : wire) corners.push_back(to_long(e.front().point()));
        LongPoint doubled{0, 0, 0};
        for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
          face_v += dot(corners[0], cross(corners[i], corners[i + 1]));
          const LongPoint c = cross(minus(corners[i], corners[0]), minus(corners[i + 1], corners[0]));
          doubled = {doubled.x + c.x, doubled.y + c.y, doubled.z + c.z};
        }
        area += std::sqrt(dot(doubled, doubled));
      }
      v += face.orientation() ? face_v : -face_v;
    }
  return v;
}

double read_size(Input& in) {
  static const double kSizes[] = {10, 1, 0.1, 1e-4, 1e150, 1e-150, 1e6};
  const std::uint8_t k = in.byte() % 8;
  if (k < 7) return kSizes[k];
  return in.coordinate();
}

struct Spoiled {
  std::vector<topology::Shell> shells;
  double size = 1;
};

std::optional<Spoiled> build(Input& in) {
  Spoiled out;
  out.size = read_size(in);
  const double s = out.size;
  const Point3 origin(in.finite_coordinate() * s, in.finite_coordinate() * s, in.finite_coordinate() * s);
  std::vector<Point3> points = topology::testing::cube_points(origin, s);
  // Moved corners: by a hair, by a visible amount, or anywhere.
  for (std::size_t i = 0, n = in.below(3); i < n; ++i) {
    Point3& p = points[in.below(points.size())];
    const double d = std::array<double, 4>{1e-9, 1e-3, 0.3, in.coordinate()}[in.byte() % 4] * s;
    p[in.below(3)] += d;
  }
  std::vector<topology::testing::FaceLoops> loops = topology::testing::cube_loops();
  if (in.byte() % 8 == 0) loops.erase(loops.begin() + static_cast<std::ptrdiff_t>(in.below(loops.size())));
  topology::Shell shell;
  try {
    shell.faces = topology::testing::build_shell(points, loops).faces;
  } catch (const KernelPanic&) {
    return std::nullopt;  // no face on such corners
  }
  // One face on another plane: moved along its normal, degenerate, NaN.
  if (in.byte() % 3 == 0) {
    topology::Face& face = shell.faces[in.below(shell.faces.size())];
    const topology::Surface surface = face.surface();
    const auto* plane = std::get_if<geometry::Plane>(&surface.kind);
    if (plane) {
      geometry::Plane moved = *plane;
      switch (in.byte() % 4) {
        case 0: {  // off every axis-aligned face
          const double d = std::array<double, 3>{1e-9, 1e-3, 1.0}[in.byte() % 3] * s;
          const Vector3 shift(d, d, d);
          moved = {moved.o + shift, moved.p + shift, moved.q + shift};
          break;
        }
        case 1: moved.q = moved.p; break;
        case 2: moved.o.x = std::nan(""); break;
        default: {
          const auto p = [&] { return Point3(in.coordinate(), in.coordinate(), in.coordinate()); };
          moved = {p(), p(), p()};
          break;
        }
      }
      face.set_surface_handle(topology::Shared<topology::Surface>(topology::Surface(moved)));
    }
  }
  if (in.byte() % 8 == 0) shell.faces[in.below(shell.faces.size())].invert();
  out.shells.push_back(std::move(shell));
  if (in.byte() % 4 == 0) {  // a void, or by mistake an island turned outward
    std::vector<Point3> inner = topology::testing::cube_points(origin + Vector3(0.25 * s, 0.25 * s, 0.25 * s), 0.5 * s);
    topology::Shell v{topology::testing::build_shell(inner, topology::testing::cube_loops()).faces};
    if (in.flag())
      for (topology::Face& f : v.faces) f.invert();
    out.shells.push_back(std::move(v));
  }
  return out;
}

void one(std::span<const std::uint8_t> data) {
  g_input = data;
  Input in(data);
  const std::optional<Spoiled> spoiled = build(in);
  if (!spoiled) return;
  const topology::Solid solid = topology::Solid::new_unchecked(spoiled->shells);
  const vantorel::kernel::adapter::ValidityReport report = vantorel::kernel::adapter::validity_check(solid, {});
  if (!report.valid) {
    check(report.message.has_value() && !report.message->empty(), "an invalid solid without a sentence");
    return;
  }
  check(!report.message.has_value(), "a valid solid with a message");
  std::size_t faces = 0;
  for (const auto& s : spoiled->shells) faces += s.faces.size();
  check(report.shells == spoiled->shells.size() && report.faces == faces, "the report counts other shells or faces");

  const double diagonal = corner_diagonal(spoiled->shells);
  for (const auto& shell : spoiled->shells)
    for (const topology::Face& face : shell.faces) {
      const topology::Surface surface = face.surface();
      const auto* plane = std::get_if<geometry::Plane>(&surface.kind);
      if (!plane) continue;
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& e : wire) {
          const auto d = plane_distance(*plane, e.front().point());
          check(d.has_value(), "a solid with a face on a degenerate or NaN plane is valid");
          check(*d <= corner_tolerance(diagonal), "a solid with a corner " + vantorel::base::debug_number(static_cast<double>(*d)) +
                                          " off its face's plane is valid (diagonal " +
                                          vantorel::base::debug_number(diagonal) + ")");
        }
    }
  // Below a diagonal of 0.2 the tolerance stays at 0.001, which may hold a
  // whole small part bent inside out.
  if (!(diagonal >= 0.2)) return;
  // Within the tolerance a body can be bent by as much as the tolerance
  // times its area; beyond that a valid solid encloses a positive volume.
  long double area = 0;
  const long double volume = six_volume(spoiled->shells, area);
  check(volume / 6 > -static_cast<long double>(corner_tolerance(diagonal)) * area / 2 && volume != 0, "a solid enclosing the volume " + vantorel::base::debug_number(static_cast<double>(volume / 6)) +
                        " is valid");
}

}  // namespace

VANTOREL_FUZZ_MAIN(solid_validity) { return vantorel::fuzz::run(argc, argv, "solid_validity", one); }

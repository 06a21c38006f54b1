// Notation: O, k a point on the axis and its unit direction; for a vertex P
// of x off the axis, e(P) is the unit direction from the axis to P, square
// to k (the meridian half-plane P lies in); a plane of y is {p : n · p = d}
// with unit n, and it is parallel to the axis when |n · k| is below 1e-9.
// D is the diagonal of the box of both bodies' vertices. A plane runs beside
// the meridian through P when it is within 30° of parallel to it
// (|n · e(P)| < 1/2) and t < |n · P − d| < b, with b = D / 100 (far beyond
// the coarsest crossing the ladder takes for an edge, some 2.4e-3 D) and
// t = 1e-9 max(1, D) (a plane through the meridian meets it exactly). The
// turn α is the one of (0°, 180°) in 2° steps, the first of the best, that
// makes the least |n · R(α) e(P)| the largest.
#include "kernel/adapter/booleans/ring_operand.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/geometry/circle_through.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;

constexpr double kBesideShare = 1e-2;
constexpr double kBesideCosine = 0.5;
constexpr int kTurnSteps = 90;

struct Axis {
  Point3 origin;
  Vector3 direction;
};

struct WorldPlane {
  Vector3 normal;
  double offset;
};

Point3 mapped_point(const Matrix4& m, const Point3& p) {
  const Vector4 h = m * Vector4(p.x, p.y, p.z, 1.0);
  return Point3(h.x / h.w, h.y / h.w, h.z / h.w);
}

std::optional<Vector3> unit(const Vector3& v) {
  const double length = core::magnitude(v);
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  return v / length;
}

std::optional<Axis> mapped_axis(const Matrix4& m, const Point3& origin, const Vector3& direction) {
  const Vector4 d = m * Vector4(direction.x, direction.y, direction.z, 0.0);
  const std::optional<Vector3> k = unit(Vector3(d.x, d.y, d.z));
  if (!k) return std::nullopt;
  return Axis{mapped_point(m, origin), *k};
}

// The circle through three points: its centre and unit normal; none where
// they lie on a line.
std::optional<Axis> circle_axis(const Point3& a, const Point3& b, const Point3& c) {
  const std::optional<geometry::PointsCircle> circle = geometry::circle_through(a, b, c);
  if (!circle) return std::nullopt;
  return Axis{circle->centre, circle->normal};
}

// The axis a rational patch turns about: its parameter lines one way are
// circles about one axis, and the other way are not straight (a ring's or a
// ball's patches as a file writes them; a cylinder's or a cone's, which
// planes beside their seams already meet as before, are left alone). Held
// on a kPatchGrid × kPatchGrid grid: along each circle every point keeps
// its height along the axis and its distance from it within `length`, and
// the profile's middle point lies off the chord between its ends.
constexpr int kPatchGrid = 7;  // at 0, 1/6, ... 1 of each range

std::optional<Axis> patch_axis(const geometry::NurbsSurface& patch, double length) {
  const geometry::Surface s(patch);
  const auto [ur, vr] = s.parameter_range();
  if (!ur.first.is_bounded() || !ur.second.is_bounded() || !vr.first.is_bounded() ||
      !vr.second.is_bounded())
    return std::nullopt;
  const auto at = [](const geometry::ParameterBounds& r, int i) {
    return r.first.value + (r.second.value - r.first.value) * i / (kPatchGrid - 1);
  };
  for (const bool along_u : {true, false}) {
    // (turning parameter, profile parameter) to a surface point.
    const auto point = [&](int turn, int profile) {
      return along_u ? s.evaluate(at(ur, turn), at(vr, profile)) : s.evaluate(at(ur, profile), at(vr, turn));
    };
    // Circles through points a third of the range apart: a patch may run a
    // whole turn, its ends one point.
    const int middle = kPatchGrid / 2;
    const std::optional<Axis> axis = circle_axis(point(0, middle), point(2, middle), point(4, middle));
    if (!axis) continue;
    const Vector3 k = axis->direction;
    const Point3 first = point(0, 0), mid = point(0, middle), last = point(0, kPatchGrid - 1);
    const Vector3 chord = last - first;
    const Vector3 w = mid - first;
    const double cc = core::dot(chord, chord);
    if (!(cc > 0.0) || !(core::magnitude(w - chord * (core::dot(w, chord) / cc)) > length)) continue;
    bool circles = true;
    for (int profile = 0; profile < kPatchGrid && circles; ++profile) {
      double height = 0.0, radius = 0.0;
      for (int turn = 0; turn < kPatchGrid && circles; ++turn) {
        const Vector3 q = point(turn, profile) - axis->origin;
        const double h = core::dot(q, k);
        const double r = core::magnitude(q - k * h);
        if (turn == 0) {
          height = h;
          radius = r;
        }
        circles = std::abs(h - height) <= length && std::abs(r - radius) <= length;
      }
    }
    if (circles) return axis;
  }
  return std::nullopt;
}

// The axis a face turns about; none for a plane or a face that does not.
std::optional<Axis> turning_axis(const geometry::Surface& s, double length) {
  if (const auto* r = std::get_if<geometry::RevolutedCurve>(&s.kind))
    return mapped_axis(r->transform, r->entity.revolution.origin, r->entity.revolution.axis);
  if (const auto* t = std::get_if<geometry::ToroidalSurface>(&s.kind))
    return mapped_axis(t->transform, t->entity.center, Vector3(0, 0, 1));
  if (const auto* n = std::get_if<geometry::NurbsSurface>(&s.kind)) return patch_axis(*n, length);
  return std::nullopt;
}

std::optional<WorldPlane> world_plane(const geometry::Surface& s) {
  const auto* p = std::get_if<geometry::Plane>(&s.kind);
  if (!p) return std::nullopt;
  const std::optional<Vector3> n = unit(core::cross(p->p - p->o, p->q - p->o));
  if (!n) return std::nullopt;
  return WorldPlane{*n, core::dot(*n, p->o.to_vec())};
}

template <class F>
void for_each_vertex(std::span<const topology::Shell> shells, F&& f) {
  for (const topology::Shell& shell : shells)
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) f(edge.front().point());
}

bool same_axis(const Axis& a, const Axis& b, double length) {
  if (!(core::magnitude(core::cross(a.direction, b.direction)) <= kFineParallelSine)) return false;
  const Vector3 w = b.origin - a.origin;
  return core::magnitude(w - a.direction * core::dot(w, a.direction)) <= length;
}

// The one axis every face of x turns about (planes square to it allowed),
// none when some face does not or no face turns at all.
std::optional<Axis> common_axis(std::span<const topology::Shell> x, double length) {
  std::optional<Axis> axis;
  std::vector<Vector3> plane_normals;
  for (const topology::Shell& shell : x)
    for (const topology::Face& face : shell.faces) {
      const bool turns = face.surface_handle().read([&](const geometry::Surface& s) {
        if (const std::optional<WorldPlane> p = world_plane(s)) {
          plane_normals.push_back(p->normal);
          return true;
        }
        const std::optional<Axis> a = turning_axis(s, length);
        if (!a) return false;
        if (!axis) axis = a;
        return same_axis(*axis, *a, length);
      });
      if (!turns) return std::nullopt;
    }
  if (!axis) return std::nullopt;
  for (const Vector3& n : plane_normals)
    if (!(core::magnitude(core::cross(n, axis->direction)) <= kFineParallelSine)) return std::nullopt;
  return axis;
}

double diagonal_of_vertices(std::span<const topology::Shell> x, std::span<const topology::Shell> y) {
  Point3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
  const auto grow = [&](const Point3& p) {
    lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  };
  for_each_vertex(x, grow);
  for_each_vertex(y, grow);
  const double d = core::magnitude(hi - lo);
  return std::isfinite(d) ? d : 0.0;
}

}  // namespace

std::optional<topology::Solid> prepare_ring_operand(const topology::Solid& solid,
                                                    std::span<const topology::Shell> y) {
  const std::span<const topology::Shell> x = solid.boundaries();
  const double size = diagonal_of_vertices(x, y);
  if (!(size > 0.0)) return std::nullopt;
  const double on = kFineRelative * std::max(1.0, size);
  const std::optional<Axis> axis = common_axis(x, on);
  if (!axis) return std::nullopt;
  const Vector3 k = axis->direction;

  std::vector<WorldPlane> planes;
  for (const topology::Shell& shell : y)
    for (const topology::Face& face : shell.faces)
      if (const std::optional<WorldPlane> p = face.surface_handle().read(world_plane))
        if (std::abs(core::dot(p->normal, k)) < kFineParallelSine) planes.push_back(*p);
  if (planes.empty()) return std::nullopt;

  struct Meridian {
    Point3 point;
    Vector3 direction;
  };
  std::vector<Meridian> meridians;
  for_each_vertex(x, [&](const Point3& p) {
    const Vector3 w = p - axis->origin;
    const Vector3 across = w - k * core::dot(w, k);
    if (!(core::magnitude(across) > on)) return;
    if (const std::optional<Vector3> e = unit(across)) meridians.push_back({p, *e});
  });

  const double beside = kBesideShare * size;
  const bool crowded = std::any_of(meridians.begin(), meridians.end(), [&](const Meridian& m) {
    return std::any_of(planes.begin(), planes.end(), [&](const WorldPlane& p) {
      const double gap = std::abs(core::dot(p.normal, m.point.to_vec()) - p.offset);
      return std::abs(core::dot(p.normal, m.direction)) < kBesideCosine && gap > on && gap < beside;
    });
  });
  if (!crowded) return std::nullopt;

  double best_turn = 0.0;
  double best_least = -1.0;
  for (int step = 1; step < kTurnSteps; ++step) {
    const double turn = std::numbers::pi * step / kTurnSteps;
    const core::Matrix3 rotation = geometry::rotation_matrix(k, turn);
    double least = 1.0;
    for (const Meridian& m : meridians) {
      const Vector3 e = rotation * m.direction;
      for (const WorldPlane& p : planes) least = std::min(least, std::abs(core::dot(p.normal, e)));
    }
    if (least > best_least) {
      best_least = least;
      best_turn = turn;
    }
  }
  const Vector3 o = axis->origin.to_vec();
  const Matrix4 turned = Matrix4::mul(
      Matrix4::from_translation(o),
      Matrix4::mul(Matrix4::from_axis_angle(k, best_turn), Matrix4::from_translation(-o)));
  return transform_solid(solid, turned);
}

}  // namespace vantorel::kernel::adapter

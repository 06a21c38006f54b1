#include "kernel/io/save/analytic_faces.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "base/panic.hpp"
#include "kernel/geometry/circle_through.hpp"
#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/io/imported/tolerances.hpp"
#include "kernel/io/save/step_surface_entities.hpp"

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;

// Samples a surface is checked on at most: a spline with more knot spans
// than this allows is a free-form surface (a fitted loft, a blend) in all
// but name, and checking it would cost more than writing it.
constexpr std::size_t kMostAnalyticSamples = 40000;
// The candidate is first found from a few points, which must agree this
// many times more loosely than the whole check asks (their rounding is that
// of circles through nearby points).
constexpr double kAnalyticCandidateSlack = 1e3;

enum class AnalyticKind { Cylinder, Cone, Sphere, Torus };

// origin: on the axis (a cone's where its radius is `radius`; a sphere's and
// torus's centre); axis unit (a cone's towards growing radius); ref unit,
// square to it.
struct AnalyticCandidate {
  AnalyticKind kind = AnalyticKind::Cylinder;
  Point3 origin;
  Vector3 axis, ref;
  double radius = 0.0;  // a torus's major radius
  double minor = 0.0;   // a torus's tube
  double slope = 0.0;   // a cone's radius growth per unit of height
};

struct AxialPoint {
  double h = 0.0, rho = 0.0;
  Vector3 radial;  // unit, or zero on the axis
};

AxialPoint axial_point(const Point3& origin, const Vector3& axis, const Point3& p) {
  const Vector3 d = p - origin;
  const double h = core::dot(d, axis);
  const Vector3 r = d - axis * h;
  const double rho = core::magnitude(r);
  return {h, rho, rho > 0.0 ? r / rho : Vector3(0, 0, 0)};
}

// d(p) and the candidate's own normal at p (zero where it has none: a
// point on the axis of a cylinder, a cone or a torus).
double candidate_distance(const AnalyticCandidate& c, const Point3& p, Vector3& normal) {
  const AxialPoint m = axial_point(c.origin, c.axis, p);
  switch (c.kind) {
    case AnalyticKind::Cylinder:
      normal = m.radial;
      return std::abs(m.rho - c.radius);
    case AnalyticKind::Cone: {
      const double cosine = 1.0 / std::sqrt(1.0 + c.slope * c.slope);
      const double sine = c.slope * cosine;
      normal = core::magnitude(m.radial) > 0.0 ? m.radial * cosine - c.axis * sine : m.radial;
      return std::abs(m.rho - (c.radius + m.h * c.slope)) * cosine;
    }
    case AnalyticKind::Sphere: {
      const Vector3 d = p - c.origin;
      const double length = core::magnitude(d);
      normal = length > 0.0 ? d / length : Vector3(0, 0, 0);
      return std::abs(length - c.radius);
    }
    case AnalyticKind::Torus: {
      const double across = m.rho - c.radius;
      const double length = std::hypot(across, m.h);
      normal = length > 0.0 && core::magnitude(m.radial) > 0.0
                   ? (m.radial * across + c.axis * m.h) / length
                   : Vector3(0, 0, 0);
      return std::abs(length - c.minor);
    }
  }
  return INFINITY;
}

// The distinct knots of the range [lo, hi], both ends included; empty when
// they are not finite and ascending.
std::vector<double> span_breaks(const g::KnotVec& knots, double lo, double hi) {
  std::vector<double> out;
  if (!(std::isfinite(lo) && std::isfinite(hi) && hi > lo)) return out;
  out.push_back(lo);
  for (const double k : knots.as_slice()) {
    if (!std::isfinite(k)) return {};
    if (k > out.back() && k < hi) out.push_back(k);
  }
  out.push_back(hi);
  return out;
}

struct SpanBreaks {
  std::vector<double> u, v;
};

// The surface's point with `around` first.
Point3 point_at(const g::NurbsSurface& s, bool around_u, double a, double b) {
  return around_u ? s.evaluate(a, b) : s.evaluate(b, a);
}

// The candidate whose circles run along `around` (u or v), from circles
// through three points of two of its lines and three points of its profile;
// none where they do not make one of the four kinds.
std::optional<AnalyticCandidate> find_candidate(const g::NurbsSurface& s, const SpanBreaks& r,
                                                bool around_u) {
  const std::vector<double>& around = around_u ? r.u : r.v;
  const std::vector<double>& along = around_u ? r.v : r.u;
  const double a0 = around.front(), da = around.back() - a0;
  const double b0 = along.front(), db = along.back() - b0;
  const auto circle = [&](double b) {
    return g::circle_through(point_at(s, around_u, a0, b), point_at(s, around_u, a0 + da / 3.0, b),
                             point_at(s, around_u, a0 + 2.0 * da / 3.0, b));
  };
  const std::optional<g::PointsCircle> c1 = circle(b0 + 0.25 * db);
  const std::optional<g::PointsCircle> c2 = circle(b0 + 0.75 * db);
  if (!c1 || !c2) return std::nullopt;
  const double size = std::max({1.0, c1->radius, c2->radius});
  const double loose = kAnalyticCandidateSlack * kAnalyticFaceTolerance * size;
  if (core::magnitude(core::cross(c1->normal, c2->normal)) > loose / size) return std::nullopt;
  const Vector3 axis = c1->normal;
  const Vector3 apart = c2->centre - c1->centre;
  if (core::magnitude(apart - axis * core::dot(apart, axis)) > loose) return std::nullopt;
  const Point3 origin = c1->centre;

  AxialPoint profile[3];
  for (int k = 0; k < 3; ++k)
    profile[k] = axial_point(origin, axis, point_at(s, around_u, a0, b0 + db * k / 3.0));
  const AxialPoint seam = axial_point(origin, axis, point_at(s, around_u, a0, b0 + 0.5 * db));
  if (!(seam.rho > loose)) return std::nullopt;
  AnalyticCandidate c;
  c.axis = axis;
  c.ref = seam.radial;
  const auto flat = [&](double rho) {
    return std::abs(profile[0].rho - rho) <= loose && std::abs(profile[1].rho - rho) <= loose &&
           std::abs(profile[2].rho - rho) <= loose;
  };
  if (flat(seam.rho)) {
    if (std::abs(profile[2].h - profile[0].h) <= loose) return std::nullopt;  // a flat ring
    c.kind = AnalyticKind::Cylinder;
    c.origin = origin;
    c.radius = seam.rho;
    return c;
  }
  const double rise = profile[2].h - profile[0].h;
  if (std::abs(rise) > loose) {
    const double slope = (profile[2].rho - profile[0].rho) / rise;
    if (std::abs(profile[0].rho + slope * (profile[1].h - profile[0].h) - profile[1].rho) <=
        loose) {
      // Written with its axis towards growing radius, placed at the wider
      // end of the profile.
      c.kind = AnalyticKind::Cone;
      const bool grows = slope > 0.0;
      c.axis = grows ? axis : -axis;
      c.slope = std::abs(slope);
      const AxialPoint first = axial_point(origin, axis, point_at(s, around_u, a0, b0));
      const AxialPoint last = axial_point(origin, axis, point_at(s, around_u, a0, b0 + db));
      const AxialPoint& wide = first.rho >= last.rho ? first : last;
      c.origin = origin + axis * wide.h;
      c.radius = wide.rho;
      return c;
    }
  }
  const std::optional<g::PointsCircle> arc = g::circle_through(
      Point3(profile[0].h, profile[0].rho, 0.0), Point3(profile[1].h, profile[1].rho, 0.0),
      Point3(profile[2].h, profile[2].rho, 0.0));
  if (!arc) return std::nullopt;
  const double centre_rho = arc->centre.y;
  c.origin = origin + axis * arc->centre.x;
  if (std::abs(centre_rho) <= loose) {
    c.kind = AnalyticKind::Sphere;
    c.radius = arc->radius;
    return c;
  }
  if (centre_rho > arc->radius + loose) {
    c.kind = AnalyticKind::Torus;
    c.radius = centre_rho;
    c.minor = arc->radius;
    return c;
  }
  return std::nullopt;  // a lemon or an apple: no torus a file can carry
}

// Whether every sample lies on the candidate: the sense of S_u × S_v
// against the candidate's normal, or none.
std::optional<bool> lies_on_candidate(const g::NurbsSurface& s, const SpanBreaks& r,
                                      const AnalyticCandidate& c) {
  // A quadric's condition is of degree 2 in the homogeneous point, a
  // torus's of degree 4: so many values per span and direction pin it.
  const std::size_t order = c.kind == AnalyticKind::Torus ? 4 : 2;
  const std::size_t nu = order * s.u_degree() + 1, nv = order * s.v_degree() + 1;
  const std::size_t samples = (r.u.size() - 1) * nu * (r.v.size() - 1) * nv;
  if (samples > kMostAnalyticSamples) return std::nullopt;
  const double size = std::max(
      1.0, c.radius + c.minor +
               std::max({std::abs(c.origin.x), std::abs(c.origin.y), std::abs(c.origin.z)}));
  const double tolerance = kAnalyticFaceTolerance * size;
  std::size_t along = 0, against = 0;
  for (std::size_t i = 0; i + 1 < r.u.size(); ++i)
    for (std::size_t j = 0; j + 1 < r.v.size(); ++j)
      for (std::size_t k = 0; k < nu; ++k)
        for (std::size_t l = 0; l < nv; ++l) {
          const double u =
              r.u[i] + (r.u[i + 1] - r.u[i]) * static_cast<double>(k) / static_cast<double>(nu - 1);
          const double v =
              r.v[j] + (r.v[j + 1] - r.v[j]) * static_cast<double>(l) / static_cast<double>(nv - 1);
          const auto d = s.first_derivatives(u, v);
          Vector3 normal;
          if (!(candidate_distance(c, Point3(d.point.x, d.point.y, d.point.z), normal) <=
                tolerance))
            return std::nullopt;
          const Vector3 n = core::cross(d.uder, d.vder);
          const double length = core::magnitude(n);
          const double scale = std::max(core::magnitude2(d.uder), core::magnitude2(d.vder));
          // A pole or an apex: the spline's normal is rounding there.
          if (!(length > 1e-9 * scale) || !(core::magnitude(normal) > 0.0)) continue;
          const double cosine = core::dot(n, normal) / length;
          if (!(std::abs(cosine) >= kAnalyticNormalCosine)) return std::nullopt;
          ++(cosine > 0.0 ? along : against);
        }
  if ((along > 0) == (against > 0)) return std::nullopt;
  return along > 0;
}

Matrix4 candidate_frame(const AnalyticCandidate& c) {
  const Vector3 y = core::cross(c.axis, c.ref);
  return Matrix4::from_cols({c.ref.x, c.ref.y, c.ref.z, 0.0}, {y.x, y.y, y.z, 0.0},
                            {c.axis.x, c.axis.y, c.axis.z, 0.0},
                            {c.origin.x, c.origin.y, c.origin.z, 1.0});
}

// The model surface the writer writes as the candidate's entity: a line
// revolved about the axis (from the radius at the origin, one radius up the
// axis) for a cylinder or cone, else the placed sphere or torus.
g::Surface candidate_surface(const AnalyticCandidate& c) {
  switch (c.kind) {
    case AnalyticKind::Cylinder:
    case AnalyticKind::Cone: {
      const double height = std::max(c.radius, 1.0);
      const Point3 p0 = c.origin + c.ref * c.radius;
      const Point3 p1 = c.origin + c.axis * height + c.ref * (c.radius + height * c.slope);
      return g::RevolutedCurve{
          g::RevolutionSurface{g::Curve(g::Line<Point3>{p0, p1}), g::Revolution{c.origin, c.axis}},
          Matrix4::identity(), true};
    }
    case AnalyticKind::Sphere:
      return g::SphericalSurface{g::Sphere{Point3(0, 0, 0), c.radius}, candidate_frame(c), true};
    case AnalyticKind::Torus:
      break;
  }
  return g::ToroidalSurface{g::Torus{Point3(0, 0, 0), c.radius, c.minor}, candidate_frame(c), true};
}

// The rational form a face's surface is checked in; none for the kinds that
// are written analytic already, or are never one (planes, T-splines).
std::optional<g::NurbsSurface> rational_face_form(const g::Surface& surface) {
  return std::visit(
      [](const auto& kind) -> std::optional<g::NurbsSurface> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::NurbsSurface>) {
          return kind;
        } else if constexpr (std::is_same_v<K, g::BsplineSurface<Point3>>) {
          return g::bspline_surface_to_nurbs(kind);
        } else if constexpr (std::is_same_v<K, g::RevolutedCurve>) {
          if (revolution_as_cylinder(kind) || revolution_as_cone(kind)) return std::nullopt;
          return g::revolution_to_nurbs_surface(kind);
        } else {
          return std::nullopt;
        }
      },
      surface.kind);
}

}  // namespace

std::optional<AnalyticFace> analytic_form(const g::NurbsSurface& surface) {
  const auto [u_range, v_range] = surface.parameter_range();
  SpanBreaks r{span_breaks(surface.u_knot_vec(), u_range.first, u_range.second),
               span_breaks(surface.v_knot_vec(), v_range.first, v_range.second)};
  if (r.u.size() < 2 || r.v.size() < 2) return std::nullopt;
  for (const bool around_u : {true, false}) {
    const std::optional<AnalyticCandidate> c = find_candidate(surface, r, around_u);
    if (!c) continue;
    if (const std::optional<bool> same = lies_on_candidate(surface, r, *c))
      return AnalyticFace{candidate_surface(*c), *same};
  }
  return std::nullopt;
}

std::vector<std::optional<AnalyticFace>> analytic_faces(const topology::CompressedShell& shell) {
  std::vector<std::optional<AnalyticFace>> out;
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    std::optional<AnalyticFace> face;
    // A stop inside the conversions or evaluations (knots a stored body
    // text left short) only means the face is written as it is.
    try {
      if (const std::optional<g::NurbsSurface> form = rational_face_form(shell.faces[f].surface))
        face = analytic_form(*form);
    } catch (const base::KernelPanic&) {
      face.reset();
    }
    if (!face) continue;
    out.resize(shell.faces.size());
    out[f] = std::move(face);
  }
  return out;
}

}  // namespace vantorel::kernel::io::save

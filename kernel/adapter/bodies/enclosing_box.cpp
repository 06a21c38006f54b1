#include "kernel/adapter/bodies/enclosing_box.hpp"

// Notation: E is the box grown so far; an axis k ∈ {x, y, z} with a side
// s = ±1 asks for the largest s·p_k. An edge's extreme lies at a sample or
// between its two neighbours, where a golden-section search on the curve's
// parameter finds it. A face's extreme lies on its boundary (the edges) or
// where its normal is parallel to the axis: a candidate point, in closed
// form for spheres, tori and revolutions and by Newton steps on p_k(u, v)
// for spline surfaces. A candidate for axis k is an extreme of the surface
// itself (not a point where the surface merely ends, which the face reaches
// only along an edge) and widens E along k alone. It counts only when it
// lies beyond E and on the face's trimmed part: within 2δ of the face's
// mesh at δ (a share of E's diagonal), and, within 8δ of the face's edges,
// on the face's side of the nearest edge point (the mesh strays past a
// curved edge by up to its chord). Faces whose surface cannot reach beyond
// E (by a closed-form or control-point box) are not meshed.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <span>
#include <tuple>
#include <variant>
#include <vector>

#include "base/numerics.hpp"
#include "base/panic.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/core/closest_point_on_triangle.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Vector3;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Golden-section steps on a bracket between two samples: 0.618^60 ≈ 3e-13 of
// the bracket.
constexpr int kGoldenSteps = 60;

bool finite_point(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

struct Extent {
  Point3 lo{kInf, kInf, kInf};
  Point3 hi{-kInf, -kInf, -kInf};

  void add(const Point3& p) {
    if (!finite_point(p)) return;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], p[k]);
      hi[k] = std::fmax(hi[k], p[k]);
    }
  }
  // Along axis k only: an extreme along one axis says nothing of the
  // others.
  void add(int k, double x) {
    if (!std::isfinite(x)) return;
    lo[k] = std::fmin(lo[k], x);
    hi[k] = std::fmax(hi[k], x);
  }
  // Axis by axis, so that an extent known along some axes only adds those.
  void add(const Extent& e) {
    for (int k = 0; k < 3; ++k)
      if (e.lo[k] <= e.hi[k]) {
        add(k, e.lo[k]);
        add(k, e.hi[k]);
      }
  }
  bool empty() const { return !(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z); }
  // Whether p lies beyond the box widened by `slack` on some side.
  bool beyond(const Point3& p, double slack = 0.0) const {
    for (int k = 0; k < 3; ++k)
      if (p[k] < lo[k] - slack || p[k] > hi[k] + slack) return true;
    return false;
  }
  bool holds(const Extent& e, double slack) const {
    return !e.empty() && !beyond(e.lo, slack) && !beyond(e.hi, slack);
  }
  double diagonal() const { return empty() ? 0.0 : core::magnitude(hi - lo); }
};

// ---- edges

// The largest s·C(t)_k over [a, b], by golden-section steps from the
// bracket's ends: a smooth curve's extreme between two samples is the only
// one in that bracket once the samples are 1/16 of its range apart.
Point3 golden_extreme(const geometry::Curve& curve, double a, double b, int k, double s) {
  const auto f = [&](double t) {
    const double x = s * curve.evaluate(t)[k];
    return std::isfinite(x) ? x : -kInf;
  };
  const base::GoldenSearch search{.extreme = base::Extreme::kMaximum,
                                  .tie = base::GoldenTie::kLowerPoint,
                                  .points = base::GoldenPoints::kCarried,
                                  .steps = kGoldenSteps,
                                  .until_points_meet = true};
  return curve.evaluate(base::golden_section(f, a, b, search).best(search));
}

// An edge's curve and its samples at sample_parameters' steps.
struct EdgeSamples {
  // None for a line, whose samples hold its ends. Held apart: every edge's
  // samples are held at once, and a curve in place took some 540 bytes of
  // each, lines too (80 MB for a faceted body of 10^5 facets).
  std::shared_ptr<const geometry::Curve> curve;
  std::vector<double> ts;
  std::vector<Point3> points;
  Extent extent;
};

EdgeSamples edge_samples(const topology::Edge& edge) {
  EdgeSamples out;
  // A line's extremes are its ends, which are the edge's vertices.
  if (edge.curve_handle().read(
          [](const geometry::Curve& c) { return std::holds_alternative<geometry::Line<Point3>>(c.kind); })) {
    out.extent.add(edge.front().point());
    out.extent.add(edge.back().point());
    return out;
  }
  geometry::Curve curve = edge.curve();
  out.ts = sample_parameters(curve.parameter_range(), kBoxEdgeSamples);
  for (const double t : out.ts) out.points.push_back(curve.evaluate(t));
  for (const Point3& p : out.points) out.extent.add(p);
  if (!std::holds_alternative<geometry::Line<Point3>>(curve.kind))
    out.curve = std::make_shared<const geometry::Curve>(std::move(curve));
  return out;
}

// The edge's extremes refined between the best sample's neighbours, on the
// sides where its samples come within a tenth of their own box's diagonal of
// the body's sampled box `all`: a curve sampled at 16 steps bows out of
// its samples' box by far less (a whole circle by 2 % of its radius), so
// the other sides cannot reach the body's.
Extent refined_edge_extent(const EdgeSamples& e, const Extent& all) {
  Extent out = e.extent;
  if (!e.curve || e.points.empty()) return out;
  const double slack = 0.1 * e.extent.diagonal();
  for (int k = 0; k < 3; ++k)
    for (const double s : {1.0, -1.0}) {
      const double reach = s > 0 ? e.extent.hi[k] : -e.extent.lo[k];
      const double side = s > 0 ? all.hi[k] : -all.lo[k];
      if (!(reach + slack >= side)) continue;
      std::size_t best = 0;
      for (std::size_t i = 1; i < e.points.size(); ++i)
        if (s * e.points[i][k] > s * e.points[best][k]) best = i;
      const double a = e.ts[best == 0 ? 0 : best - 1];
      const double b = e.ts[std::min(best + 1, e.ts.size() - 1)];
      out.add(golden_extreme(*e.curve, std::fmin(a, b), std::fmax(a, b), k, s));
    }
  return out;
}

// ---- closed-form candidates of analytic faces (points in space)

// A point of the surface that may be the face's extreme along axis k: only
// its k-th coordinate counts.
struct Candidate {
  Point3 point;
  int k;
};

Vector3 unit_axis(int k) { return Vector3(k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0); }

// The axis direction seen in the entity's coordinates: p_k of the placed
// point M·q is g·q plus a constant, with g the k-th row of M's linear part.
Vector3 entity_direction(const core::Matrix4& m, int k) {
  return m.linear_part().transpose() * unit_axis(k);
}

// Extremes of g·q over the sphere: its centre ± r along g.
void sphere_candidates(const geometry::SphericalSurface& s, std::vector<Candidate>& out) {
  for (int k = 0; k < 3; ++k) {
    const Vector3 g = entity_direction(s.transform, k);
    if (!(core::magnitude(g) > 0.0)) continue;
    const Vector3 n = core::normalize(g) * s.entity.radius;
    out.push_back({geometry::place_point(s.transform, s.entity.center + n), k});
    out.push_back({geometry::place_point(s.transform, s.entity.center - n), k});
  }
}

// Extremes of g·q over the torus (axis z of its entity): on the two tube
// circles in the plane of g and the axis, the centre ± R along g's part
// across the axis, ± r along g. With g along the axis every point of the
// top and bottom circles is one; a few of them stand for each circle (a
// circle that crosses the face's boundary has its extreme on an edge).
void torus_candidates(const geometry::ToroidalSurface& t, std::vector<Candidate>& out) {
  constexpr int kCirclePoints = 8;
  const double big = t.entity.large_radius, small = t.entity.small_radius;
  for (int k = 0; k < 3; ++k) {
    const Vector3 g = entity_direction(t.transform, k);
    if (!(core::magnitude(g) > 0.0)) continue;
    const Vector3 across(g.x, g.y, 0.0);
    const Vector3 tube = core::normalize(g) * small;
    std::vector<Vector3> radial;
    if (core::magnitude(across) > kRoundingShare * core::magnitude(g)) {
      radial = {core::normalize(across), core::normalize(across) * -1.0};
    } else {
      for (int i = 0; i < kCirclePoints; ++i) {
        const double a = 2.0 * std::numbers::pi * i / kCirclePoints;
        radial.emplace_back(std::cos(a), std::sin(a), 0.0);
      }
    }
    for (const Vector3& w : radial)
      for (const double side : {1.0, -1.0})
        out.push_back({geometry::place_point(t.transform, t.entity.center + w * big + tube * side), k});
  }
}

// Extremes of g·q over a revolution of C(t) about (o, a): on the meridian
// where the radial direction follows g's part across the axis (and its
// opposite), at the t where h(t)·(g·a) ± ρ(t)·|g⊥| is largest: the best of
// the curve's samples refined by golden-section steps, where that lies
// inside the curve's range. An end of the curve is a candidate only where
// the face can reach it without crossing an edge: on the axis (a pole, such
// as a dome's top or a cone's apex) or where the curve closes on itself.
// Elsewhere an end is the rim of the surface, which the face reaches only
// along an edge: the surface usually runs on past the face there (a
// cylinder's line past its rims), and its end is no point of the face.
void revolution_candidates(const geometry::RevolutedCurve& r, std::vector<Candidate>& out) {
  constexpr std::size_t kCurveSteps = 32;
  const geometry::Curve& curve = r.entity.curve;
  const Point3 o = r.entity.revolution.origin;
  const Vector3 axis = core::normalize(r.entity.revolution.axis);
  const std::pair<double, double> range = curve.parameter_range();
  const std::vector<double> ts = sample_parameters(range, kCurveSteps);
  const auto frame = [&](double t) {
    const Vector3 q = curve.evaluate(t) - o;
    const double h = core::dot(q, axis);
    return std::pair<double, double>{h, core::magnitude(q - axis * h)};
  };
  const Point3 first = curve.evaluate(range.first), last = curve.evaluate(range.second);
  const double scale = std::fmax(std::fmax(core::magnitude(first - o), core::magnitude(last - o)),
                                 core::magnitude(curve.evaluate(0.5 * (range.first + range.second)) - o));
  const double near = kFineRelative * scale;
  const bool closed = core::magnitude(first - last) <= near;
  std::vector<double> ends;
  for (const double t : {range.first, range.second})
    if (closed || frame(t).second <= near) ends.push_back(t);
  const double low = std::fmin(range.first, range.second), high = std::fmax(range.first, range.second);
  const double inner = kFineParameterShare * (high - low);
  const auto inside_range = [&](double t) { return t - low > inner && high - t > inner; };
  for (int k = 0; k < 3; ++k) {
    const Vector3 g = entity_direction(r.transform, k);
    const double along = core::dot(g, axis);
    const Vector3 across = g - axis * along;
    const double width = core::magnitude(across);
    std::vector<Vector3> radial;
    if (width > kRoundingShare * core::magnitude(g)) {
      radial = {across / width, across / -width};
    } else {
      const Vector3 any = std::fabs(axis.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
      const Vector3 e1 = core::normalize(core::cross(axis, any));
      const Vector3 e2 = core::cross(axis, e1);
      for (int i = 0; i < 8; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 8;
        radial.push_back(e1 * std::cos(a) + e2 * std::sin(a));
      }
    }
    const auto point_at = [&](double t, const Vector3& w) {
      const auto [h, rho] = frame(t);
      return geometry::place_point(r.transform, o + axis * h + w * rho);
    };
    for (const double s : {1.0, -1.0}) {
      // f(t) = s·(h·(g·a) + ρ·|g⊥|): the value on the meridian facing s·g.
      const auto f = [&](double t) {
        const auto [h, rho] = frame(t);
        const double x = s * h * along + rho * width;
        return std::isfinite(x) ? x : -kInf;
      };
      std::size_t best = 0;
      for (std::size_t i = 1; i < ts.size(); ++i)
        if (f(ts[i]) > f(ts[best])) best = i;
      double a = ts[best == 0 ? 0 : best - 1], b = ts[std::min(best + 1, ts.size() - 1)];
      if (a > b) std::swap(a, b);
      const base::GoldenSearch search{.extreme = base::Extreme::kMaximum,
                                      .tie = base::GoldenTie::kLowerPoint,
                                      .points = base::GoldenPoints::kRecomputed,
                                      .steps = kGoldenSteps,
                                      .until_points_meet = true};
      const base::GoldenBracket g = base::golden_section(f, a, b, search);
      std::vector<double> at = ends;
      const double top = 0.5 * (g.c + g.d);
      if (closed || inside_range(top)) at.push_back(top);
      for (const double t : at)
        for (const Vector3& w : radial)
          out.push_back({point_at(t, s > 0 ? w : w * -1.0), k});
    }
  }
}

// ---- spline faces

// The box of the surface's control points, which hold the surface (weights
// are positive); none for surfaces without one here.
std::optional<Extent> control_extent(const geometry::Surface& surface) {
  Extent e;
  if (const auto* b = std::get_if<geometry::BsplineSurface<Point3>>(&surface.kind)) {
    for (const auto& row : b->control_points())
      for (const Point3& p : row) e.add(p);
    return e;
  }
  if (const auto* n = std::get_if<geometry::NurbsSurface>(&surface.kind)) {
    for (const auto& row : n->non_rationalized().control_points())
      for (const core::Vector4& p : row) {
        if (!(p.w > 0.0)) return std::nullopt;
        e.add(Point3(p.x / p.w, p.y / p.w, p.z / p.w));
      }
    return e;
  }
  return std::nullopt;
}

struct Rectangle {
  double u0, u1, v0, v1;
};

std::optional<Rectangle> bounded_rectangle(const geometry::Surface& surface) {
  const auto [u, v] = surface.parameter_range();
  if (!u.first.is_bounded() || !u.second.is_bounded() || !v.first.is_bounded() || !v.second.is_bounded())
    return std::nullopt;
  return Rectangle{u.first.value, u.second.value, v.first.value, v.second.value};
}

// A node of the 33 × 33 grid over the rectangle, with its point: the grid
// is evaluated once per face for all the searches that start from it.
struct GridNode {
  double u, v;
  Point3 point;
};

std::vector<GridNode> parameter_grid(const geometry::Surface& surface, const Rectangle& r) {
  constexpr int kGrid = 32;
  std::vector<GridNode> nodes;
  nodes.reserve((kGrid + 1) * (kGrid + 1));
  for (int i = 0; i <= kGrid; ++i)
    for (int j = 0; j <= kGrid; ++j) {
      const double u = r.u0 + (r.u1 - r.u0) * i / kGrid, v = r.v0 + (r.v1 - r.v0) * j / kGrid;
      nodes.push_back({u, v, surface.evaluate(u, v)});
    }
  return nodes;
}

// The (u, v) whose point lies nearest `target`: the nearest node of the
// grid, then Gauss–Newton steps kept inside the rectangle.
std::pair<double, double> parameters_near(const geometry::Surface& surface, const Rectangle& r,
                                          std::span<const GridNode> grid, const Point3& target) {
  double bu = r.u0, bv = r.v0, bd = kInf;
  for (const GridNode& node : grid) {
    const double d = core::distance2(node.point, target);
    if (d < bd) bd = d, bu = node.u, bv = node.v;
  }
  for (int step = 0; step < 12; ++step) {
    const Vector3 e = target - surface.evaluate(bu, bv);
    const Vector3 su = surface.u_derivative(bu, bv), sv = surface.v_derivative(bu, bv);
    const double a = core::dot(su, su), b = core::dot(su, sv), c = core::dot(sv, sv);
    const double det = a * c - b * b;
    if (!(std::fabs(det) > 0.0)) break;
    const double ru = core::dot(su, e), rv = core::dot(sv, e);
    bu = std::clamp(bu + (c * ru - b * rv) / det, r.u0, r.u1);
    bv = std::clamp(bv + (a * rv - b * ru) / det, r.v0, r.v1);
  }
  return {bu, bv};
}

struct Climbed {
  double u, v;
  Point3 point;
};

// Newton steps on s·p_k(u, v) from (u, v), inside the rectangle; a step that
// does not climb is halved. The parameters and point reached.
Climbed climb(const geometry::Surface& surface, const Rectangle& r, double u, double v, int k, double s) {
  const auto f = [&](double a, double b) {
    const double x = s * surface.evaluate(a, b)[k];
    return std::isfinite(x) ? x : -kInf;
  };
  double best = f(u, v);
  for (int step = 0; step < 30; ++step) {
    const double gu = s * surface.u_derivative(u, v)[k], gv = s * surface.v_derivative(u, v)[k];
    const double huu = s * surface.uu_derivative(u, v)[k], huv = s * surface.uv_derivative(u, v)[k],
                 hvv = s * surface.vv_derivative(u, v)[k];
    double du, dv;
    const double det = huu * hvv - huv * huv;
    if (huu < 0.0 && det > 0.0) {
      du = -(hvv * gu - huv * gv) / det;
      dv = -(huu * gv - huv * gu) / det;
    } else {
      // Not concave here: a gradient step of a tenth of the rectangle.
      const double n = std::hypot(gu * (r.u1 - r.u0), gv * (r.v1 - r.v0));
      if (!(n > 0.0)) break;
      du = 0.1 * gu * (r.u1 - r.u0) * (r.u1 - r.u0) / n;
      dv = 0.1 * gv * (r.v1 - r.v0) * (r.v1 - r.v0) / n;
    }
    bool climbed = false;
    for (int half = 0; half < 20 && !climbed; ++half, du *= 0.5, dv *= 0.5) {
      const double nu = std::clamp(u + du, r.u0, r.u1), nv = std::clamp(v + dv, r.v0, r.v1);
      const double value = f(nu, nv);
      if (value > best) {
        best = value;
        climbed = std::fabs(nu - u) + std::fabs(nv - v) > 0.0;
        u = nu;
        v = nv;
      }
    }
    if (!climbed) break;
  }
  return {u, v, surface.evaluate(u, v)};
}

// Whether the point a climb ended at may count: where the surface's normal
// runs along axis k (an extreme of the surface) or is not defined (a
// collapsed side, a spline cone's apex), and anywhere inside the rectangle
// (a climb that ran out of steps short of an extreme still found a point of
// the surface, which counts where it lies on the face). Not where the climb
// was stopped by the rectangle's side while still rising: the surface often
// runs on past the face there (a round's surface past the round's ends), and
// the face reaches that side, if at all, along an edge, whose extremes the
// box holds already.
bool may_count(const geometry::Surface& surface, const Rectangle& r, const Climbed& c, int k) {
  const Vector3 su = surface.u_derivative(c.u, c.v), sv = surface.v_derivative(c.u, c.v);
  const Vector3 n = core::cross(su, sv);
  const double length = core::magnitude(n);
  if (!(length > kRoundingShare * core::magnitude(su) * core::magnitude(sv))) return true;
  // Within about 1e-5 rad of the axis: a climb that ends on a true extreme
  // stops within rounding of it, far closer.
  const double along = n[k] / length;
  if (1.0 - along * along <= kExtremeNormalSine2) return true;
  const double du = kFineParameterShare * (r.u1 - r.u0), dv = kFineParameterShare * (r.v1 - r.v0);
  return c.u - r.u0 > du && r.u1 - c.u > du && c.v - r.v0 > dv && r.v1 - c.v > dv;
}

// ---- the face's trimmed part

struct FaceMesh {
  std::vector<std::array<Point3, 3>> triangles;
  std::vector<Point3> points;
  std::vector<std::optional<Vector3>> normals;  // per point, pointing out of the body
};

std::optional<FaceMesh> face_mesh(const topology::Face& face, double delta) {
  const meshing::MeshShell meshed = tessellate_shells(std::span<const topology::Face>(&face, 1), delta);
  if (meshed.faces.empty()) return std::nullopt;
  const std::optional<mesh::PolygonMesh> mesh = meshed.faces[0].surface_handle().get();
  if (!mesh || mesh->has_no_faces()) return std::nullopt;
  FaceMesh out;
  out.points = mesh->positions;
  out.normals.resize(out.points.size());
  const double outward = meshed.faces[0].orientation() ? 1.0 : -1.0;
  const auto at = [&](const mesh::StandardVertex& v) {
    if (v.nor && *v.nor < mesh->normals.size()) out.normals.at(v.pos) = mesh->normals[*v.nor] * outward;
    return mesh->positions.at(v.pos);
  };
  for (const auto& t : mesh->tri_faces) out.triangles.push_back({at(t[0]), at(t[1]), at(t[2])});
  for (const auto& q : mesh->quad_faces) {
    out.triangles.push_back({at(q[0]), at(q[1]), at(q[2])});
    out.triangles.push_back({at(q[0]), at(q[2]), at(q[3])});
  }
  for (const auto& polygon : mesh->other_faces)
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
      out.triangles.push_back({at(polygon[0]), at(polygon[i]), at(polygon[i + 1])});
  return out;
}

bool on_mesh(const FaceMesh& mesh, const Point3& p, double reach) {
  const double reach2 = reach * reach;
  for (const auto& t : mesh.triangles)
    if (core::distance2(core::closest_point_on_triangle(p, t[0], t[1], t[2]), p) <= reach2) return true;
  return false;
}

// ---- whether a point of the surface near the face's boundary lies on it

// The point of an edge's curve nearest p: the nearest of 33 samples refined
// by golden-section steps between its neighbours.
struct Nearest {
  double distance = kInf;
  Point3 point;
  Vector3 tangent;  // unit, along the curve's parameter
  int end = 0;      // −1 at the curve's start, +1 at its end, 0 between
};

Nearest nearest_on_curve(const geometry::Curve& curve, const Point3& p) {
  const std::pair<double, double> range = curve.parameter_range();
  const std::vector<double> ts = sample_parameters(range, 32);
  const auto d2 = [&](double t) {
    const double d = core::distance2(curve.evaluate(t), p);
    return std::isfinite(d) ? d : kInf;
  };
  std::size_t best = 0;
  for (std::size_t i = 1; i < ts.size(); ++i)
    if (d2(ts[i]) < d2(ts[best])) best = i;
  double a = ts[best == 0 ? 0 : best - 1], b = ts[std::min(best + 1, ts.size() - 1)];
  if (a > b) std::swap(a, b);
  const base::GoldenSearch search{.extreme = base::Extreme::kMinimum,
                                  .tie = base::GoldenTie::kLowerPoint,
                                  .points = base::GoldenPoints::kRecomputed,
                                  .steps = kGoldenSteps,
                                  .until_points_meet = true};
  const base::GoldenBracket g = base::golden_section(d2, a, b, search);
  double t = 0.5 * (g.c + g.d);
  for (const double e : {range.first, range.second})
    if (d2(e) <= d2(t)) t = e;
  Nearest out;
  out.point = curve.evaluate(t);
  out.distance = core::magnitude(out.point - p);
  const Vector3 dc = curve.derivative(t);
  const double length = core::magnitude(dc);
  out.tangent = length > 0.0 ? dc / length : Vector3(0, 0, 0);
  const double near = kFineParameterShare * std::fabs(range.second - range.first);
  if (std::fabs(t - range.first) <= near) out.end = range.first < range.second ? -1 : 1;
  if (std::fabs(t - range.second) <= near) out.end = range.first < range.second ? 1 : -1;
  return out;
}

// The direction across the walked edge at q into the face: the face lies
// to the left of its wires as walked, seen from outside the body, so the
// direction is n × t with n the outward normal of the mesh's point nearest
// q and t the edge's tangent as walked. None when the mesh has no normal
// there or the tangent runs along it.
std::optional<Vector3> inward(const FaceMesh& mesh, const Point3& q, const Vector3& tangent) {
  std::size_t nearest = mesh.points.size();
  double best = kInf;
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    const double d = core::distance2(mesh.points[i], q);
    if (d < best) best = d, nearest = i;
  }
  if (nearest == mesh.points.size() || !mesh.normals[nearest]) return std::nullopt;
  const Vector3 across = core::cross(*mesh.normals[nearest], tangent);
  const double length = core::magnitude(across);
  if (!(length > kAcrossSineFloor * core::magnitude(*mesh.normals[nearest]))) return std::nullopt;
  return across / length;
}

// Whether p, a point of the face's surface within 2δ of its mesh, lies on
// the face. Far from the boundary (beyond 8δ of every edge, the mesh lying
// within δ of the face) it does. Nearer, the mesh cannot tell (its points
// stray past a curved edge by up to its chord), and p lies on the face when
// it lies on the face's side of the nearest boundary point q:
// (p − q)·m ≥ 0 with m = inward(q). Near a corner V (q at an end of its
// edge) both edges at V are asked: a point on the face's side of both lies
// on it; of one only, where the corner is reflex (the other edge leaves V
// into the face). Seams (an edge the face uses twice) bound nothing and are
// not asked. A question the mesh cannot answer counts the point in, so that
// the box still holds the face.
bool on_face(const topology::Face& face, const FaceMesh& mesh, const Point3& p, double delta) {
  // An edge by its curve and its two vertices: pieces of one curve are
  // separate edges.
  using EdgeKey = std::tuple<topology::EdgeId, topology::VertexId, topology::VertexId>;
  const auto key = [](const topology::Edge& e) {
    return EdgeKey{e.id(), e.vertices().first.id(), e.vertices().second.id()};
  };
  std::map<EdgeKey, int> uses;
  face.for_each_walked_edge([&](const topology::Edge& e) { ++uses[key(e)]; });
  std::vector<topology::Edge> edges;
  face.for_each_walked_edge([&](const topology::Edge& e) {
    if (uses[key(e)] == 1) edges.push_back(e);
  });
  std::vector<geometry::Curve> curves;
  curves.reserve(edges.size());
  for (const topology::Edge& e : edges) curves.push_back(e.curve());
  std::size_t nearest = edges.size();
  Nearest at;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Nearest n = nearest_on_curve(curves[i], p);
    if (n.distance < at.distance) {
      at = n;
      nearest = i;
    }
  }
  if (nearest == edges.size() || at.distance > 8.0 * delta) return true;
  const auto side = [&](const Point3& q, const Vector3& tangent) -> std::optional<std::pair<bool, Vector3>> {
    const std::optional<Vector3> m = inward(mesh, q, tangent);
    if (!m) return std::nullopt;
    return std::pair<bool, Vector3>{core::dot(p - q, *m) >= 0.0, *m};
  };
  const auto walked = [](const topology::Edge& e, const Vector3& t) { return e.orientation() ? t : t * -1.0; };
  const std::optional<std::pair<bool, Vector3>> first = side(at.point, walked(edges[nearest], at.tangent));
  if (!first) return true;
  if (at.end == 0) return first->first;
  // The corner: the other edge with an end at V, and its direction away
  // from V.
  const topology::Edge& edge = edges[nearest];
  const topology::VertexId v = at.end < 0 ? edge.vertices().first.id() : edge.vertices().second.id();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i == nearest) continue;
    const bool starts = edges[i].vertices().first.id() == v, ends = edges[i].vertices().second.id() == v;
    if (!starts && !ends) continue;
    const std::pair<double, double> range = curves[i].parameter_range();
    const double t = starts ? range.first : range.second;
    const Vector3 dc = curves[i].derivative(t);
    const double length = core::magnitude(dc);
    if (!(length > 0.0)) return first->first;
    const Vector3 tangent = dc / length;
    const Vector3 away = starts == (range.first < range.second) ? tangent : tangent * -1.0;
    const std::optional<std::pair<bool, Vector3>> second = side(at.point, walked(edges[i], tangent));
    if (!second) return first->first;
    const bool reflex = core::dot(away, first->second) < 0.0;
    return reflex ? first->first || second->first : first->first && second->first;
  }
  return first->first;
}

bool has_edge(const topology::Face& face) {
  return std::any_of(face.boundaries().begin(), face.boundaries().end(),
                     [](const topology::Wire& wire) { return !wire.empty(); });
}

// What the face adds beyond `edges` (the box of the body's vertices and
// edges): its candidates that lie on it. Candidates within `slack` of the
// box (rounding, or an extreme an edge already reaches) add nothing.
Extent face_extent(const topology::Face& face, const Extent& edges, double delta, double slack) {
  if (face.surface_handle().read(
          [](const geometry::Surface& s) { return std::holds_alternative<geometry::Plane>(s.kind); }))
    return {};
  const geometry::Surface surface = face.surface();
  Extent out;
  std::vector<Candidate> candidates;
  bool spline = false;
  if (const auto* s = std::get_if<geometry::SphericalSurface>(&surface.kind)) {
    sphere_candidates(*s, candidates);
  } else if (const auto* t = std::get_if<geometry::ToroidalSurface>(&surface.kind)) {
    torus_candidates(*t, candidates);
  } else if (const auto* r = std::get_if<geometry::RevolutedCurve>(&surface.kind)) {
    revolution_candidates(*r, candidates);
  } else if (!std::holds_alternative<geometry::Plane>(surface.kind)) {
    const std::optional<Extent> hull = control_extent(surface);
    spline = !hull || !edges.holds(*hull, slack);
  }
  std::erase_if(candidates, [&](const Candidate& c) {
    return !finite_point(c.point) ||
           !(c.point[c.k] < edges.lo[c.k] - slack || c.point[c.k] > edges.hi[c.k] + slack);
  });
  if (candidates.empty() && !spline) return out;
  // A face without edges is its whole surface: every candidate lies on it.
  const bool whole = !has_edge(face);
  if (whole && !spline) {
    for (const Candidate& c : candidates) out.add(c.k, c.point[c.k]);
    return out;
  }
  const std::optional<FaceMesh> mesh = face_mesh(face, delta);
  // Without a mesh the face's part cannot be told: its candidates all
  // count, so that the box still holds it.
  for (const Candidate& c : candidates)
    if (!mesh || (on_mesh(*mesh, c.point, 2.0 * delta) && on_face(face, *mesh, c.point, delta)))
      out.add(c.k, c.point[c.k]);
  if (!spline || !mesh) return out;
  const std::optional<Rectangle> rect = bounded_rectangle(surface);
  for (const Point3& p : mesh->points) out.add(p);
  if (!rect) return out;
  // Climbed even from points short of the edges' box: the mesh lies up to
  // its chord inside the face, and so may an extreme. A few of the mesh's
  // best points are tried, since the nearest grid node of one may lie in
  // another hill.
  constexpr std::size_t kSeeds = 3;
  std::vector<const Point3*> order;
  for (const Point3& p : mesh->points) order.push_back(&p);
  // Only a side the surface's control box reaches beyond E on can widen
  // E there (the rule that lets a whole face go unmeshed, side by side: a
  // hole's wall, its tool's surface running past the plate, climbs along
  // its axis only).
  const std::optional<Extent> hull = control_extent(surface);
  const auto reaches_beyond = [&](int k, double s) {
    if (!hull) return true;
    return s > 0 ? hull->hi[k] > edges.hi[k] + slack : hull->lo[k] < edges.lo[k] - slack;
  };
  std::vector<GridNode> grid;
  for (int k = 0; k < 3; ++k)
    for (const double s : {1.0, -1.0}) {
      if (!reaches_beyond(k, s)) continue;
      if (grid.empty()) grid = parameter_grid(surface, *rect);
      const std::size_t n = std::min(kSeeds, order.size());
      std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                        [&](const Point3* a, const Point3* b) { return s * (*a)[k] > s * (*b)[k]; });
      for (std::size_t i = 0; i < n; ++i) {
        const auto [u, v] = parameters_near(surface, *rect, grid, *order[i]);
        const Climbed top = climb(surface, *rect, u, v, k, s);
        if (s * top.point[k] > s * (*order[i])[k] && may_count(surface, *rect, top, k) &&
            on_mesh(*mesh, top.point, 2.0 * delta) && on_face(face, *mesh, top.point, delta))
          out.add(k, top.point[k]);
      }
    }
  return out;
}

}  // namespace

std::optional<BoundingBox> enclosing_box(std::span<const topology::Shell> shells) {
  Extent box;
  for (const topology::Shell& shell : shells)
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) box.add(edge.front().point());
  const std::vector<topology::Edge> edges = solid_unique_edges(shells);
  // An edge whose curve stops a search keeps the extent of its samples
  // (none when those stop too).
  const std::vector<EdgeSamples> samples = parallel_map(edges, [](const topology::Edge& edge) {
    try {
      return edge_samples(edge);
    } catch (const base::KernelPanic&) {
      return EdgeSamples{};
    }
  });
  Extent sampled = box;
  for (const EdgeSamples& e : samples) sampled.add(e.extent);
  for (const Extent& e : parallel_map(samples.size(), [&](std::size_t i) {
         try {
           return refined_edge_extent(samples[i], sampled);
         } catch (const base::KernelPanic&) {
           return samples[i].extent;
         }
       }))
    box.add(e);
  std::vector<const topology::Face*> faces;
  for (const topology::Shell& shell : shells)
    for (const topology::Face& face : shell.faces) faces.push_back(&face);
  // A body of edgeless faces alone (a whole ball) has no box yet: its faces
  // are measured against an empty one, and meshed at the size their
  // surfaces' samples give.
  Extent sized = box;
  if (sized.empty())
    if (const std::optional<BoundingBox> surfaces = edgeless_shells_box(shells)) {
      sized.add(surfaces->min);
      sized.add(surfaces->max);
    }
  const double delta = std::fmax(kEnclosingMeshShare * sized.diagonal(), kEnclosingMeshFloor);
  const double slack = kEnclosingSlackShare * sized.diagonal();
  const std::vector<Extent> more = parallel_map(faces.size(), [&](std::size_t i) {
    // A face whose surface cannot be evaluated adds nothing here; its
    // edges are in the box already.
    try {
      return face_extent(*faces[i], box, delta, slack);
    } catch (const base::KernelPanic&) {
      return Extent{};
    }
  });
  for (const Extent& e : more) box.add(e);
  if (box.empty()) return std::nullopt;
  return BoundingBox{box.lo, box.hi};
}

}  // namespace vantorel::kernel::adapter

// Step 3 of the projection: the model edges made ready to project, each a
// ProbedEdge of drawn points, probes and the shape it is drawn as (a line,
// a circle, or a curve of its own points).
//
// Notation as in projection.hpp: D is the line of sight, (u, v) a view
// point; a cylinder group's axis a is seen end-on where |a·D| exceeds
// kCylinderEndOn. j = max(size, 1)·1e-6 is the coincidence of arcs: a curve
// is drawn as a circle only where every view point lies within j of it.
//
// Invariants: an edge of fewer than two samples is a KernelPanic; a curved
// edge's points borrow the scene's samples, a straight one's are 8 to 400
// equal segments; probes, when an edge has them, are one per point, moved
// off the material by kProbeOffsetTolerances·tolerance; an outline part of
// a tangent edge is keyed by the edge's key, '.', and its number.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "base/saturating_cast.hpp"
#include "core/drawing/projection/grids.hpp"
#include "core/drawing/projection/projection_impl.hpp"
#include "core/drawing/projection/tangent_sides.hpp"
#include "core/drawing/projection/tolerances.hpp"

namespace vantorel::core::drawing::projection::detail {

// The circle through the view points, or none when they are collinear, stray
// from it, or form a short and nearly straight arc.
std::optional<FittedCircle> fit_circle(const std::vector<Point2>& p) {
  const std::size_t n = p.size();
  if (n < 5) return std::nullopt;
  double su = 0.0, sv = 0.0;
  for (const Point2& q : p) {
    su += q.x;
    sv += q.y;
  }
  const double mu = su / static_cast<double>(n), mv = sv / static_cast<double>(n);
  double sxx = 0.0, syy = 0.0, sxy = 0.0, sa = 0.0, sb = 0.0;
  for (const Point2& q : p) {
    const double x = q.x - mu, y = q.y - mv;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
    sa += x * x * x + x * y * y;
    sb += x * x * y + y * y * y;
  }
  const double a = 0.5 * sa, b = 0.5 * sb;
  const double det = sxx * syy - sxy * sxy;
  const double spread = (sxx + syy) * (sxx + syy);
  if (std::abs(det) <= std::max(spread, 1e-300) * kCollinearShare) return std::nullopt;
  const double xc = (a * syy - b * sxy) / det;
  const double yc = (b * sxx - a * sxy) / det;
  const Point2 c{mu + xc, mv + yc};
  const double r = std::sqrt(xc * xc + yc * yc + (sxx + syy) / static_cast<double>(n));
  if (r == 0.0 || !std::isfinite(r)) return std::nullopt;
  double length = 0.0, deviation = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double off = std::abs(view_distance(p[i], c) - r);
    if (off > kFitDeviation * r) return std::nullopt;
    deviation = std::max(deviation, off);
    if (i + 1 < n) length += view_distance(p[i], p[i + 1]);
  }
  if (view_distance(p[0], p[n - 1]) < kShortArc * r && length < kShortArc * r) return std::nullopt;
  return FittedCircle{c, r, deviation};
}

std::vector<Point3> resample_line(const Point3& first, const Point3& last, const Frame& f) {
  const double segments = std::ceil(magnitude(last - first) / (f.size / kSamplesPerSize));
  const unsigned n =
      std::clamp(base::saturating_cast<unsigned>(segments), kMinSegments, kMaxSegments);
  std::vector<Point3> out;
  out.reserve(n + 1);
  const Vector3 d = last - first;
  for (unsigned k = 0; k <= n; ++k) {
    const double t = static_cast<double>(k) / static_cast<double>(n);
    out.push_back(first + d * t);
  }
  return out;
}

// Whether the samples seen in the view lie within `tol` of one line (their
// spread across their main direction): a ring seen edge-on outlines nothing.
bool ring_seen_edge_on(const std::vector<Point3>& samples, const Frame& f, double tol) {
  double su = 0.0, sv = 0.0;
  for (const Point3& p : samples) {
    const Point2 q = f.view(p);
    su += q.x;
    sv += q.y;
  }
  const double n = static_cast<double>(samples.size());
  const Point2 mean{su / n, sv / n};
  double suu = 0.0, svv = 0.0, suv = 0.0;
  for (const Point3& p : samples) {
    const Point2 q = f.view(p);
    const double du = q.x - mean.x, dv = q.y - mean.y;
    suu += du * du;
    svv += dv * dv;
    suv += du * dv;
  }
  const double half_sum = (suu + svv) / (2.0 * n), half_diff = (suu - svv) / (2.0 * n);
  const double across = half_sum - std::sqrt(half_diff * half_diff + (suv / n) * (suv / n));
  return !(across > tol * tol);
}

// A tangent edge on the body's outline (a sweep's seam along its tube's
// side) is probed just off the material, like the outlines of curved
// faces: its chords cut inside the faces' finer facets there, which, seen
// from across, rise steeply over them and hid the edge's own stretch
// between two samples (the outer seam of a spring's top view stopped a
// segment short of its end).
void probe_off_material(ProbedEdge& e, const SceneEdge& edge, const Vector3& d, double tolerance) {
  const std::size_t m = edge.tangent_stations.size();
  if (m == 0 || edge.tangent_station_along.size() != m) return;
  const double offset = kProbeOffsetTolerances * tolerance;
  std::vector<Point3> probes = e.points.items();
  double along = 0.0;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (i > 0) along += magnitude(e.points[i] - e.points[i - 1]);
    // The station nearest along the edge; its two normals' mean, square to
    // the line of sight, points off the material.
    std::size_t k = 0;
    for (std::size_t s = 1; s < m; ++s)
      if (std::abs(edge.tangent_station_along[s] - along) <
          std::abs(edge.tangent_station_along[k] - along))
        k = s;
    const Vector3 n = edge.tangent_stations[k][0] + edge.tangent_stations[k][1];
    const Vector3 across = n - d * dot(n, d);
    const double length = magnitude(across);
    if (!(length > kDegenerateLength) || !std::isfinite(length)) return;
    probes[i] = probes[i] + across * (offset / length);
  }
  e.probes = std::move(probes);
}

std::optional<ProbedEdge> prepare_edge(const SceneEdge& edge, const ProjectionScene& scene,
                                       const Frame& f) {
  if (edge.samples.size() < 2) base::panic("scene edge " + edge.key + " has fewer than 2 samples");
  const CylinderGroup* group = edge.cylinder_group
                                   ? &base::checked_at(scene.cylinder_groups, *edge.cylinder_group)
                                   : nullptr;
  const bool on_outline = group != nullptr && lies_on_revolution_silhouette(
                                                  edge.samples, group->center, group->axis, f.d);
  if (edge.seam != 0 && !on_outline) return std::nullopt;

  // A curve on a cylinder seen end-on lies on the cylinder's circle, whose
  // wall is seen edge-on there: a tangent one (the ring that ends a hole or
  // boss, or a rounded corner's where a round across its end begins) is the
  // body's outline.
  const CylinderGroup* wall =
      edge.curve_group ? &base::checked_at(scene.cylinder_groups, *edge.curve_group) : nullptr;
  const bool wall_end_on = wall != nullptr && std::abs(dot(wall->axis, f.d)) > kCylinderEndOn;
  const CylinderGroup* ring = wall_end_on && edge.tangent != 0 ? wall : nullptr;
  const CylinderGroup* rim =
      edge.rim_group ? &base::checked_at(scene.cylinder_groups, *edge.rim_group) : nullptr;
  const bool rim_outline = rim != nullptr && ring == rim;

  ProbedEdge e;
  e.id = edge.key;
  e.edge_class = edge.tangent != 0
                     ? (on_outline || ring != nullptr ? EdgeClass::Silhouette : EdgeClass::Tangent)
                     : EdgeClass::Sharp;
  // A curved edge's samples are read where the scene holds them: the
  // views of a plate with hundreds of holes each copied millions of them.
  e.points = edge.curved() ? SharedList<Point3>::borrowing(edge.samples)
                           : resample_line(edge.samples.front(), edge.samples.back(), f);
  e.rim = rim_outline;
  // Where a bore ends in a round, the ring outlines the hole in every view
  // that sees the mouth open, as the bore's sharp end would; edge-on it is
  // only a line across the bore.
  e.bore_end = rim != nullptr && rim->hole && !rim_outline &&
               !ring_seen_edge_on(edge.samples, f, scene.tolerance);
  if (ring != nullptr || e.bore_end) {
    // Probed just off the material, like the outlines of curved faces: the
    // tangent face beyond the ring, seen steeply, reaches over the ring by
    // its chords and would hide it.
    const CylinderGroup& side = ring != nullptr ? *ring : *rim;
    const double offset = kProbeOffsetTolerances * scene.tolerance * (side.hole ? -1.0 : 1.0);
    e.probes = e.points.items();
    for (Point3& probe : e.probes) {
      const Vector3 w = probe - side.center;
      const Vector3 radial = w - side.axis * dot(w, side.axis);
      const double rho = magnitude(radial);
      if (rho > kDegenerateLength && std::isfinite(rho)) probe = probe + radial * (offset / rho);
    }
  }
  e.mean_depth = mean_depth(e.points.items(), f);
  if (!edge.curved()) {
    e.shape = EdgeShape::Line;
  } else if (edge.center && edge.radius && edge.axis &&
             std::abs(dot(*edge.axis, f.d)) > kAlongSight) {
    e.shape = EdgeShape::Circle;
    e.center = f.view(*edge.center);
    e.radius = *edge.radius;
  } else {
    std::vector<Point2> view;
    view.reserve(e.points.size());
    for (const Point3& p : e.points) view.push_back(f.view(p));
    // A circle's samples lie on it to rounding; a curve that only comes
    // near one (a chamfer's ring on a sloped face, a groove's rim on a ball,
    // a round's end made as a spline) strays from it by far more than the
    // coincidence tolerance, and drawn as arcs it would leave its own points
    // and the lines that meet it.
    const double j = std::max(f.size, 1.0) * kCoincidencePerSize;
    const auto on_circle = [&](Point2 c, double r) {
      return std::all_of(view.begin(), view.end(),
                         [&](const Point2& q) { return std::abs(view_distance(q, c) - r) <= j; });
    };
    // A ring on a cylinder lies on its circle, as far as the round that
    // made it is one; where the kernel made it as a spline off the circle,
    // it is drawn as its own points.
    if (wall_end_on && on_circle(f.view(wall->center), wall->radius)) {
      e.shape = EdgeShape::Circle;
      e.center = f.view(wall->center);
      e.radius = wall->radius;
    } else if (const auto fit = fit_circle(view); fit && fit->deviation <= j) {
      e.shape = EdgeShape::Circle;
      e.center = fit->center;
      e.radius = fit->radius;
    } else {
      e.shape = EdgeShape::Curve;
      e.folds = true;
    }
  }
  return e;
}

// The parts of a tangent edge with stations along which the outline runs
// on it, each an outline edge keyed by the edge's key, '.', and the part's
// number.
std::vector<ProbedEdge> tangent_outline_parts(const SceneEdge& edge, const Frame& f) {
  std::vector<ProbedEdge> out;
  const auto runs = tangent_outline_runs(edge, f.d);
  if (runs.empty()) return out;
  const std::vector<Point3>& s = edge.samples;
  // The point at arc length t along the samples.
  std::vector<double> along{0.0};
  for (std::size_t i = 1; i < s.size(); ++i)
    along.push_back(along.back() + magnitude(s[i] - s[i - 1]));
  const auto at = [&](double t) {
    const auto next = std::upper_bound(along.begin(), along.end(), t);
    if (next == along.begin()) return s.front();
    if (next == along.end()) return s.back();
    const std::size_t i = static_cast<std::size_t>(next - along.begin());
    const double span = along[i] - along[i - 1];
    return span > 0.0 ? s[i - 1] + (s[i] - s[i - 1]) * ((t - along[i - 1]) / span) : s[i];
  };
  for (const auto& [from, to] : runs) {
    ProbedEdge part;
    part.id = edge.key + "." + std::to_string(out.size());
    part.edge_class = EdgeClass::Silhouette;
    if (edge.curved()) {
      std::vector<Point3> points{at(from)};
      for (std::size_t i = 0; i < s.size(); ++i)
        if (along[i] > from && along[i] < to) points.push_back(s[i]);
      points.push_back(at(to));
      part.shape = EdgeShape::Curve;
      part.points = std::move(points);
    } else {
      part.shape = EdgeShape::Line;
      part.points = resample_line(at(from), at(to), f);
    }
    part.mean_depth = mean_depth(part.points.items(), f);
    out.push_back(std::move(part));
  }
  return out;
}

}  // namespace vantorel::core::drawing::projection::detail

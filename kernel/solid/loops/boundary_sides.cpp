#include "kernel/solid/loops/boundary_sides.hpp"

#include <cmath>

#include "kernel/geometry/bounded_nearest.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/intersection/point_distance.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

namespace {

Point3 longest_segment_midpoint(const std::vector<Point3>& p) {
  if (p.empty()) return Point3{};
  std::size_t best = 0;
  double best_length = -1.0;
  for (std::size_t k = 0; k + 1 < p.size(); ++k) {
    const double length = core::distance(p[k], p[k + 1]);
    if (length > best_length) {
      best = k;
      best_length = length;
    }
  }
  if (!(best_length > 0.0)) return p.front();
  return p[best] + (p[best + 1] - p[best]) * 0.5;
}

// The point halfway along the polyline's length: the origin for an empty
// polyline, the first point for one of no length. On a polyline of one
// segment it is the chord's midpoint A + 0.5·(B − A), bit for bit.
Point3 polyline_middle(const std::vector<Point3>& p) {
  if (p.empty()) return Point3{};
  double length = 0.0;
  for (std::size_t k = 0; k + 1 < p.size(); ++k) length += core::distance(p[k], p[k + 1]);
  if (!(length > 0.0)) return p.front();
  double left = 0.5 * length;
  for (std::size_t k = 0; k + 1 < p.size(); ++k) {
    const double segment = core::distance(p[k], p[k + 1]);
    if (left <= segment && segment > 0.0) return p[k] + (p[k + 1] - p[k]) * (left / segment);
    left -= segment;
  }
  return p.back();
}

// Whether the edge's middle lies within `reach` of some segment of the
// polyline (or of its one point).
bool edge_runs_along(const WorkingEdge& e, const std::vector<Point3>& polyline, double reach) {
  const Point3 middle = e.curve_handle().read([](const BooleanCurve& curve) {
    const auto [t0, t1] = curve.parameter_range();
    return curve.evaluate(t0 + (t1 - t0) * 0.5);
  });
  if (polyline.size() == 1) return core::distance(middle, polyline.front()) < reach;
  for (std::size_t k = 0; k + 1 < polyline.size(); ++k)
    if (segment_distance(middle, polyline[k], polyline[k + 1]) < reach) return true;
  return false;
}

}  // namespace

std::optional<core::Vector3> normal_at_point(const Point3& p, const geometry::Surface& surface) {
  std::optional<Point2> uv = geometry::find_parameter(surface, p, std::nullopt, 100);
  if (!uv) uv = geometry::nearest_parameter(surface, p, std::nullopt, 100);
  if (!uv) uv = geometry::bounded_nearest_parameter(surface, p);
  if (!uv) return std::nullopt;
  const Vector3 n = geometry::normal(surface, uv->x, uv->y);
  if (!std::isfinite(core::dot(n, n))) return std::nullopt;
  return n;
}

void mark_coincident_boundary_sides(const std::vector<Point3>& polyline,
                                    std::uint8_t coincident_operand, const PolylineFacePair& pair,
                                    GeometricStore& loops, const std::vector<WorkingFace>& faces,
                                    double tol) {
  const Point3 m = longest_segment_midpoint(polyline);
  const bool partner_is_first = coincident_operand == 0;
  const geometry::Surface& s1 =
      partner_is_first ? pair.surface_of_operand1 : pair.surface_of_operand0;
  const bool o1 = partner_is_first ? pair.orientation_of_operand1 : pair.orientation_of_operand0;
  const std::optional<Point2> uv = geometry::nearest_parameter(s1, m, std::nullopt, 100);
  if (!uv) return;
  Vector3 n1 = geometry::normal(s1, uv->x, uv->y);
  if (!o1) n1 = -n1;
  const double n1_length = core::magnitude(n1);

  const Point3 a = polyline.empty() ? Point3{} : polyline.front();
  const Point3 b = polyline.empty() ? Point3{} : polyline.back();
  // The face's own normal is read on the polyline itself, at its middle: the
  // chord's midpoint leaves a curved edge, and inside a torus's tube the
  // nearest surface point of the chord's midpoint across the outer equator
  // lies on the inner one, whose normal points the other way.
  const Point3 c = polyline_middle(polyline);
  const std::size_t count = std::min(loops.size(), faces.size());
  for (std::size_t i = 0; i < count; ++i) {
    const geometry::Surface copy = faces[i].surface();
    BoundaryWire<BooleanCurve>* match = nullptr;
    const WorkingEdge* edge = nullptr;
    for (auto& loop : loops.face(i)) {
      for (const WorkingEdge& e : loop.wire) {
        const Point3 f = e.front().point();
        const Point3 k = e.back().point();
        const bool forward =
            core::distance(a, f) < kHundredTolerances && core::distance(b, k) < kHundredTolerances;
        const bool backward =
            core::distance(b, f) < kHundredTolerances && core::distance(a, k) < kHundredTolerances;
        // Two edges may share both ends (the halves of a circle): only the
        // one the polyline runs along takes the mark.
        if ((forward || backward) && edge_runs_along(e, polyline, kAlongEdgeReach * tol)) {
          match = &loop;
          edge = &e;
          break;
        }
      }
      if (match) break;
    }
    if (!match) continue;
    const std::optional<Point2> uvc = geometry::nearest_parameter(copy, c, std::nullopt, 100);
    if (!uvc) continue;
    const Vector3 n2 = geometry::normal(copy, uvc->x, uvc->y);
    const Vector3 d = edge->back().point() - edge->front().point();
    const Vector3 cross = core::cross(n2, d);
    const double s = core::dot(n1, cross);
    const double tol = core::magnitude(cross) * kSideScale * n1_length;
    if (tol >= std::abs(s)) continue;
    if (match->status == FaceStatus::Unknown) match->status = s > 0.0 ? FaceStatus::Or : FaceStatus::And;
  }
}

}  // namespace vantorel::kernel::solid

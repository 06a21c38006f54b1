/*
 * Answers three kinds of question about shell geometry: whether two surfaces run smoothly into
 * each other along edges, how large a wire's signed area is in parameter space, and in which order
 * face groups come. Tangency is judged from five samples per edge, with the scan ending at the
 * first that fails. The area works on eight samples per edge, mapped to (u, v) and unwrapped where
 * periodic_directions reports an angle. Groups leave the hash map in arbitrary order, so
 * sort_groups_by_first_member has to run before their order means anything.
 */
#include "kernel/adapter/blends/blend_setup.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <type_traits>
#include <variant>

#include "base/panic.hpp"
#include "kernel/adapter/blends/tolerances.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::Surface;
using topology::Edge;
using topology::Wire;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2.0;

}  // namespace

bool edge_sample_is_tangent(const EdgeSampleContext& c, int i) {
  const double t = c.t0 + (c.t1 - c.t0) * i * 0.25;
  const Point3 p = c.curve.evaluate(t);
  const std::optional<Point2> on_a = geometry::nearest_parameter(c.surface_a, p, std::nullopt, 100);
  const std::optional<Point2> on_b = geometry::nearest_parameter(c.surface_b, p, std::nullopt, 100);
  if (!on_a || !on_b) return false;
  const Point3 q = c.surface_a.evaluate(on_a->x, on_a->y);
  // Negating `<=` also rejects a NaN distance, which `>` would let through. With a tolerance of
  // 1e-7 the point may lie 1e-6 away.
  if (!(core::magnitude(q - p) <= 10.0 * c.tolerance)) return false;
  const Vector3 na = geometry::normal(c.surface_a, on_a->x, on_a->y);
  const Vector3 nb = geometry::normal(c.surface_b, on_b->x, on_b->y);
  return core::dot(na, nb) > kTangentSampleCosine;
}

bool wire_has_non_tangent_edge(const TangencyTest& test, const Wire& run, bool forward) {
  const auto fails = [&](const Edge& edge) {
    // The curve in its own direction: five even samples cover the same
    // points whichever way the edge runs.
    EdgeSampleContext context{edge.curve(), 0.0, 0.0, test.surface_a, test.surface_b, test.tolerance};
    std::tie(context.t0, context.t1) = context.curve.parameter_range();
    for (int i = 0; i <= 4; ++i)
      if (!edge_sample_is_tangent(context, i)) return true;
    return false;
  };
  if (forward) return std::any_of(run.begin(), run.end(), fails);
  // Testing and decrementing in one step suits the unsigned index: three edges give 2, 1, 0, and
  // an empty run never enters the loop.
  for (std::size_t k = run.size(); k-- > 0;)
    if (fails(run.at(k))) return true;
  return false;
}

std::vector<Point3> edge_sample_points(const Wire& edges) {
  std::vector<Point3> points;
  for_each_edge_sample_point(edges, [&](const Point3& p) { points.push_back(p); });
  return points;
}

std::vector<Point3> edge_sample_points(std::span<const Edge> edges) {
  std::vector<Point3> points;
  for_each_edge_sample_point(edges, [&](const Point3& p) { points.push_back(p); });
  return points;
}

std::pair<bool, bool> periodic_directions(const Surface& surface) {
  return std::visit(
      [](const auto& s) -> std::pair<bool, bool> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, geometry::RevolutedCurve> ||
                      std::is_same_v<S, geometry::SphericalSurface>) {
          return s.orientation ? std::pair{false, true} : std::pair{true, false};
        } else if constexpr (std::is_same_v<S, geometry::ToroidalSurface>) {
          return {true, true};
        } else {
          return {false, false};
        }
      },
      surface.kind);
}

std::optional<double> wire_parameter_area(const Surface& surface, const Wire& wire) {
  const auto [u_periodic, v_periodic] = periodic_directions(surface);
  std::vector<Point2> polygon;
  bool placed = true;
  for_each_edge_sample_point(wire, [&](const Point3& p) {
    // The walk cannot be cut short from inside the callback, so once a sample fails the rest are
    // passed over.
    if (!placed) return;
    std::optional<Point2> hint;
    if (!polygon.empty()) hint = polygon.back();
    std::optional<Point2> q = geometry::find_parameter(surface, p, hint, 100);
    if (!q) q = geometry::nearest_parameter(surface, p, hint, 100);
    if (!q) {
      placed = false;
      return;
    }
    if (!polygon.empty()) {
      const auto unwrap = [](double x, double previous) {
        // Shifts x by whole turns to the value nearest the previous one: after 6.2, an angle of
        // 0.1 becomes about 6.383.
        return x - kTwoPi * std::round((x - previous) / kTwoPi);
      };
      if (u_periodic) q->x = unwrap(q->x, polygon.back().x);
      if (v_periodic) q->y = unwrap(q->y, polygon.back().y);
    }
    polygon.push_back(*q);
  });
  if (!placed || polygon.empty()) return std::nullopt;
  // The end point is not repeated, so even a closed wire keeps a gap of one sample step. A full
  // turn of two half-circle arcs stops 15π/8 from its start and gives none.
  if (u_periodic && !(std::abs(polygon.back().x - polygon.front().x) < kHalfPi)) return std::nullopt;
  if (v_periodic && !(std::abs(polygon.back().y - polygon.front().y) < kHalfPi)) return std::nullopt;
  // Adding to -0.0 keeps the sign of a sum made up of negative zeros, which +0.0 would lose;
  // other_area_has_same_sign reads the sign bit.
  double sum = -0.0;
  for (std::size_t k = 0; k < polygon.size(); ++k) {
    const Point2& a = polygon[k];
    const Point2& b = polygon[(k + 1) % polygon.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return 0.5 * sum;
}

bool other_area_has_same_sign(std::span<const double> areas, std::size_t k) {
  if (k >= areas.size()) throw base::KernelPanic("area index out of range");
  const auto sign = [](double a) {
    // A NaN is handed on as it is: being unequal even to itself, it can match no entry.
    if (std::isnan(a)) return a;
    return std::signbit(a) ? -1.0 : 1.0;
  };
  const double own = sign(areas[k]);
  for (std::size_t i = 0; i < areas.size(); ++i)
    if (i != k && sign(areas[i]) == own) return true;
  return false;
}

std::vector<FaceGroup> groups_from_map(std::unordered_map<std::size_t, FaceGroup>&& groups) {
  std::vector<FaceGroup> out;
  out.reserve(groups.size());
  for (auto& [root, group] : groups) out.push_back(std::move(group));
  groups.clear();
  return out;
}

void sort_groups_by_first_member(std::vector<FaceGroup>& groups) {
  // Checked before the sort, because the comparison calls front(), which is undefined on an empty
  // vector.
  for (const FaceGroup& group : groups)
    if (group.members.empty()) throw base::KernelPanic("face group without members");
  std::stable_sort(groups.begin(), groups.end(), [](const FaceGroup& a, const FaceGroup& b) {
    return a.members.front() < b.members.front();
  });
}

}  // namespace vantorel::kernel::adapter

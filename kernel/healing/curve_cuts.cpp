/*
 * Cuts a curve into consecutive parts and pulls the uv ends of cut parameter curves onto given
 * space points. Cutting peels one part at a time off the remaining curve, converting each
 * parameter from the uncut range into the remainder's own range first. Snapping searches the
 * surface for both end points and then overwrites the end data of the plane curve, whatever its
 * representation. The two operations share no state, and both change the curve passed in.
 */
#include "kernel/healing/curve_cuts.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::healing {

namespace {

using core::Overloaded;
using core::Point2;
using geometry::Curve;
using geometry::ParameterCurve;
using geometry::UvCurve;

constexpr std::size_t kSnapTrials = 100;

// Own parameter of the part that stands for [u0, u1] of the uncut curve.
struct PartMap {
  double u0, u1;  // uncut range
  double a, b;    // own range
  bool identity;
  double own(double u) const {
    // Skipping the arithmetic when the ranges match exactly keeps the parameter free of rounding.
    if (identity) return u;
    // With [0.2, 1] of the uncut curve held in an own range of [0, 1], u = 0.5 gives 0.3 / 0.8 =
    // 0.375.
    return a + (u - u0) / (u1 - u0) * (b - a);
  }
};

PartMap map_for(const Curve& part, double u0, double u1) {
  const auto [a, b] = part.parameter_range();
  return {u0, u1, a, b, a == u0 && b == u1};
}

std::optional<Point2> locate(const geometry::Surface& surface, const core::Point3& point,
                             Point2 hint) {
  // The hinted search comes first, so that on a periodic surface the result tends to stay near the
  // current end; the search without a hint is only a fallback.
  if (auto uv = geometry::nearest_parameter(surface, point, hint, kSnapTrials)) return uv;
  return geometry::nearest_parameter(surface, point, std::nullopt, kSnapTrials);
}

void snap(ParameterCurve& pc, const core::Point3& p, const core::Point3& q) {
  const auto [t0, t1] = pc.curve.parameter_range();
  // Both ends are located before anything is written, so a failed search leaves the curve wholly
  // unchanged rather than half moved.
  const std::optional<Point2> a = locate(*pc.surface, p, pc.curve.evaluate(t0));
  if (!a) return;
  const std::optional<Point2> b = locate(*pc.surface, q, pc.curve.evaluate(t1));
  if (!b) return;
  std::visit(Overloaded{
                 [&](geometry::Line<Point2>& l) {
                   l.p0 = *a;
                   l.p1 = *b;
                 },
                 [&](geometry::Polyline<Point2>& l) {
                   if (l.points.empty()) return;
                   l.points.front() = *a;
                   l.points.back() = *b;
                 },
                 [](geometry::UvConic&) {},
                 [&](geometry::BsplineCurve<Point2>& c) {
                   const std::size_t n = c.control_points().size();
                   if (n == 0) return;
                   c.control_point_mut(0) = *a;
                   c.control_point_mut(n - 1) = *b;
                 },
                 [&](geometry::NurbsCurve<core::Vector3>& c) {
                   auto& inner = c.non_rationalized_mut();
                   const std::size_t n = inner.control_points().size();
                   if (n == 0) return;
                   auto put = [&](std::size_t i, Point2 uv) {
                     core::Vector3& h = inner.control_point_mut(i);
                     const double w = h[2];
                     // Control points are homogeneous, (u·w, v·w, w), so the new position is
                     // multiplied by the old weight: (0.5, 0.8) with w = 2 is stored as (1, 1.6,
                     // 2).
                     h = core::Vector3(uv.x * w, uv.y * w, w);
                   };
                   put(0, *a);
                   put(n - 1, *b);
                 },
             },
             pc.curve.kind);
}

}  // namespace

std::vector<Curve> split_at_parameters(Curve& curve, std::span<const double> parameters) {
  std::vector<Curve> pieces;
  if (parameters.empty()) return pieces;
  // The end t1 is read before the first cut, because `curve` is shortened by it and every later
  // map needs the uncut end.
  const auto [t0, t1] = curve.parameter_range();
  // The first cut is on the uncut curve itself.
  Curve rest = topology::split_off(curve, parameters[0]);
  double start = parameters[0];
  for (std::size_t j = 1; j < parameters.size(); ++j) {
    // The map is rebuilt for each cut, since the remainder now begins at the previous parameter
    // and may have a new range of its own.
    const PartMap map = map_for(rest, start, t1);
    Curve next = topology::split_off(rest, map.own(parameters[j]));
    pieces.push_back(std::move(rest));
    rest = std::move(next);
    start = parameters[j];
  }
  pieces.push_back(std::move(rest));
  return pieces;
}

void snap_parameter_curve_ends(Curve& curve, const core::Point3& p, const core::Point3& q) {
  std::visit(Overloaded{
                 [&](ParameterCurve& pc) { snap(pc, p, q); },
                 [&](geometry::IntersectionCurve& ic) {
                   // The leader is a full curve and goes through this function again, while the
                   // optional boundaries are parameter curves and are snapped directly.
                   snap_parameter_curve_ends(*ic.leader, p, q);
                   if (ic.boundary0) snap(*ic.boundary0, p, q);
                   if (ic.boundary1) snap(*ic.boundary1, p, q);
                 },
                 [](auto&) {},
             },
             curve.kind);
}

}  // namespace vantorel::kernel::healing

/*
 * Moves the ends of (u, v) curves to the parameters of two points in space. A re-fit reads the old
 * end values as hints, searches both points on the curve's own surface, and writes the ends only
 * after both searches have answered. For a composite curve, refit_parameter_ends goes down to the
 * parameter curves inside and hands each one to refit_ends. The overloads without a search
 * argument pass nearest_parameter into the same path.
 */
#include "kernel/geometry/end_refit.hpp"

#include <utility>
#include <variant>

#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::geometry {
namespace {

// Given to each attempt; a retry without the hint gets the full number again.
constexpr std::size_t kRefitTrials = 100;

using core::Overloaded;

struct EndValues {
  Point2 start;
  Point2 end;
};

// A rational control point holds (u·w, v·w, w), so (2, 4, 2) stands for (1, 2). The weight must
// not be zero.
Point2 rational_position(const Vector3& h) { return {h.x / h.z, h.y / h.z}; }

// None for a conic or a curve without points, which leaves the searches without a hint. For spline
// kinds the outer control points are read; they are the curve's true ends when the end knots are
// clamped.
std::optional<EndValues> end_values(const UvCurve& curve) {
  return std::visit(
      Overloaded{
          [](const Line<Point2>& line) -> std::optional<EndValues> {
            return EndValues{line.p0, line.p1};
          },
          [](const Polyline<Point2>& polyline) -> std::optional<EndValues> {
            if (polyline.points.empty()) return std::nullopt;
            return EndValues{polyline.points.front(), polyline.points.back()};
          },
          [](const UvConic&) -> std::optional<EndValues> { return std::nullopt; },
          [](const BsplineCurve<Point2>& bspline) -> std::optional<EndValues> {
            const auto& points = bspline.control_points();
            if (points.empty()) return std::nullopt;
            return EndValues{points.front(), points.back()};
          },
          [](const NurbsCurve<Vector3>& nurbs) -> std::optional<EndValues> {
            const auto& points = nurbs.control_points();
            if (points.empty()) return std::nullopt;
            return EndValues{rational_position(points.front()), rational_position(points.back())};
          },
      },
      curve.kind);
}

// A hinted answer is taken as it is, without comparing it to an unhinted one. The second search
// runs after a hinted miss, or at once when there is no hint.
std::optional<Point2> search_with_hint(const NearestParameterSearch& search, const Surface& surface,
                                       const Point3& point, std::optional<Point2> hint) {
  if (hint) {
    if (std::optional<Point2> found = search(surface, point, hint, kRefitTrials)) return found;
  }
  return search(surface, point, std::nullopt, kRefitTrials);
}

// (u·w, v·w, w) with the weight w of `h` kept.
Vector3 with_position(const Vector3& h, const Point2& uv) { return {uv.x * h.z, uv.y * h.z, h.z}; }

// Inner points, knots and weights stay as they are.
void write_ends(UvCurve& curve, const Point2& start, const Point2& end) {
  std::visit(Overloaded{
                 [&](Line<Point2>& line) {
                   line = {start, end};
                 },
                 [&](Polyline<Point2>& polyline) {
                   if (polyline.points.empty()) return;
                   polyline.points.front() = start;
                   // Written last, so a polyline with a single point ends up at the end value.
                   polyline.points.back() = end;
                 },
                 [](UvConic&) {},
                 [&](BsplineCurve<Point2>& bspline) {
                   const std::size_t n = bspline.control_points().size();
                   if (n == 0) return;
                   bspline.control_point_mut(0) = start;
                   // With a single control point the start value stays, unlike in the polyline
                   // above.
                   if (n > 1) bspline.control_point_mut(n - 1) = end;
                 },
                 [&](NurbsCurve<Vector3>& nurbs) {
                   // Edits the weighted points directly: (3, 4) at weight 0.5 is stored as (1.5,
                   // 2, 0.5).
                   BsplineCurve<Vector3>& h = nurbs.non_rationalized_mut();
                   const std::size_t n = h.control_points().size();
                   if (n == 0) return;
                   h.control_point_mut(0) = with_position(h.control_point(0), start);
                   if (n > 1)
                     h.control_point_mut(n - 1) = with_position(h.control_point(n - 1), end);
                 },
             },
             curve.kind);
}

}  // namespace

void refit_ends(ParameterCurve& curve, const Point3& start, const Point3& end,
                const NearestParameterSearch& search) {
  const std::optional<EndValues> values = end_values(curve.curve);
  const Surface& surface = *curve.surface;
  const std::optional<Point2> start_uv = search_with_hint(
      search, surface, start, values ? std::optional(values->start) : std::nullopt);
  // Runs even when the start was not found.
  const std::optional<Point2> end_uv =
      search_with_hint(search, surface, end, values ? std::optional(values->end) : std::nullopt);
  // Both or neither: one new end beside an old one would match neither the old nor the new pair of
  // points.
  if (start_uv && end_uv) write_ends(curve.curve, *start_uv, *end_uv);
}

void refit_parameter_ends(Curve& curve, const Point3& start, const Point3& end,
                          const NearestParameterSearch& search) {
  if (ParameterCurve* parameter = std::get_if<ParameterCurve>(&curve.kind)) {
    refit_ends(*parameter, start, end, search);
  } else if (IntersectionCurve* intersection = std::get_if<IntersectionCurve>(&curve.kind)) {
    // The leader is itself a Curve and may nest further or be a plain space curve, which is left
    // alone. It is dereferenced untested and must be set, while the boundaries may be absent.
    refit_parameter_ends(*intersection->leader, start, end, search);
    if (intersection->boundary0) refit_ends(*intersection->boundary0, start, end, search);
    if (intersection->boundary1) refit_ends(*intersection->boundary1, start, end, search);
  }
}

namespace {

NearestParameterSearch model_nearest_parameter() {
  return [](const Surface& surface, const Point3& point, std::optional<Point2> hint,
            std::size_t trials) { return nearest_parameter(surface, point, hint, trials); };
}

}  // namespace

void refit_ends(ParameterCurve& curve, const Point3& start, const Point3& end) {
  refit_ends(curve, start, end, model_nearest_parameter());
}

void refit_parameter_ends(Curve& curve, const Point3& start, const Point3& end) {
  refit_parameter_ends(curve, start, end, model_nearest_parameter());
}

}  // namespace vantorel::kernel::geometry

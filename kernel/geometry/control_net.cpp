/*
 * Every overload ends in the same fold: take_corner starts the box at the first point and widens
 * it by each later one, and the first bad coordinate ends the computation without a box. Rational
 * nets are divided by their weights on the way in, after a separate pass over those weights. The
 * overloads for Surface and Curve only look at which kind is held and forward to the matching
 * code. No state is kept between calls.
 */
#include "kernel/geometry/control_net.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace vantorel::kernel::geometry {

using core::Point3;

namespace {

// Grows `box` by `p`; false when a coordinate is not finite.
bool take_corner(std::optional<NetBox>& box, const Point3& p) {
  // Tested before the box is touched: std::min and std::max compare with <, which is false for
  // NaN, so a NaN in a later point would be skipped silently and the box would look complete.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  if (!box) {
    box.emplace(p, p);
    return true;
  }
  box->first =
      Point3(std::min(box->first.x, p.x), std::min(box->first.y, p.y), std::min(box->first.z, p.z));
  box->second = Point3(std::max(box->second.x, p.x), std::max(box->second.y, p.y),
                       std::max(box->second.z, p.z));
  return true;
}

template <class Points>
std::optional<NetBox> plain_net(const Points& points) {
  std::optional<NetBox> box;
  for (const Point3& p : points)
    if (!take_corner(box, p)) return std::nullopt;
  return box;
}

template <class Points>
std::optional<NetBox> weighted_net(const Points& points) {
  // Written as !(w > 0) so that a NaN weight is refused along with zero and negative ones. The
  // whole net is checked before the first division.
  for (const core::Vector4& h : points)
    if (!(h.w > 0.0)) return std::nullopt;
  std::optional<NetBox> box;
  for (const core::Vector4& h : points)
    if (!take_corner(box, Point3(h.x / h.w, h.y / h.w, h.z / h.w))) return std::nullopt;
  return box;
}

}  // namespace

std::optional<NetBox> control_net_bounds(const BsplineSurface<Point3>& surface) {
  std::optional<NetBox> box;
  for (const auto& row : surface.control_points())
    for (const Point3& p : row)
      if (!take_corner(box, p)) return std::nullopt;
  return box;
}

std::optional<NetBox> control_net_bounds(const NurbsSurface& surface) {
  for (const auto& row : surface.control_points())
    for (const core::Vector4& h : row)
      if (!(h.w > 0.0)) return std::nullopt;
  std::optional<NetBox> box;
  for (const auto& row : surface.control_points())
    for (const core::Vector4& h : row)
      if (!take_corner(box, Point3(h.x / h.w, h.y / h.w, h.z / h.w))) return std::nullopt;
  return box;
}

std::optional<NetBox> control_net_bounds(const Surface& surface) {
  if (const auto* b = std::get_if<BsplineSurface<Point3>>(&surface.kind))
    return control_net_bounds(*b);
  if (const auto* n = std::get_if<NurbsSurface>(&surface.kind)) return control_net_bounds(*n);
  return std::nullopt;
}

std::optional<NetBox> control_net_bounds(const BsplineCurve<Point3>& curve) {
  return plain_net(curve.control_points());
}

std::optional<NetBox> control_net_bounds(const NurbsCurve<core::Vector4>& curve) {
  return weighted_net(curve.control_points());
}

std::optional<NetBox> control_net_bounds(const Curve& curve) {
  if (const auto* l = std::get_if<Line<Point3>>(&curve.kind)) {
    const Point3 ends[2] = {l->p0, l->p1};
    return plain_net(ends);
  }
  if (const auto* b = std::get_if<BsplineCurve<Point3>>(&curve.kind)) return control_net_bounds(*b);
  if (const auto* n = std::get_if<NurbsCurve<core::Vector4>>(&curve.kind))
    return control_net_bounds(*n);
  return std::nullopt;
}

}  // namespace vantorel::kernel::geometry

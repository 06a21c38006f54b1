#include "kernel/adapter/boundary/section_curves.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::adapter {

core::Point3 segment_start(const api::skin::Segment3& segment) {
  return std::visit(
      [](const auto& s) -> core::Point3 {
        if constexpr (requires { s.start; })
          return s.start;
        else
          return s.p0;
      },
      segment);
}

namespace skin = api::skin;
using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::KnotVec;

namespace {

Vector4 weighted(const Point3& p, double w) { return Vector4{p.x * w, p.y * w, p.z * w, w}; }

KernelResult<HomogeneousCurve> arc_curve(const skin::ArcSegment& arc) {
  const auto frame = skin::arc_through_three_points(arc.start, arc.mid, arc.end);
  if (!frame.has_value()) return base::Err(KernelError::invalid("degenerate arc in a section"));
  const std::size_t pieces = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::ceil(frame->angle / (std::numbers::pi / 2) - 1e-12)));
  const double step = frame->angle / static_cast<double>(pieces);
  const auto on_circle = [&](double phi, double radius) {
    return frame->centre + (frame->x_axis * std::cos(phi) + frame->y_axis * std::sin(phi)) * radius;
  };
  const double w_mid = std::cos(step / 2.0);
  std::vector<Vector4> points{weighted(arc.start, 1.0)};
  std::vector<double> knots{0, 0, 0};
  for (std::size_t i = 0; i < pieces; ++i) {
    const double a0 = step * static_cast<double>(i);
    points.push_back(weighted(on_circle(a0 + step / 2.0, frame->radius / w_mid), w_mid));
    points.push_back(i + 1 == pieces ? weighted(arc.end, 1.0)
                                     : weighted(on_circle(a0 + step, frame->radius), 1.0));
    if (i + 1 < pieces)
      knots.insert(knots.end(), 2, static_cast<double>(i + 1) / static_cast<double>(pieces));
  }
  knots.insert(knots.end(), 3, 1.0);
  return HomogeneousCurve(KnotVec::from_vec(std::move(knots)), std::move(points));
}

}  // namespace

KernelResult<HomogeneousCurve> segment_to_curve(const skin::Segment3& segment) {
  if (const auto* line = std::get_if<skin::LineSegment>(&segment))
    return HomogeneousCurve(KnotVec::bezier_knots(1),
                            {weighted(line->start, 1), weighted(line->end, 1)});
  if (const auto* arc = std::get_if<skin::ArcSegment>(&segment)) return arc_curve(*arc);
  const auto& cubic = std::get<skin::CubicSegment>(segment);
  return HomogeneousCurve(KnotVec::bezier_knots(3), {weighted(cubic.p0, 1), weighted(cubic.p1, 1),
                                                     weighted(cubic.p2, 1), weighted(cubic.p3, 1)});
}

geometry::Curve edge_curve_from_bspline(const HomogeneousCurve& curve) {
  const auto& p = curve.control_points();
  if (p.size() == 2 && curve.knot_vec().len() == 4 && std::abs(p[0].w - 1.0) <= 1e-12 &&
      std::abs(p[1].w - 1.0) <= 1e-12)
    return geometry::Curve{
        geometry::Line<Point3>{Point3{p[0].x / p[0].w, p[0].y / p[0].w, p[0].z / p[0].w},
                               Point3{p[1].x / p[1].w, p[1].y / p[1].w, p[1].z / p[1].w}}};
  return geometry::Curve{geometry::NurbsCurve<Vector4>(curve)};
}

geometry::Plane CapPlane::plane() const {
  return geometry::Plane{origin, origin + x_axis, origin + y_axis};
}

KernelResult<CapPlane> section_cap_plane(const std::vector<skin::Loop>& loops, bool reversed) {
  const auto [centre, area] = skin::loop_centre_and_area(loops.front());
  const double length = core::magnitude(area);
  if (!(length >= 1e-300)) return base::Err(KernelError::invalid("a cap section encloses no area"));
  Vector3 normal = area / length;
  if (reversed) normal = -normal;
  const Vector3 seed = std::abs(normal.x) >= 0.9 ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
  const Vector3 x_axis = core::normalize(seed - normal * core::dot(seed, normal));
  return CapPlane{centre, x_axis, core::cross(normal, x_axis), normal};
}

}  // namespace vantorel::kernel::adapter

#pragma once
// The curve projection with its point projection, statistics and trace
// sink handed in (curve_domain_projection.cpp and its test only). The public
// functions pass project_to_domain_nearest_first, the thread's statistics
// while MT_MODELING_DEBUG_PROJECTION is set, and base::trace_line.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "kernel/geometry/curve_domain_projection.hpp"

namespace vantorel::kernel::geometry::curve_domain_projection_detail {

// (surface, point, hint, domain) → (u, v) or nothing.
using PointProjection = std::function<std::optional<Point2>(
    const Surface&, const Point3&, std::optional<Point2>, const ProjectionDomain&)>;

struct ProjectionContext {
  PointProjection project_point;
  // Null while the debug switch is off: nothing is reset and no line traced.
  ProjectionChainStats* stats = nullptr;
  // Receives each trace line without its line end.
  std::function<void(std::string_view)> trace;
};

std::optional<std::vector<Point2>> project_curve_to_domain(const Curve& curve,
                                                           const Surface& surface, double tol,
                                                           const ProjectionContext& context);

}  // namespace vantorel::kernel::geometry::curve_domain_projection_detail

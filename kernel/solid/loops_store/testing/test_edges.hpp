#pragma once
// Straight working edges and vertex lists for the face-loop and face-division
// tests (tests only).
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/loops_store/loops_store.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid::testing {

// A working edge from a to b on the straight line through them.
inline WorkingEdge line(const topology::Vertex& a, const topology::Vertex& b) {
  return WorkingEdge(
      a, b, BooleanCurve(geometry::Curve(geometry::Line<core::Point3>{a.point(), b.point()})));
}

// One new vertex per point, in order.
inline std::vector<topology::Vertex> vertices(const std::vector<core::Point3>& points) {
  std::vector<topology::Vertex> v;
  for (const core::Point3& p : points) v.emplace_back(p);
  return v;
}

}  // namespace vantorel::kernel::solid::testing

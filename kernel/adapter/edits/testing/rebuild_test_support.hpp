#pragma once
// Helpers for the rebuild tests (tests only): edits of hand-built shells and
// what to measure on the rebuilt solid.
#include <cstddef>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/edits/shell_edit.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter::testing {

using core::Matrix4;
using core::Point3;
using core::Vector3;

// The face's plane moved by `d`.
inline geometry::Surface shifted_plane(const topology::Face& face, Vector3 d) {
  const geometry::Plane p = std::get<geometry::Plane>(face.surface().kind);
  return geometry::Surface(geometry::Plane{p.o + d, p.p + d, p.q + d});
}

inline double volume_of(const topology::Solid& solid) {
  return solid_signed_volume(solid.boundaries(), 1e-3);
}

inline const topology::Solid& solid_in(const api::ShapeHandle& handle) {
  return *solid_from_shape(handle).value();
}

// Every vertex point of the shell, in walk order with repeats.
inline std::vector<Point3> walked_points(const std::vector<topology::Face>& faces) {
  std::vector<Point3> points;
  topology::for_each_edge_use(faces, [&](std::size_t, const topology::Edge& e) {
    points.push_back(e.front().point());
  });
  return points;
}

}  // namespace vantorel::kernel::adapter::testing

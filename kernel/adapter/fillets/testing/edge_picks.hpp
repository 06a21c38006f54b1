#pragma once
// Picking a body's edges by where they lie, for the round tests: the ids
// are the positions in the solid's unique-edge listing, as the fillet takes
// them.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"

namespace vantorel::kernel::adapter::testing {

using EdgeIds = std::vector<std::uint32_t>;
using EdgeTest = std::function<bool(const topology::Edge&)>;

inline const topology::Solid& solid_of(const api::ShapeHandle& body) {
  return *solid_from_shape(body).value();
}
inline double volume_of(const api::ShapeHandle& body) { return *solid_volume(solid_of(body)); }

inline EdgeIds edges_where(const api::ShapeHandle& body, const EdgeTest& keep) {
  EdgeIds ids;
  const auto edges = solid_unique_edges(solid_of(body).boundaries());
  for (std::uint32_t i = 0; i < edges.size(); ++i)
    if (keep(edges[i])) ids.push_back(i);
  return ids;
}
// An edge along Z.
inline bool upright(const topology::Edge& e) {
  const core::Vector3 d = e.back().point() - e.front().point();
  return std::abs(d.x) < 1e-9 && std::abs(d.y) < 1e-9;
}
// The edges lying at height z.
inline EdgeTest at_height(double z) {
  return [z](const topology::Edge& e) {
    return std::abs(e.front().point().z - z) < 1e-9 && std::abs(e.back().point().z - z) < 1e-9;
  };
}

}  // namespace vantorel::kernel::adapter::testing

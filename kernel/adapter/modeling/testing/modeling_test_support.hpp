#pragma once
// Profiles and result checks shared by the modeling operations' tests.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter::modeling_testing {

using core::Point3;
using core::Vector3;

// The closed line loop through the points, in order.
inline topology::Wire polygon_wire(const std::vector<Point3>& points) {
  std::vector<topology::Vertex> v;
  for (const Point3& p : points) v.emplace_back(p);
  topology::Wire wire;
  for (std::size_t k = 0; k < v.size(); ++k) wire.push_back(line_edge(v[k], v[(k + 1) % v.size()]));
  return wire;
}

// The square [0, a]² at height z, counter-clockwise about +z, with an
// optional round hole of radius r around its middle.
inline topology::Face square_profile(double a, double z = 0.0, std::optional<double> hole = {}) {
  std::vector<topology::Wire> wires{polygon_wire({{0, 0, z}, {a, 0, z}, {a, a, z}, {0, a, z}})};
  if (hole)
    wires.push_back(revolve_vertex_edge({a / 2 + *hole, a / 2, z}, {a / 2, a / 2, z}, {0, 0, 1})
                        .inverse());
  auto face = planar_face_from_wires(std::move(wires));
  EXPECT_TRUE(face.has_value());
  return std::move(face.value());
}

inline const topology::Solid& solid_in(const ShapeHandle& handle) {
  auto solid = solid_from_shape(handle);
  EXPECT_TRUE(solid.has_value());
  return *solid.value();
}

// Closed and oriented shells, a valid solid, positive signed volume.
inline void expect_sound_solid(const topology::Solid& solid) {
  for (const topology::Shell& shell : solid.boundaries())
    EXPECT_EQ(topology::check_solid_shell(shell.faces), std::nullopt);
  const ValidityReport report = validity_check(solid, {});
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  EXPECT_GT(solid_signed_volume(solid.boundaries(), 1e-3), 0.0);
}

inline MassProperties measured(const ShapeHandle& handle) {
  auto mass = mass_properties_operation(handle);
  EXPECT_TRUE(mass.has_value());
  return mass.has_value() ? mass.value() : MassProperties{};
}

}  // namespace vantorel::kernel::adapter::modeling_testing

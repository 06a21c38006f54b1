// Revolve requests with hostile numbers: polygon profiles (with and without
// a round hole) off the axis, rectangles with one side on the axis, and
// axes and angles from the input.
//
// Checks: every answer is a body whose shells are all closed and valid, with
// finite vertex points, or a
// sentence of kind 5 (refused input), never a crash of the kernel (kind 6);
// the profile is left unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/modeling/revolve.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace api = vantorel::kernel::api;
namespace core = vantorel::kernel::core;
namespace topology = vantorel::kernel::topology;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

// A closed wire of line edges through the points.
topology::Wire loop(const std::vector<core::Point3>& points) {
  std::vector<topology::Vertex> v;
  for (const core::Point3& p : points) v.emplace_back(p);
  topology::Wire w;
  for (std::size_t k = 0; k < v.size(); ++k)
    w.push_back(adapter::line_edge(v[k], v[(k + 1) % v.size()]));
  return w;
}

// A regular n-gon of radius 1 about (cx, cy) in z = 0, optionally with a
// round hole of radius 0.25.
api::ShapeHandle polygon(std::size_t n, double cx, double cy, bool hole) {
  std::vector<core::Point3> points;
  for (std::size_t k = 0; k < n; ++k) {
    const double a = 2 * M_PI * static_cast<double>(k) / static_cast<double>(n);
    points.emplace_back(cx + std::cos(a), cy + std::sin(a), 0);
  }
  std::vector<topology::Wire> wires{loop(points)};
  if (hole)
    wires.push_back(
        adapter::revolve_vertex_edge({cx + 0.25, cy, 0}, {cx, cy, 0}, {0, 0, 1}).inverse());
  return adapter::make_face_handle(adapter::planar_face_from_wires(std::move(wires)).value());
}

// A profile position: a finite coordinate, kept where a unit polygon still
// has distinct corners.
double place(Input& in) {
  const double x = in.finite_coordinate();
  return std::fabs(x) <= 1e3 ? x : 2.0;
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  std::optional<api::ShapeHandle> held;
  core::Point3 origin;
  core::Vector3 axis;
  if (in.flag()) {
    // A rectangle x ∈ [0, w], y ∈ [y0, y0 + h] about the y axis.
    const double w = 0.5 + in.below(8) * 0.5, y0 = place(in), h = 0.5 + in.below(8);
    held = adapter::make_face_handle(
        adapter::planar_face_from_wires(
            {loop({{0, y0, 0}, {w, y0, 0}, {w, y0 + h, 0}, {0, y0 + h, 0}})})
            .value());
    origin = {in.flag() ? 0.0 : in.coordinate(), in.finite_coordinate(), 0};
    axis = {in.flag() ? 0.0 : in.coordinate(), in.flag() ? 1.0 : -3.0, 0};
  } else {
    held = polygon(3 + in.below(6), place(in), place(in), in.flag());
    origin = {in.coordinate(), in.coordinate(), in.flag() ? 0.0 : in.coordinate()};
    axis = {in.coordinate(), in.coordinate(), in.flag() ? 0.0 : in.coordinate()};
  }
  const std::uint8_t pick = in.byte() % 4;
  const double angle = pick == 0 ? 360.0 : pick == 1 ? 90.0 * in.below(9) : in.coordinate() * 45.0;
  const api::ShapeHandle& profile = *held;
  const topology::Face before = *adapter::face_from_shape(profile).value();

  const adapter::KernelResult<api::ShapeHandle> answer =
      adapter::revolve_operation(profile, origin, axis, angle);
  const topology::Face& after = *adapter::face_from_shape(profile).value();
  if (after.orientation() != before.orientation() ||
      !after.surface_handle().same_as(before.surface_handle()))
    fail("the profile was changed", data);
  if (!answer.has_value()) {
    if (answer.error().kind != api::KernelErrorKind::Invalid)
      fail("unexpected answer: " + answer.error().message, data);
    return;
  }
  const auto& shells = adapter::solid_from_shape(answer.value()).value()->boundaries();
  if (shells.empty()) fail("an empty solid", data);
  for (const topology::Shell& shell : shells) {
    if (topology::shell_condition_of_faces(shell.faces) != topology::ShellCondition::Closed)
      fail("a shell of the result is not closed", data);
    if (topology::check_solid_shell(shell.faces)) fail("a shell of the result is invalid", data);
    topology::for_each_edge_use(shell.faces, [&](std::size_t, const topology::Edge& e) {
      const core::Point3 p = e.front().point();
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        fail("a vertex of the result is not a finite point", data);
    });
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(revolve) { return vantorel::fuzz::run(argc, argv, "revolve", one); }

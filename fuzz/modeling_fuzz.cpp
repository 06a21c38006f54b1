// Modeling requests from the document core with hostile numbers: boxes,
// cylinders, extrudes of polygon profiles (with and without a round hole)
// and placements of the results by arbitrary matrices.
//
// Checks: every answer is a sound body or a sentence of kind 5 (refused
// input) or 8 (a shape of the wrong kind), never a crash of the kernel
// (kind 6); a box or cylinder has six faces in one closed shell, an extrude
// of an n-gon n + 2 faces (plus the hole's four walls), a placed solid as
// many faces as its source, all closed; the profile is left unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/modeling/body_transform.hpp"
#include "kernel/adapter/modeling/extrude.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace api = vantorel::kernel::api;
namespace core = vantorel::kernel::core;
namespace topology = vantorel::kernel::topology;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

core::Point3 point(Input& in) { return {in.coordinate(), in.coordinate(), in.coordinate()}; }
core::Vector3 vector(Input& in) { return {in.coordinate(), in.coordinate(), in.coordinate()}; }

// A regular n-gon of radius 4 about the origin in z = 0, optionally with a
// round hole of radius 1.
struct Profile {
  api::ShapeHandle handle;
  std::size_t faces_when_extruded;
};
Profile polygon(std::size_t n, bool hole) {
  std::vector<topology::Vertex> v;
  for (std::size_t k = 0; k < n; ++k) {
    const double a = 2 * M_PI * static_cast<double>(k) / static_cast<double>(n);
    v.emplace_back(core::Point3(4 * std::cos(a), 4 * std::sin(a), 0));
  }
  std::vector<topology::Wire> wires(1);
  for (std::size_t k = 0; k < n; ++k) wires[0].push_back(adapter::line_edge(v[k], v[(k + 1) % n]));
  if (hole) wires.push_back(adapter::revolve_vertex_edge({1, 0, 0}, {0, 0, 0}, {0, 0, 1}).inverse());
  return {adapter::make_face_handle(adapter::planar_face_from_wires(std::move(wires)).value()),
          n + 2 + (hole ? 4 : 0)};
}

void check_answer(const adapter::KernelResult<api::ShapeHandle>& answer, std::size_t faces,
                  std::span<const std::uint8_t> data) {
  if (!answer.has_value()) {
    const api::KernelErrorKind kind = answer.error().kind;
    if (kind != api::KernelErrorKind::Invalid && kind != api::KernelErrorKind::Unsupported)
      fail("unexpected answer: " + answer.error().message, data);
    return;
  }
  auto solid = adapter::solid_from_shape(answer.value());
  if (!solid.has_value()) return;  // a placed face
  const auto& shells = solid.value()->boundaries();
  if (shells.size() != 1 || shells[0].faces.size() != faces)
    fail("unexpected face count " + std::to_string(shells.empty() ? 0 : shells[0].faces.size()), data);
  if (topology::check_solid_shell(shells[0].faces)) fail("the result's shell is not closed", data);
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  const std::uint8_t op = in.byte() % 4;
  adapter::KernelResult<api::ShapeHandle> answer = adapter::box_operation({0, 0, 0}, {1, 1, 1});
  std::size_t faces = 6;
  if (op == 0) {
    const core::Point3 a = point(in), b = point(in);
    answer = adapter::box_operation(a, b);
  } else if (op == 1) {
    const core::Point3 base = point(in);
    const core::Vector3 axis = vector(in);
    const double r = in.coordinate(), h = in.coordinate();
    answer = adapter::cylinder_operation(base, axis, r, h);
  } else if (op == 2) {
    const Profile profile = polygon(3 + in.below(6), in.flag());
    answer = adapter::extrude_operation(profile.handle, vector(in));
    faces = profile.faces_when_extruded;
    if (adapter::face_from_shape(profile.handle).value()->orientation() != true)
      fail("the profile was changed", data);
  } else {
    const bool round = in.flag();
    auto source = round ? adapter::cylinder_operation({0, 0, 0}, {0, 0, 1}, 1, 2)
                        : adapter::box_operation({0, 0, 0}, {1, 2, 3});
    core::Matrix4 m = core::Matrix4::identity();
    for (std::size_t c = 0; c < 4; ++c)
      for (std::size_t r = 0; r < 4; ++r)
        if (in.flag()) m.cols[c][r] = in.coordinate();
    check_answer(adapter::transform_operation(source.value(), m), 6, data);
    return;
  }
  check_answer(answer, faces, data);
}

}  // namespace

VANTOREL_FUZZ_MAIN(modeling) { return vantorel::fuzz::run(argc, argv, "modeling", one); }

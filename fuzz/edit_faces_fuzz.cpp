// Offset and move requests from the document core (hostile distances,
// matrices and face ids included) against a cube, a block with a hole, a
// closed cylinder and a ball.
//
// Checks: a request with a distance or matrix entry that is not finite, a
// linear part that is no rotation, a bottom row other than (0, 0, 0, 1), a
// face both offset and moved, or a face id beyond the body is refused with
// kind 0 and the body is left as it was; every other answer is a closed
// solid or a sentence, never a crash of the kernel (the guard would report
// one as kind 6).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/edits/edit_faces.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace api = vantorel::kernel::api;
namespace core = vantorel::kernel::core;
namespace topology = vantorel::kernel::topology;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

// The closed cylinder of radius 2 and height 3, its side surface generated
// downwards so that its normal points out of the solid.
topology::Shell cylinder_shell() {
  topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(2.0, 3.0);
  const topology::Shared<vantorel::kernel::geometry::Surface> side(
      vantorel::kernel::geometry::Surface(
          vantorel::kernel::geometry::RevolutedCurve{vantorel::kernel::geometry::RevolutionSurface{
              vantorel::kernel::geometry::Curve(
                  vantorel::kernel::geometry::Line<core::Point3>{{2, 0, 3}, {2, 0, 0}}),
              vantorel::kernel::geometry::Revolution{{0, 0, 0}, {0, 0, 1}}}}));
  cylinder.faces[2].set_surface_handle(side);
  cylinder.faces[3].set_surface_handle(side);
  return topology::Shell{cylinder.faces};
}

struct Body {
  api::ShapeHandle handle;
  std::uint32_t faces;
};

const Body& body(std::size_t which) {
  static const Body bodies[] = {
      {adapter::make_solid_handle(
           topology::Solid::new_unchecked({topology::Shell{topology::testing::unit_cube().faces}})),
       6},
      {adapter::make_solid_handle(topology::Solid::new_unchecked(
           {topology::Shell{topology::testing::block_with_hole().faces}})),
       10},
      {adapter::make_solid_handle(topology::Solid::new_unchecked({cylinder_shell()})), 4},
      {adapter::make_solid_handle(
           topology::Solid::new_unchecked({topology::Shell{{topology::Face::new_unchecked(
               {}, topology::Shared<vantorel::kernel::geometry::Surface>(
                       vantorel::kernel::geometry::SphericalSurface{
                           vantorel::kernel::geometry::Sphere{{0, 0, 0}, 1.0}}))}}})),
       1},
  };
  return bodies[which];
}

// Mostly rigid motions (a rotation about a coordinate axis and a shift),
// sometimes a matrix entry replaced by a drawn coordinate.
core::Matrix4 motion(Input& in) {
  const core::Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  core::Matrix4 m = core::Matrix4::from_axis_angle(axes[in.below(3)], in.below(8) * 0.25);
  m.cols[3] = core::Vector4((in.below(9) - 4.0) * 0.125, (in.below(9) - 4.0) * 0.125,
                            (in.below(9) - 4.0) * 0.125, 1.0);
  if (in.below(8) == 0) m.cols[in.below(4)][in.below(4)] = in.coordinate();
  return m;
}

bool finite(const core::Matrix4& m) {
  for (const auto& c : m.cols)
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(c.w))
      return false;
  return true;
}

bool rigid(const core::Matrix4& m) {
  const core::Vector3 c0 = m.cols[0].truncate(), c1 = m.cols[1].truncate(),
                      c2 = m.cols[2].truncate();
  for (const core::Vector3& c : {c0, c1, c2})
    if (!(std::abs(core::magnitude(c) - 1.0) < 1e-9)) return false;
  const core::Vector4 bottom = m.row(3);
  return std::abs(core::dot(c0, c1)) < 1e-9 && std::abs(core::dot(c1, c2)) < 1e-9 &&
         std::abs(core::dot(c0, c2)) < 1e-9 && core::dot(c0, core::cross(c1, c2)) > 0.0 &&
         bottom.x == 0.0 && bottom.y == 0.0 && bottom.z == 0.0 && bottom.w == 1.0;
}

// Mostly a face of the body, sometimes one just beyond it.
std::uint32_t face_id(Input& in, std::uint32_t faces) {
  const std::size_t id = in.below(8) == 0 ? faces + in.below(2) : in.below(faces);
  return static_cast<std::uint32_t>(id);
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  const Body& target = body(in.below(4));
  const std::uint32_t faces = target.faces;
  std::vector<api::FaceOffset> offsets(in.below(3));
  std::vector<api::FaceMove> moves(in.below(3));
  bool refusable = offsets.empty() && moves.empty();
  for (api::FaceOffset& o : offsets) {
    o.face = face_id(in, faces);
    o.distance = in.below(4) != 0 ? (in.below(9) - 4.0) * 0.125 : in.coordinate();
    refusable |= !std::isfinite(o.distance) || o.face >= faces;
  }
  for (api::FaceMove& m : moves) {
    m.face = face_id(in, faces);
    m.transform = motion(in);
    refusable |= !finite(m.transform) || !rigid(m.transform) || m.face >= faces;
    for (const api::FaceOffset& o : offsets) refusable |= o.face == m.face;
  }
  const auto answer = adapter::edit_faces_operation(target.handle, offsets, moves);
  if (refusable) {
    if (answer.has_value()) fail("a refusable request was carried out", data);
    if (answer.error().kind != api::KernelErrorKind::Refused) fail("refusal without kind 0", data);
    return;
  }
  if (!answer.has_value()) {
    if (answer.error().message.empty()) fail("an error without a sentence", data);
    if (answer.error().kind == api::KernelErrorKind::Crashed) fail(answer.error().message, data);
    return;
  }
  const auto solid = adapter::solid_from_shape(answer.value());
  if (!solid.has_value()) fail("the answer is not a solid", data);
  for (const topology::Shell& shell : solid.value()->boundaries())
    if (topology::shell_condition_of_faces(shell.faces) != topology::ShellCondition::Closed)
      fail("the answer has an open shell", data);
}

}  // namespace

VANTOREL_FUZZ_MAIN(edit_faces) { return vantorel::fuzz::run(argc, argv, "edit_faces", one); }

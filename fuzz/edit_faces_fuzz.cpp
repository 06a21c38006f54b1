// Offset and move requests from the document core (hostile distances,
// matrices and face ids included) against a cube and a block with a hole.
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
#include "kernel/topology/test_solids.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace api = vantorel::kernel::api;
namespace core = vantorel::kernel::core;
namespace topology = vantorel::kernel::topology;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

const api::ShapeHandle& body(bool holed) {
  static const auto cube = adapter::make_solid_handle(topology::Solid::new_unchecked(
      {topology::Shell{topology::testing::unit_cube().faces}}));
  static const auto block = adapter::make_solid_handle(topology::Solid::new_unchecked(
      {topology::Shell{topology::testing::block_with_hole().faces}}));
  return holed ? block : cube;
}

// Mostly rigid motions (a rotation about a coordinate axis and a shift),
// sometimes a matrix entry replaced by a drawn coordinate.
core::Matrix4 motion(Input& in) {
  const core::Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  core::Matrix4 m = core::Matrix4::from_axis_angle(axes[in.below(3)], in.below(8) * 0.25);
  m.cols[3] = core::Vector4((in.below(9) - 4.0) * 0.125, (in.below(9) - 4.0) * 0.125,
                            (in.below(9) - 4.0) * 0.125, 1.0);
  if (in.below(4) == 0) m.cols[in.below(4)][in.below(4)] = in.coordinate();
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

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  const bool holed = in.flag();
  const std::uint32_t faces = holed ? 10 : 6;
  std::vector<api::FaceOffset> offsets(in.below(3));
  std::vector<api::FaceMove> moves(in.below(3));
  bool refusable = offsets.empty() && moves.empty();
  for (api::FaceOffset& o : offsets) {
    o.face = static_cast<std::uint32_t>(in.below(faces + 2));
    o.distance = in.flag() ? (in.below(9) - 4.0) * 0.125 : in.coordinate();
    refusable |= !std::isfinite(o.distance) || o.face >= faces;
  }
  for (api::FaceMove& m : moves) {
    m.face = static_cast<std::uint32_t>(in.below(faces + 2));
    m.transform = motion(in);
    refusable |= !finite(m.transform) || !rigid(m.transform) || m.face >= faces;
    for (const api::FaceOffset& o : offsets) refusable |= o.face == m.face;
  }
  const auto answer = adapter::edit_faces_operation(body(holed), offsets, moves);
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

int main(int argc, char** argv) { return vantorel::fuzz::run(argc, argv, "edit_faces", one); }

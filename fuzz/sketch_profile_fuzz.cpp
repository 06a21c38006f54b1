// Fixed-seed mutations of the sketch profiles that part files and the
// assistant hand to the kernel: loops of lines, arcs and cubic pieces and
// circles, with holes, on planes of any numbers. Whatever the numbers, the
// answer is a face whose loops are closed and whose normal does not point
// against the plane's, or a refusal with a sentence; never a stop.
#include <cmath>
#include <string>
#include <variant>

#include "fuzz/harness.hpp"
#include "fuzz/profile_input.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/modeling/profile_faces.hpp"

namespace {

using namespace vantorel::kernel::api::skin;
using vantorel::kernel::core::Point2;
using vantorel::kernel::core::Point3;
using vantorel::kernel::core::Vector3;

using vantorel::fuzz::Numbers;
using vantorel::fuzz::profile_loop;

void one(std::span<const std::uint8_t> input) {
  using namespace vantorel::kernel;
  Numbers in{vantorel::fuzz::doubles_from(input)};
  PlanarProfile profile;
  profile.plane.origin = Point3::from_vec(in.vector());
  if (in.choice(4) == 0) {
    profile.plane.x_axis = in.vector();
    profile.plane.y_axis = in.vector();
    profile.plane.normal = in.vector();
  }
  profile.outer = profile_loop(in);
  for (std::size_t i = 0, n = in.choice(3); i < n; ++i) profile.holes.push_back(profile_loop(in));

  const api::KernelResult<api::ShapeHandle> made = adapter::sketch_profile_operation(profile);
  if (!made) {
    if (made.error().kind != api::KernelErrorKind::Invalid)
      vantorel::fuzz::fail("a refusal of kind other than 5: " + made.error().message, input);
    if (made.error().message.empty()) vantorel::fuzz::fail("an empty refusal", input);
    return;
  }
  const auto face = adapter::face_from_shape(made.value());
  if (!face) vantorel::fuzz::fail("the answer holds no face", input);
  for (const topology::Wire& wire : face.value()->boundaries())
    if (!wire.is_closed()) vantorel::fuzz::fail("an open loop", input);
  const std::optional<Vector3> normal = adapter::planar_face_normal(*face.value());
  if (!normal) vantorel::fuzz::fail("a face off its plane", input);
  if (core::dot(*normal, profile.plane.normal) < 0.0)
    vantorel::fuzz::fail("a face turned against its plane", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(sketch_profile) { return vantorel::fuzz::run(argc, argv, "sketch_profile", one); }

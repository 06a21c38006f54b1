// Boundary requests from the document core: two to four planar sections
// (squares and triangles whose corners, heights and holes the input moves,
// hostile numbers included), an optional guide, and end conditions of every
// kind and weight against a cube that the first section may sit on.
//
// Checks: every answer is a valid closed solid with a finite positive
// volume, or a sentence that is not a crash of the kernel (the guard would
// report one as kind 6).
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/boundary/boundary_operation.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace api = vantorel::kernel::api;
namespace skin = vantorel::kernel::api::skin;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;
using vantorel::kernel::core::Point2;
using vantorel::kernel::core::Point3;

double nudged(Input& in, double value) { return in.flag() ? value + in.coordinate() / 8.0 : value; }

skin::PathLoop polygon(Input& in, std::vector<Point2> corners) {
  for (Point2& c : corners) {
    c.x = nudged(in, c.x);
    c.y = nudged(in, c.y);
  }
  skin::PathLoop loop{{}, corners.front()};
  for (std::size_t i = 1; i <= corners.size(); ++i)
    loop.segments.push_back(skin::LineTo{corners[i % corners.size()]});
  return loop;
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  static const api::ShapeHandle cube = adapter::make_solid_handle(
      adapter::testing::solid_of({adapter::testing::cube_shell({0, 0, -1}, 1.0)}));
  adapter::BoundaryInput input;
  const std::size_t count = 2 + in.below(3);
  const bool holes = in.flag();
  for (std::size_t i = 0; i < count; ++i) {
    skin::PlanarProfile p;
    if (in.below(4) == 3)
      p.outer = polygon(in, {{0, 0}, {1, 0}, {0, 1}});
    else
      p.outer = polygon(in, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    if (holes) p.holes.push_back(polygon(in, {{0.25, 0.25}, {0.25, 0.5}, {0.5, 0.5}, {0.5, 0.25}}));
    p.plane.origin = {0, 0, nudged(in, 2.0 * static_cast<double>(i))};
    input.sections.push_back(p);
  }
  if (in.flag()) {
    const double top = 2.0 * static_cast<double>(count - 1);
    input.guides.push_back(
        {skin::ArcSegment{{0, 0, 0}, {nudged(in, -0.2), nudged(in, -0.2), top / 2}, {0, 0, top}}});
  }
  const auto condition = [&] {
    const auto kind = static_cast<adapter::BoundaryConditionKind>(in.below(4));
    return adapter::BoundaryEndCondition{kind, in.flag() ? in.coordinate() : 1.0};
  };
  input.start = condition();
  input.end = condition();
  const std::optional<api::ShapeHandle> target =
      in.flag() ? std::optional<api::ShapeHandle>(cube) : std::nullopt;

  const auto answer = adapter::boundary_operation(input, target);
  if (!answer.has_value()) {
    if (answer.error().message.empty()) fail("an error without a sentence", data);
    if (answer.error().kind == api::KernelErrorKind::Crashed) fail(answer.error().message, data);
    return;
  }
  const auto solid = adapter::solid_from_shape(answer.value());
  if (!solid.has_value()) fail("the answer is not a solid", data);
  if (!adapter::validity_check(*solid.value(), {}).valid) fail("the answer is not valid", data);
  const double volume = adapter::solid_signed_volume(solid.value()->boundaries(), 1e-3);
  if (!(std::isfinite(volume) && volume > 0.0)) fail("the answer encloses no volume", data);
}

}  // namespace

VANTOREL_FUZZ_MAIN(boundary) { return vantorel::fuzz::run(argc, argv, "boundary", one); }

// A ring turned a full turn about an axis lying in the block's bottom face
// plane, its profile in that plane with one side a hair off the block's face
// x = 10 (inside or outside): the crossings of the face x = 10 with the
// ring's sides start where the ring's start seam crosses the block's bottom
// edge, next to a corner of the ring. Each crossing's end is met by the
// ring's corner; the block's face must take it onto its bottom edge too, or
// the ring's section in that face is not closed off and the answer waits
// for a coarser rung (or none takes it). Every answer is on the first rung
// on both meshes, valid, and the answers add up: A ∩ B + A ∪ B = A + B and
// A ∩ B + A − B = A.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "kernel/adapter/booleans/testing/first_rung_test_support.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;

using testing::first_rung_volume;
using testing::volume_of;

// The rectangle [10 − offset, 10 − offset + w] × [0, h] at z = 0, turned a
// full turn about the line through (ax, ay, 0) along (dx, dy, 0).
struct Ring {
  const char* name;
  double offset, w, h;
  double ax, ay, dx, dy;
};

ShapeHandle ring_of(const api::KernelOperations& ops, const Ring& c) {
  const double x0 = 10.0 - c.offset;
  api::skin::PathLoop loop;
  loop.start = {x0, 0};
  for (const api::skin::Point2 p : {api::skin::Point2{x0 + c.w, 0}, {x0 + c.w, c.h}, {x0, c.h}, {x0, 0}})
    loop.segments.push_back(api::skin::LineTo{p});
  api::PlanarProfile profile;
  profile.outer = loop;
  const ShapeHandle face = ops.sketch_profile(profile).value();
  return ops.revolve(face, {c.ax, c.ay, 0}, {c.dx, c.dy, 0}, 360.0).value();
}

TEST(RingBesideFace, CrossingsFromTheRingsCornerEndOnTheBlocksEdgeOnTheFirstRung) {
  const testing::MeshChoiceRestore restore;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const Ring cases[] = {
      {"4.8e-8 inside", 4.8e-8, 1, 1, -9.875, -10, 1.5, -9.875},
      {"3e-7 inside", 3e-7, 1, 1, -9.875, -10, 1.5, -9.875},
      {"4.8e-8 outside", -4.8e-8, 1, 1, -9.875, -10, 1.5, -9.875},
      {"4.8e-8 inside, axis tilted less", 4.8e-8, 1, 1, -9.875, -10, 1.0, -9.875},
  };
  const ShapeHandle block = ops.box({0, 0, 0}, {10, 10, 10}).value();
  for (const Ring& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle ring = ring_of(ops, c);
    const double whole = volume_of(ring);
    double common[2] = {0, 0};
    for (const bool reference : {false, true}) {
      SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
      solid::set_reference_decision_meshes(reference);
      double volumes[3] = {0, 0, 0};
      const BooleanKind kinds[] = {BooleanKind::Intersect, BooleanKind::Union, BooleanKind::Cut};
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(std::string(api::boolean_label(kinds[k])));
        volumes[k] = first_rung_volume(block, ring, kinds[k]);
      }
      EXPECT_NEAR(volumes[0] + volumes[1], 1000.0 + whole, 1e-9 * (1000.0 + whole));
      EXPECT_NEAR(volumes[0] + volumes[2], 1000.0, 1e-9 * 1000.0);
      common[reference ? 1 : 0] = volumes[0];
    }
    EXPECT_NEAR(common[0], common[1], 1e-9 * common[1]);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

#include "kernel/fillet/shell/shell_volume.hpp"

#include <gtest/gtest.h>

#include "kernel/fillet/shell/testing/test_box.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::fillet {
namespace {

TEST(EnclosedVolume, BoxAndTurnedOverBox) {
  const testing::TestBox box(2, 3, 1.5);
  EXPECT_NEAR(enclosed_volume(box.faces), 9.0, 1e-12);
  // Every face turned over (normals inward): the volume changes sign.
  std::vector<Face> inward;
  for (const Face& f : box.faces) inward.push_back(f.inverse());
  EXPECT_NEAR(enclosed_volume(inward), -9.0, 1e-12);
}

TEST(EnclosedVolume, SurfaceParametrisedUnevenlyAcrossAKnot) {
  // The box's top face over two linear spans in u: x runs 0 → 1.5 for
  // u ∈ [0, 0.25] and 1.5 → 2 after, so F has a kink at the knot.
  testing::TestBox box(2, 3, 1.5);
  const auto corner = [](double x, double y) { return core::to_homogeneous(Point3{x, y, 1.5}); };
  const NurbsSurface two_spans(geometry::KnotVec::from_vec({0, 0, 0.25, 1, 1}),
                               geometry::KnotVec::bezier_knots(1),
                               {{corner(0, 0), corner(0, 3)},
                                {corner(1.5, 0), corner(1.5, 3)},
                                {corner(2, 0), corner(2, 3)}});
  const Face& top = box.faces[testing::TestBox::kTop];
  box.faces[testing::TestBox::kTop] =
      Face::new_unchecked(top.boundaries(), SharedSurface(two_spans));
  EXPECT_NEAR(enclosed_volume(box.faces), 9.0, 1e-12);
}

}  // namespace
}  // namespace vantorel::kernel::fillet

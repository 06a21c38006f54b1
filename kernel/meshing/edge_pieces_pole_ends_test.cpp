#include <gtest/gtest.h>

#include "kernel/meshing/edge_pieces.hpp"

namespace vantorel::kernel::meshing {
namespace {

namespace sg = geometry::step_geometry;
constexpr double kHalfPi = 1.5707963267948966;

// A run that starts on the north pole of a sphere of radius 1000, where the
// longitude u is free: the first record takes its neighbour's longitude when
// its point lies on the pole to the model's own precision ((|P| + 1)·1e-6,
// about 1e-3 here), not to an absolute 1e-6.
TEST(EdgePiecesPoleEnds, PoleRecordMovesWithinTheRelativeTolerance) {
  const StepSurface sphere(sg::ElementarySurface(
      sg::SphereSurface{geometry::Sphere{{0, 0, 0}, 1000.0}, core::Matrix4::identity(), true}));
  struct Case {
    double height_error;
    double expected_u;
  };
  for (const Case& c : {Case{0.0, 1.2}, Case{1e-5, 1.2}, Case{9e-4, 1.2}, Case{0.01, 0.0}}) {
    const Point3 pole(0, 0, 1000.0 + c.height_error);
    const Point3 next = sphere.evaluate(1.2, 1.0);
    VertexRun run{{0.0, kHalfPi, pole.x, pole.y, pole.z}, {1.2, 1.0, next.x, next.y, next.z}};
    fix_degenerate_run_ends(sphere, run);
    EXPECT_EQ(run[0].u, c.expected_u) << "height error " << c.height_error;
    EXPECT_EQ(run[0].v, kHalfPi);
    EXPECT_EQ(run[1].u, 1.2);  // a regular end stays
  }
}

}  // namespace
}  // namespace vantorel::kernel::meshing

// The grid refinement of T-spline surfaces (refine_parameter_grid of
// surface_division.hpp).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"
#include "kernel/traits/surface_division.hpp"

namespace vantorel::kernel::traits {
namespace {

using core::Point3;
using geometry::TsplineSurface;

const std::vector<double> kKnots{0, 0, 0.25, 0.5, 0.75, 1, 1};

// Every row alike: the sheet bends along u only and has no extent along v.
TsplineSurface bent_along_u() {
  return TsplineSurface(geometry::testing::grid_mesh(kKnots, kKnots, 0.0, [](std::size_t i, std::size_t) {
    const double x = static_cast<double>(i) / 6.0;
    return Point3(x, 0.0, 0.3 * std::sin(3.0 * x));
  }));
}

// Exactly bilinear: x = u-index, y = v-index, z = their product.
TsplineSurface bilinear() {
  return TsplineSurface(geometry::testing::grid_mesh({0, 1}, {0, 1}, 0.0, [](std::size_t i, std::size_t j) {
    return Point3(double(i), double(j), double(i * j));
  }));
}

TEST(TsplineGridRefinement, CurvatureAlongUAddsUValuesOnly) {
  std::vector<double> u{0.0, 1.0}, v{0.0, 1.0};
  GridRefinementBudget budget;
  refine_parameter_grid(bent_along_u(), u, v, 1e-4, kGridRefinementPasses, budget);
  EXPECT_GT(u.size(), 8u);
  EXPECT_EQ(v, (std::vector<double>{0.0, 1.0}));
  EXPECT_FALSE(budget.stopped_early);
}

TEST(TsplineGridRefinement, FlatCellsAndSpentLimitsLeaveTheListsAlone) {
  std::vector<double> u{0.0, 1.0}, v{0.0, 1.0};
  GridRefinementBudget budget;
  refine_parameter_grid(bilinear(), u, v, 1e-6, kGridRefinementPasses, budget);
  EXPECT_EQ(u, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(budget.remaining, kGridCellBudget - 1);

  const TsplineSurface bent = bent_along_u();
  struct Case {
    std::vector<double> u, v;
    std::uint32_t passes;
    std::uint64_t budget;
  } cases[] = {
      {{0.0, 1.0}, {0.0, 1.0}, 0, kGridCellBudget},  // no level left
      {{0.0, 1.0}, {0.0, 1.0}, 100, 0},              // no cell affordable
      {{0.5}, {0.0, 1.0}, 100, 7},                   // no cell at all
  };
  for (auto& c : cases) {
    const std::vector<double> u0 = c.u, v0 = c.v;
    GridRefinementBudget b{c.budget, false};
    refine_parameter_grid(bent, c.u, c.v, 1e-4, c.passes, b);
    EXPECT_EQ(c.u, u0);
    EXPECT_EQ(c.v, v0);
    EXPECT_EQ(b.remaining, c.budget);
  }
}

}  // namespace
}  // namespace vantorel::kernel::traits

#include "kernel/meshing/periodic_seams.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/meshing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

using testing::kPi;

Polyline u_run(const ModelSurface& s, const std::vector<double>& us, double v) {
  Polyline p;
  for (double u : us) {
    const Point3 x = s.evaluate(u, v);
    p.push_back({u, v, x.x, x.y, x.z});
  }
  return p;
}

std::vector<double> us_of(const Polyline& p) {
  std::vector<double> out;
  for (const auto& x : p) out.push_back(x.u);
  return out;
}

TEST(PeriodicSeams, WrapPeriodicCoordinate) {
  const ParameterInterval turn{0, 2 * kPi};
  struct Case {
    double value;
    std::optional<double> previous;
    bool periodic;
    std::optional<ParameterInterval> range;
    std::optional<double> expected;
  };
  const std::vector<Case> cases{
      {0.05, 6.2, true, turn, 0.05 + 2 * kPi},  // continues the previous value
      {6.2, 0.1, true, turn, 6.2 - 2 * kPi},
      {6.4, std::nullopt, true, turn, 6.4 - 2 * kPi},  // folded into the range
      {3.0, std::nullopt, true, ParameterInterval{1, 1 + 5e-7}, 1.0},  // empty range: lo
      {-1e-7, 0.5, false, ParameterInterval{0, 1}, 0.0},  // snapped within 1e-6
      {-2e-6, 0.5, false, ParameterInterval{0, 1}, -2e-6},
      {std::nan(""), std::nullopt, true, turn, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> got =
        wrap_periodic_coordinate(c.value, c.previous, c.periodic, kPeriod, c.range);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.value;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.expected) << c.value;
    }
  }
  // Ties go to the lower image.
  EXPECT_DOUBLE_EQ(nearest_image(kPi, 0.0, 2 * kPi), -kPi);
}

// A full turn of a cylinder's angle at constant height, closed back at its
// start: recognised, opened at the seam, running 0 → 2π (or 2π → 0 when it
// runs the other way), and from the middle cut at its jump.
TEST(PeriodicSeams, FullTurnLoopsAreOpenedAtTheSeam) {
  const ModelSurface s = testing::cylinder();
  const auto angles = [](double from, int n, double step) {
    std::vector<double> a;
    for (int i = 0; i < n; ++i) a.push_back(from + i * step);
    return a;
  };
  // (u, v) = (height, angle): the runs go along v.
  const auto v_run = [&](const std::vector<double>& vs) {
    Polyline p;
    for (double v : vs) {
      const Point3 x = s.evaluate(0.5, v);
      p.push_back({0.5, v, x.x, x.y, x.z});
    }
    return p;
  };
  std::vector<double> plain = angles(0, 16, 2 * kPi / 16);
  plain.push_back(0);
  Polyline loop = v_run(plain);
  ASSERT_EQ(full_turn_loop_direction(loop, s), std::optional<int>(1));
  const Polyline opened = cut_full_turn_loop(loop, 1, s);
  EXPECT_DOUBLE_EQ(opened.front().v, 0.0);
  EXPECT_DOUBLE_EQ(opened.back().v, 2 * kPi);
  EXPECT_NEAR(opened.back().y, 0.0, 1e-12);

  std::vector<double> middle = angles(3, 6, 0.5);  // 3 … 5.5
  for (double a : angles(0.2, 6, 0.5)) middle.push_back(a);  // 0.2 … 2.7
  middle.push_back(3);
  const Polyline cut = cut_full_turn_loop(v_run(middle), 1, s);
  EXPECT_DOUBLE_EQ(cut.front().v, 0.0);
  EXPECT_DOUBLE_EQ(cut.back().v, 2 * kPi);
  EXPECT_EQ(cut.size(), middle.size() + 1);
  std::vector<double> reversed(middle.rbegin(), middle.rend());
  const Polyline back = cut_full_turn_loop(v_run(reversed), 1, s);
  EXPECT_DOUBLE_EQ(back.front().v, 2 * kPi);
  EXPECT_DOUBLE_EQ(back.back().v, 0.0);
  // Four radians are no full turn.
  EXPECT_FALSE(full_turn_direction(v_run(angles(0, 9, 0.5)), s));
}

// A loop that crosses the seam of a torus without going around is unwrapped
// into one piece, closed by an exact copy of its first vertex.
TEST(PeriodicSeams, SeamCrossingLoopIsUnwrapped) {
  const ModelSurface s = testing::torus();
  Polyline loop = u_run(s, {6.1, 6.2, 0.1, 0.2}, 1.0);
  for (double u : {0.2, 0.1, 6.2, 6.1}) {
    const Point3 x = s.evaluate(u, 1.3);
    loop.push_back({u, 1.3, x.x, x.y, x.z});
  }
  loop.push_back(loop.front());
  const Polyline repaired = repair_seam_crossing(loop, s);
  EXPECT_NEAR(polyline_extent(repaired, 0), 0.2 + 2 * kPi - 6.1, 1e-12);
  EXPECT_EQ(repaired.front(), repaired.back());
  EXPECT_EQ(repaired.size(), loop.size());
  // Only periodic surfaces repair.
  const Polyline on_plane = repair_seam_crossing(loop, testing::xy_plane());
  EXPECT_EQ(us_of(on_plane), us_of(loop));
}

}  // namespace
}  // namespace vantorel::kernel::meshing

#include "kernel/meshing/periodic_seams.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/meshing/testing/meshing_test_support.hpp"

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

// The repair as first written: every start unwrapped and re-evaluated, the
// least extent kept (the lowest start on ties), closed by a copy of its
// first vertex.
Polyline repair_by_every_candidate(Polyline p, const ModelSurface& s) {
  if (p.size() < 4 || !ends_agree(p) || full_turn_loop_direction(p, s)) return p;
  for (int d = 0; d < 2; ++d) {
    const PeriodicInfo info = periodic_direction(s, d);
    if (!info.periodic) continue;
    bool jumps = false;
    for (std::size_t i = 0; i + 1 < p.size() && !jumps; ++i)
      jumps = std::abs(coordinate(p[i + 1], d) - coordinate(p[i], d)) > info.period / 2.0;
    if (!jumps && !(polyline_extent(p, d) > info.period + 1e-6)) continue;
    std::optional<std::pair<double, Polyline>> best;
    for (std::size_t k = 0; k + 1 < p.size(); ++k) {
      auto candidate = unwrap_candidate(p, k, d, info, s);
      if (candidate && (!best || candidate->first < best->first)) best = std::move(candidate);
    }
    if (best && best->first <= info.period + 1e-6) {
      p = std::move(best->second);
      p.push_back(p.front());
    }
  }
  return p;
}

// Loops across a seam (in u on a torus, in v on a sphere and a torus), with
// their first vertex at every position and with ties of extent between
// starts: the repair keeps the very loop, bit for bit, that weighing every
// fully evaluated candidate keeps.
TEST(PeriodicSeams, SeamRepairKeepsTheLoopEveryCandidateWouldGive) {
  struct Case {
    ModelSurface surface;
    std::vector<std::pair<double, double>> uv;
  };
  const std::vector<Case> cases = {
      {testing::torus(), {{6.1, 1.0}, {6.2, 1.0}, {0.1, 1.0}, {0.2, 1.0}, {0.2, 1.3}, {0.1, 1.3}, {6.2, 1.3}, {6.1, 1.3}}},
      {testing::torus(), {{1.0, 6.0}, {1.2, 6.0}, {1.2, 0.3}, {1.0, 0.3}}},
      {testing::sphere(2.0), {{0.5, 6.2}, {1.5, 6.2}, {2.5, 6.2}, {2.5, 0.1}, {1.5, 0.1}, {0.5, 0.1}}},
      // Each side repeated: several starts share the least extent.
      {testing::torus(), {{6.0, 2.0}, {6.0, 2.0}, {0.25, 2.0}, {0.25, 2.0}, {0.25, 2.5}, {6.0, 2.5}}},
      // A quarter of a sphere between two meridians, its points along the
      // one at v = 0 landing a hair to either side of the seam (just below
      // 2π, at 0 or just above), as inverted seam points do: long enough
      // that many starts share one chain of wraps and some do not.
      {testing::sphere(2.0), [] {
         std::vector<std::pair<double, double>> uv;
         const double hairs[] = {0.0, 2 * kPi - 1e-7, 3e-8, 2 * kPi - 4e-7, 0.0, 0.0, 2 * kPi - 1e-12};
         for (int i = 0; i < 21; ++i) uv.emplace_back(0.1 + 0.14 * i, hairs[(i * 5) % 7]);
         for (int i = 20; i >= 0; --i) uv.emplace_back(0.1 + 0.14 * i, kPi / 2);
         return uv;
       }()},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Case& k = cases[c];
    for (std::size_t shift = 0; shift < k.uv.size(); ++shift) {
      Polyline loop;
      for (std::size_t i = 0; i < k.uv.size(); ++i) {
        const auto [u, v] = k.uv[(i + shift) % k.uv.size()];
        const Point3 x = k.surface.evaluate(u, v);
        loop.push_back({u, v, x.x, x.y, x.z});
      }
      loop.push_back(loop.front());
      const Polyline expected = repair_by_every_candidate(loop, k.surface);
      const Polyline repaired = repair_seam_crossing(loop, k.surface);
      ASSERT_EQ(repaired.size(), expected.size()) << c << " " << shift;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(repaired[i].u), std::bit_cast<std::uint64_t>(expected[i].u));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(repaired[i].v), std::bit_cast<std::uint64_t>(expected[i].v));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(repaired[i].x), std::bit_cast<std::uint64_t>(expected[i].x));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(repaired[i].y), std::bit_cast<std::uint64_t>(expected[i].y));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(repaired[i].z), std::bit_cast<std::uint64_t>(expected[i].z));
      }
      EXPECT_NE(expected, loop) << "case " << c << " crosses no seam";
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::meshing

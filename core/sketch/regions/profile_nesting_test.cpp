#include "core/sketch/regions/profile_nesting.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::sketch {
namespace {

RegionLoop square(double x0, double y0, double side) {
  const double x1 = x0 + side;
  const double y1 = y0 + side;
  return {RegionLoop::Chain{{x0, y0},
                            {{PathSegment::Line{{x1, y0}}},
                             {PathSegment::Line{{x1, y1}}},
                             {PathSegment::Line{{x0, y1}}},
                             {PathSegment::Line{{x0, y0}}}}}};
}

// Each profile as its outer loop's index followed by its holes' indices.
std::vector<std::vector<std::size_t>> shape(const std::vector<SketchProfile>& profiles,
                                            const std::vector<RegionLoop>& loops) {
  auto index = [&](const RegionLoop& l) {
    return static_cast<std::size_t>(std::find(loops.begin(), loops.end(), l) - loops.begin());
  };
  std::vector<std::vector<std::size_t>> out;
  for (const SketchProfile& p : profiles) {
    std::vector<std::size_t> row{index(p.outer)};
    for (const RegionLoop& h : p.holes) row.push_back(index(h));
    out.push_back(row);
  }
  return out;
}

TEST(ProfileNesting, DepthDecidesOuterLoopsAndHoles) {
  using Shape = std::vector<std::vector<std::size_t>>;
  struct Case {
    const char* name;
    std::vector<RegionLoop> loops;
    Shape expected;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"single", {square(0, 0, 1)}, {{0}}},
      {"hole", {square(2, 2, 1), square(0, 0, 10)}, {{1, 0}}},
      {"three nested", {square(0, 0, 10), square(1, 1, 8), square(2, 2, 6)}, {{0, 1}, {2}}},
      {"side by side", {square(0, 0, 1), square(2, 0, 1)}, {{0}, {1}}},
      {"circle hole", {square(0, 0, 10), {RegionLoop::Circle{{5, 5}, 2}}}, {{0, 1}}},
      {"identical", {square(0, 0, 1), square(0, 0, 1)}, {{0}, {0}}},
      {"touching hole", {square(0, 0, 10), square(0, 2, 3)}, {{0, 1}}},
      {"on the boundary only", {square(0, 0, 10), {RegionLoop::Chain{{0, 0}, {{PathSegment::Line{{10, 0}}}, {PathSegment::Line{{5, 10}}}, {PathSegment::Line{{0, 10}}}, {PathSegment::Line{{0, 0}}}}}}}, {{0}, {1}}},
  };
  for (const Case& c : cases) {
    auto r = nest_sketch_loops(c.loops);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
    EXPECT_EQ(shape(*r, c.loops), c.expected) << c.name;
  }
}

TEST(ProfileNesting, RefusesEmptyAndOverlappingLoops) {
  const RegionLoop flat{RegionLoop::Chain{{0, 0}, {{PathSegment::Line{{1, 0}}}, {PathSegment::Line{{0, 0}}}}}};
  struct Case {
    std::vector<RegionLoop> loops;
    std::string error;
  };
  const Case cases[] = {
      {{square(0, 0, 10), flat}, "profile 1 encloses no area"},
      {{square(5, 5, 2), square(0, 0, 6)}, "profiles 1 and 0 overlap; profiles must be disjoint or fully nested"},
      // A hole whose smallest container is itself a hole: the two equal
      // containers were never compared, and are named.
      {{square(0, 0, 10), square(2, 2, 4), square(2, 2, 4), square(3, 3, 1)},
       "profiles 1 and 2 overlap; profiles must be disjoint or fully nested"},
  };
  for (const Case& c : cases) {
    auto r = nest_sketch_loops(c.loops);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(ProfileNesting, ManyLoopsMeetOnlyTheirNeighboursYetEveryContainerAndOverlapIsFound) {
  // A 30 x 30 grid of plates, each with a hole and a boss in the hole, under
  // one frame around them all (which holds every plate, so each plate is a
  // hole of the frame, its hole a profile again and its boss a hole of that).
  std::vector<RegionLoop> loops;
  for (int i = 0; i < 900; ++i) {
    const double x = 10.0 * (i % 30), y = 10.0 * (i / 30);
    loops.push_back(square(x, y, 8));
    loops.push_back(square(x + 2, y + 2, 4));
    loops.push_back({RegionLoop::Circle{{x + 4, y + 4}, 1}});
  }
  loops.push_back(square(-5, -5, 310));
  auto nested = nest_sketch_loops(loops);
  ASSERT_TRUE(nested.has_value()) << nested.error();
  const auto found = shape(*nested, loops);
  ASSERT_EQ(found.size(), 901u);
  EXPECT_EQ(found[0], (std::vector<std::size_t>{1, 2}));  // the first plate's hole, holding its boss
  EXPECT_EQ(found[899], (std::vector<std::size_t>{2698, 2699}));
  ASSERT_EQ(found[900].size(), 901u);  // the frame and its 900 plates
  EXPECT_EQ(found[900][0], 2700u);
  EXPECT_EQ(found[900][900], 2697u);

  // A plate of the last row moved into its neighbour crosses the
  // neighbour's hole, and the pair is named, wherever the grid filed them.
  loops[3 * 895] = square(10.0 * 25 + 7, 10.0 * 29, 8);
  auto crossing = nest_sketch_loops(loops);
  ASSERT_FALSE(crossing.has_value());
  EXPECT_EQ(crossing.error(), "profiles 2685 and 2689 overlap; profiles must be disjoint or fully nested");
}

}  // namespace
}  // namespace vantorel::core::sketch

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

}  // namespace
}  // namespace vantorel::core::sketch

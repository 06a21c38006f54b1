#include "kernel/adapter/booleans/inside_index.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Shell;

TriangleSoup soup_of(std::vector<topology::Face> faces) {
  const std::vector<Shell> shells{Shell{std::move(faces)}};
  return mesh_solids_at_model_tolerance(shells);
}

// Random points around the soup, and its corners and edge midpoints, where
// rays graze shared edges.
std::vector<Point3> probe_points(const TriangleSoup& soup, Point3 lo, Point3 hi) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> ux(lo.x, hi.x), uy(lo.y, hi.y), uz(lo.z, hi.z);
  std::vector<Point3> points;
  for (int k = 0; k < 400; ++k) points.emplace_back(ux(rng), uy(rng), uz(rng));
  for (std::size_t k = 0; k < soup.size(); k += 7) {
    const Triangle& t = soup[k];
    points.push_back(t[0]);
    points.emplace_back((t[0].x + t[1].x) / 2, (t[0].y + t[1].y) / 2, (t[0].z + t[1].z) / 2);
  }
  points.emplace_back(1e9, 0, 0);
  points.emplace_back(std::nan(""), 0, 0);
  points.emplace_back(std::numeric_limits<double>::infinity(), 0, 0);
  return points;
}

TEST(InsideIndex, AnswersExactlyAsTheFullRayCast) {
  struct Case {
    std::string name;
    TriangleSoup soup;
    Point3 lo, hi;
  };
  std::vector<Case> cases{
      {"cylinder", soup_of(solid::testing::cylinder(1, 2, 1.5, -1, 3)), {-1, 0, -2}, {3, 4, 3}},
      {"box", soup_of(solid::testing::box({0, 0, 0}, {2, 1, 1})), {-0.5, -0.5, -0.5}, {2.5, 1.5, 1.5}},
  };
  // Large triangles piled on one another: too many grid entries, so the
  // index falls back to the full test and must still agree.
  TriangleSoup pile;
  for (int k = 0; k < 3001; ++k)
    pile.push_back({Point3(-1, -1, 0.001 * k), Point3(3, -1, 0.001 * k), Point3(-1, 3, 0.001 * k)});
  cases.push_back({"pile", pile, {-1, -1, -1}, {2, 2, 4}});
  for (Case& c : cases) {
    // A broken triangle must not hide the others or change any answer.
    c.soup.push_back({Point3(std::nan(""), 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)});
    const InsideIndex index(c.soup);
    std::size_t inside = 0;
    for (const Point3& p : probe_points(c.soup, c.lo, c.hi))
      for (std::size_t rays : {1u, 3u, 7u, 9u}) {
        const bool expected = point_inside_mesh(c.soup, p, rays);
        EXPECT_EQ(index.inside(p, rays), expected)
            << c.name << " at (" << p.x << ", " << p.y << ", " << p.z << "), " << rays << " rays";
        inside += expected;
      }
    EXPECT_GT(inside, 100u) << c.name;  // the probes reach both sides
  }
  EXPECT_FALSE(InsideIndex({}).inside(Point3(0, 0, 0), 7));
}

}  // namespace
}  // namespace vantorel::kernel::adapter

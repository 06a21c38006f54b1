/*
 * Runs the coplanar report on pairs of boxes and cylinders and compares the whole sentence, or its
 * absence. The expected texts fix the face numbering of the test solids, the relation, the normal
 * and the rounding, so a change in the order of a solid's faces shows up here too.
 */
#include "kernel/adapter/booleans/coplanar_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Shell;

std::vector<Shell> box(Point3 lo, Point3 hi) { return {Shell{solid::testing::box(lo, hi)}}; }
// The solid runs from bottom to bottom + h. In the cap case the heights are 1 and 2, so the top
// caps lie in different planes and the bottoms are the pair to report.
std::vector<Shell> cylinder(double x, double y, double r, double bottom, double h) {
  return {Shell{solid::testing::cylinder(x, y, r, bottom, h)}};
}

TEST(CoplanarFaceReport, NamesTheFirstOverlappingPairInOnePlane) {
  const std::string tail = " mm), which leaves no clean intersection";
  struct Case {
    std::string name;
    std::vector<Shell> body;
    std::vector<Shell> tool;
    // An empty optional means no sentence is expected, as for faces in one plane that lie 2 apart.
    std::optional<std::string> expected;
  } cases[] = {
      {"boxes face to face", box({0, 0, 0}, {1, 1, 1}), box({1, 0, 0}, {2, 1, 1}),
       "face 5 of the body and face 4 of the tool lie in the same plane (touching face to face; "
       "normal (1, 0, 0), offset 1" + tail},
      // The bottom caps lie flush in z = 0 and overlap in part; the offset
      // of the downward normal is a negative zero, printed as 0.
      {"coplanar caps overlapping in part", cylinder(0, 0, 1, 0, 1), cylinder(1, 0, 1, 0, 2),
       "face 0 of the body and face 0 of the tool lie in the same plane (flush, facing the same "
       "way; normal (0, 0, -1), offset 0" + tail},
      {"offset rounded to four decimals", box({0, 0, 0}, {12.34567, 1, 1}),
       box({12.34567, 0.5, 0}, {13, 2, 1}),
       "face 5 of the body and face 4 of the tool lie in the same plane (touching face to face; "
       "normal (1, 0, 0), offset 12.3457" + tail},
      {"in one plane but apart", box({0, 0, 0}, {1, 1, 1}), box({3, 0, 0}, {4, 1, 1}),
       std::nullopt},
      {"no common plane", box({0, 0, 0}, {1, 1, 1}), box({0.5, 0.5, 0.5}, {2, 2, 2}),
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(coplanar_face_report(c.body, c.tool), c.expected) << c.name;
}

}  // namespace
}  // namespace vantorel::kernel::adapter

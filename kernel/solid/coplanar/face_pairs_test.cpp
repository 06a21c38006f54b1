#include "kernel/solid/coplanar/face_pairs.hpp"

#include <gtest/gtest.h>

#include "kernel/solid/pipeline/testing/coplanar_test_fixtures.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Point2;
using core::Point3;
using testing::frame_face;
using topology::Face;

constexpr double kTol = 1e-6;

std::vector<std::optional<FacePlane>> planes_of(const std::vector<Face>& faces) {
  std::vector<std::optional<FacePlane>> planes;
  for (const Face& f : faces) planes.push_back(face_plane(f.surface_handle(), f.orientation()));
  return planes;
}

bool pairs(const Face& a, const Face& b, double tol) {
  const std::vector<Face> fa{a}, fb{b};
  const auto pa = planes_of(fa), pb = planes_of(fb);
  PairSearchState state{0, 0, 1};
  return find_coplanar_pair({pa, pb, tol, fa, fb}, state).has_value();
}

std::vector<Point2> rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The square [0, 1]² tilted about the frame's x axis by `angle` radians.
Face tilted_square(double angle) {
  std::vector<Point3> points;
  for (const Point2& q : rect(0, 0, 1, 1)) {
    Point3 p = testing::frame_to_space(q);
    p.z = q.y * angle;
    points.push_back(p);
  }
  return topology::testing::build_shell(points, {{{0, 1, 2, 3}}}).faces[0];
}

TEST(CoplanarFacePairs, PairTestTable) {
  const Face unit = frame_face({rect(0, 0, 1, 1)});
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 1.0);
  struct Case {
    const char* what;
    Face a, b;
    double tol;
    bool paired;
  };
  const Case cases[] = {
      {"the same boundary", unit, frame_face({rect(0, 0, 1, 1)}), kTol, true},
      {"wholly inside without touching", frame_face({rect(0, 0, 10, 10)}),
       frame_face({rect(4, 4, 5, 5)}), kTol, true},
      {"the larger face inside the smaller's probes", frame_face({rect(4, 4, 5, 5)}),
       frame_face({rect(0, 0, 10, 10)}), kTol, true},
      {"opposite normals", unit, frame_face({rect(0, 0, 1, 1)}).inverse(), kTol, true},
      {"touching along an edge", unit, frame_face({rect(1, 0, 2, 1)}), kTol, false},
      {"touching at a vertex", unit, frame_face({rect(1, 1, 2, 2)}), kTol, false},
      {"parallel planes exactly tol apart", unit, frame_face({rect(0, 0, 1, 1)}, 1e-3), 1e-3, false},
      {"parallel planes closer than tol", unit, frame_face({rect(0, 0, 1, 1)}, 0.5e-3), 1e-3, true},
      {"normals 2e-7 apart", unit, tilted_square(2e-7), kTol, false},
      {"normals 0.5e-7 apart", unit, tilted_square(0.5e-7), kTol, true},
      {"a face off a plane", cylinder.faces[0], cylinder.faces[2], kTol, false},
      // Arms 0.2 wide with tol 0.15: no probe point keeps tol from both
      // boundaries, so only the crossing segments accept the pair.
      {"a thin cross", frame_face({rect(0, 4.9, 10, 5.1)}), frame_face({rect(4.9, 0, 5.1, 10)}),
       0.15, true},
      {"disjoint", unit, frame_face({rect(3, 3, 4, 4)}), kTol, false},
      // Side faces of blocks that overlap by 0.05 along x, their bottom and
      // top edges on common lines: no boundaries cross, and every probe
      // beside an edge lies 0.08 or more off it, outside the strip.
      {"a thin strip between edges side by side", frame_face({rect(0, 0, 10, 10)}),
       frame_face({rect(9.95, 0, 20, 10)}), 0.02, true},
      {"the strip narrower than 2·tol", frame_face({rect(0, 0, 10, 10)}),
       frame_face({rect(9.97, 0, 20, 10)}), 0.02, false},
  };
  for (const Case& c : cases) EXPECT_EQ(pairs(c.a, c.b, c.tol), c.paired) << c.what;
}

// A strip inside both faces but narrower than 2·tol is an overlap the
// imprint cannot cut out at that tolerance: the search says so, where a
// narrower one still (rounding apart) or a gap between the faces is not.
TEST(CoplanarFacePairs, AStripTheToleranceCannotResolveIsMarked) {
  const std::vector<Face> fa{frame_face({rect(0, 0, 10, 10)})};
  const auto pa = planes_of(fa);
  const struct {
    const char* what;
    double x0;  // where the second face starts
    bool unresolved;
  } cases[] = {
      {"an overlap of 0.03", 9.97, true},
      {"an overlap of 1e-9 (rounding)", 10.0 - 1e-9, false},
      {"a gap of 0.03", 10.03, false},
      {"an overlap of 0.05, resolved", 9.95, false},
  };
  for (const auto& c : cases) {
    const std::vector<Face> fb{frame_face({rect(c.x0, 0, 20, 10)})};
    const auto pb = planes_of(fb);
    const PairSearchContext context{pa, pb, 0.02, fa, fb, coincident_length(fa, fb, 0.02)};
    PairSearchState state{0, 0, 1};
    while (find_coplanar_pair(context, state)) {
    }
    EXPECT_EQ(state.unresolved, c.unresolved) << c.what;
  }
}

TEST(CoplanarFacePairs, SearchContinuesAfterTheReturnedFace) {
  const std::vector<Face> fa{frame_face({rect(0, 0, 10, 10)})};
  const std::vector<Face> fb{frame_face({rect(20, 0, 21, 1)}), frame_face({rect(1, 1, 2, 2)}),
                             frame_face({rect(3, 3, 4, 4)})};
  const auto pa = planes_of(fa), pb = planes_of(fb);
  const PairSearchContext context{pa, pb, kTol, fa, fb};
  PairSearchState state{0, 0, fb.size()};
  EXPECT_EQ(find_coplanar_pair(context, state), (CoplanarPair{0, 1}));
  EXPECT_EQ(state.j, 2u);
  EXPECT_EQ(find_coplanar_pair(context, state), (CoplanarPair{0, 2}));
  EXPECT_FALSE(find_coplanar_pair(context, state).has_value());
  EXPECT_EQ(state.j, 3u);
}

}  // namespace
}  // namespace vantorel::kernel::solid

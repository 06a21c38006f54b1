/*
 * Turns small sketch regions into planar faces and checks the finished face or the exact refusal.
 * Helper functions build loops and planes on the way in and measure the face on the way out: its
 * winding as walked, its meshed area and the kind of its edges. The region tests are mostly tables
 * whose rows go through sketch_profile_operation, covering which loop leads, loops that touch or
 * cross, and the refusal sentences. The remaining tests raise the cancel flag before a call and
 * probe wires_normal directly at its area threshold.
 */
#include "kernel/adapter/modeling/profile_faces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/face_mass_properties.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/modeling/profile_edges.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/planar_loops.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::skin::CircleLoop;
using api::skin::LineTo;
using api::skin::LoopSegment2;
using api::skin::PathLoop;
using api::skin::PlanarProfile;
using api::skin::ProfileLoop;
using api::skin::ProfilePlane;
using core::Point2;
using core::Point3;
using core::Vector3;

// The polygon through the corners, counter-clockwise unless `clockwise`.
ProfileLoop polygon(std::vector<Point2> corners, bool clockwise = false) {
  // The first corner stays in place, so both windings start at the same point: (0,0), (5,0),
  // (5,4), (0,4) becomes (0,0), (0,4), (5,4), (5,0).
  if (clockwise) std::reverse(corners.begin() + 1, corners.end());
  PathLoop loop;
  loop.start = corners[0];
  // Four corners give three segments. The side back to the start is left to the loop conversion,
  // and the check for four boundary edges further down counts on it.
  for (std::size_t i = 1; i < corners.size(); ++i) loop.segments.push_back(LineTo{corners[i]});
  return loop;
}

ProfileLoop rectangle(bool clockwise = false) {
  return polygon({{0, 0}, {5, 0}, {5, 4}, {0, 4}}, clockwise);
}

// The normal is derived rather than passed, so the axes and the normal always form a right-handed
// frame. Flipping y is enough to face the other way: (1,0,0) × (0,-1,0) = (0,0,-1).
ProfilePlane plane_facing(Vector3 x, Vector3 y, Point3 origin = {}) {
  ProfilePlane plane;
  plane.origin = origin;
  plane.x_axis = x;
  plane.y_axis = y;
  plane.normal = core::cross(x, y);
  return plane;
}

// The signed area of the wire as the face walks it, seen from the tip of `n`.
double walked_area(const topology::Face& face, std::size_t boundary, const Vector3& n) {
  topology::Wire walked;
  // The iterator gets the face's orientation, so an inverted face hands its edges out in reverse.
  // Reading the stored boundary alone would give the wrong sign for such a face.
  topology::WireEdgeIter<topology::Curve> edges(face.boundaries()[boundary], face.orientation());
  while (std::optional<topology::Edge> e = edges.next()) walked.push_back(*e);
  // Areas keep a comparable sign only when the projection axes come from the same normal, so the
  // caller picks the side to look from through `n`.
  const auto [x, y] = geometry::plane_axes_of_normal(n);
  return geometry::polygon_signed_area(profile::project_wire(walked, x, y));
}

// Meshes the face and sums the mesh's area. A face that yields no mesh answers -1, which no
// expected area comes near, so the caller's comparison fails instead of passing by accident.
double face_area(const topology::Face& face, double tolerance) {
  const meshing::MeshShell meshed = tessellate_shells(std::span(&face, 1), tolerance);
  const std::optional<mesh::PolygonMesh> mesh = meshed.faces.at(0).surface();
  return mesh ? mass_properties(*mesh, meshed.faces[0].orientation()).area : -1.0;
}

// Tells the rectangle's straight sides from the circle's arcs, whatever plane they were placed on.
bool is_line(const topology::Edge& e) {
  return std::holds_alternative<geometry::Line<Point3>>(e.curve().kind);
}

// Passes the same rectangle and circle in either role, wound either way and on three planes. The
// result must not depend on any of this: the rectangle leads because its area of 20 exceeds π, and
// the face looks along the plane's normal.
TEST(SketchProfile, OuterLoopByAreaWoundAndFacingThePlaneNormal) {
  struct Case {
    const char* name;
    ProfilePlane plane;
    bool clockwise;    // loops drawn clockwise
    bool hole_first;   // the circle passed as the outer loop
  };
  const ProfilePlane xy = plane_facing({1, 0, 0}, {0, 1, 0});
  const ProfilePlane down = plane_facing({1, 0, 0}, {0, -1, 0}, {0, 0, 7});
  // The two axes are perpendicular, since (1,1,0)·(-1,1,1) = 0, so the cross product of the
  // normalised axes is already a unit normal, as the dot product check against 1 requires.
  const ProfilePlane skew = plane_facing(core::normalize(Vector3(1, 1, 0)),
                                         core::normalize(Vector3(-1, 1, 1)), {3, -2, 1});
  const std::vector<Case> cases = {
      {"rectangle around a circle", xy, false, false},
      {"the circle passed as outer", xy, false, true},
      {"drawn clockwise", xy, true, false},
      {"clockwise and swapped", xy, true, true},
      {"plane facing -z", down, false, false},
      {"plane facing -z, clockwise, swapped", down, true, true},
      {"skewed plane", skew, true, false},
  };
  const double tolerance = 1e-3;
  for (const Case& c : cases) {
    const ProfileLoop rect = rectangle(c.clockwise);
    const ProfileLoop circle = CircleLoop{{2, 2}, 1};
    PlanarProfile profile;
    profile.plane = c.plane;
    profile.outer = c.hole_first ? circle : rect;
    profile.holes = {c.hole_first ? rect : circle};
    const KernelResult<api::ShapeHandle> made = sketch_profile_operation(profile);
    ASSERT_TRUE(made.has_value()) << c.name << ": " << made.error();
    const KernelResult<const topology::Face*> face = face_from_shape(made.value());
    ASSERT_TRUE(face.has_value()) << c.name;
    const topology::Face& f = *face.value();
    ASSERT_EQ(f.boundaries().size(), 2u) << c.name;
    // A circle also has four edges, its quarter arcs, so this count cannot show which loop leads;
    // the edge kinds checked next do.
    ASSERT_EQ(f.boundaries()[0].size(), 4u) << c.name;
    EXPECT_TRUE(is_line(f.boundaries()[0].at(0))) << c.name << ": the rectangle leads";
    EXPECT_FALSE(is_line(f.boundaries()[1].at(0))) << c.name;
    const std::optional<Vector3> normal = planar_face_normal(f);
    ASSERT_TRUE(normal.has_value()) << c.name;
    EXPECT_NEAR(core::dot(*normal, c.plane.normal), 1.0, 1e-12) << c.name;
    EXPECT_GT(walked_area(f, 0, c.plane.normal), 0.0) << c.name << ": outer counter-clockwise";
    EXPECT_LT(walked_area(f, 1, c.plane.normal), 0.0) << c.name << ": hole clockwise";
    EXPECT_TRUE(f.boundaries()[0].is_closed() && f.boundaries()[1].is_closed()) << c.name;
    // The mesh covers the rectangle less the disc, within the chord error
    // along the circle.
    EXPECT_NEAR(face_area(f, tolerance), 20.0 - std::numbers::pi,
                2.0 * std::numbers::pi * tolerance)
        << c.name;
  }
}

// A 60 x 30 plate whose top right corner is rounded R10 about (50, 20).
ProfileLoop plate_with_round_corner() {
  // The arc is given by a point on the way and its end. With h ≈ 7.07 the point on the way is
  // (57.07, 27.07), halfway round the corner and at distance 10 from (50, 20).
  const double h = 10.0 * std::sqrt(0.5);
  PathLoop loop;
  loop.start = {0, 0};
  loop.segments = {LineTo{{60, 0}}, LineTo{{60, 20}}, api::skin::ArcTo{{50 + h, 20 + h}, {50, 30}},
                   LineTo{{0, 30}}, LineTo{{0, 0}}};
  return loop;
}

// A circle of radius r inside the circle (c, big) touching it at angle a.
CircleLoop touching_inside(Point2 c, double big, double r, double a) {
  // Circles touch from inside when their centres lie big - r apart: r 5 in r 20 puts the centre 15
  // out. Passing a slightly larger `big` than the real outline makes the circle reach past it by
  // the difference, as the 10.01 row does.
  return CircleLoop{{c.x + (big - r) * std::cos(a), c.y + (big - r) * std::sin(a)}, r};
}

// Touching loops must build and loops that reach 0.01 too far must be refused, on round sides as
// on straight ones. The fine polygons of two touching circles can cross near the contact, so these
// rows pin the tolerance that separates the two outcomes.
TEST(SketchProfile, LoopsThatTouchBuildOnCurvedSidesAsOnStraightOnes) {
  struct Case {
    const char* name;
    ProfileLoop outer;
    std::vector<ProfileLoop> holes;
    double area;       // the face's, in closed form; 0: refused as crossing
    double perimeter;  // bounds the mesh's chord error
  };
  const double pi = std::numbers::pi;
  // The plate covers 60·30 less the corner's 100 - 25π, which is 1700 + 25π. A hole then takes off
  // its own disc: r 4 leaves 1700 + 9π and r 2 leaves 1700 + 21π.
  const ProfileLoop plate = plate_with_round_corner();
  // The refused rows stay well above the touch tolerance, twice the summed sags. For r 5 in r 20
  // that is about 2 · 7.5e-5 · 25 ≈ 0.0038, below the 0.01 overreach. For the r 500 circle in r
  // 2000 it grows to about 0.38, which is why the tolerance has to follow the radii.
  const std::vector<Case> cases = {
      {"r5 touching r20 from inside",
       CircleLoop{{0, 0}, 20},
       {CircleLoop{{15, 0}, 5}},
       375 * pi,
       160},
      {"r1.5 touching r7 at 30 degrees",
       CircleLoop{{3, -2}, 7},
       {touching_inside({3, -2}, 7, 1.5, pi / 6)},
       (49 - 2.25) * pi,
       60},
      {"r500 touching r2000 at 100 degrees",
       CircleLoop{{0, 0}, 2000},
       {touching_inside({0, 0}, 2000, 500, 5 * pi / 9)},
       (4e6 - 2.5e5) * pi,
       16000},
      {"r4 touching the plate's R10 corner",
       plate,
       {touching_inside({50, 20}, 10, 4, pi / 4)},
       1700 + 9 * pi,
       220},
      {"r2 touching it at 20 degrees",
       plate,
       {touching_inside({50, 20}, 10, 2, pi / 9)},
       1700 + 21 * pi,
       220},
      {"r10 touching the plate's straight side",
       plate,
       {CircleLoop{{30, 10}, 10}},
       1700 + 25 * pi - 100 * pi,
       230},
      {"two holes touching each other",
       polygon({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}),
       {CircleLoop{{-2, 0}, 2}, CircleLoop{{2, 0}, 2}},
       400 - 8 * pi,
       110},
      {"r5 reaching 0.01 out of r20", CircleLoop{{0, 0}, 20}, {CircleLoop{{15.01, 0}, 5}}, 0, 0},
      {"r4 reaching 0.01 out of the R10 corner",
       plate,
       {touching_inside({50, 20}, 10.01, 4, pi / 4)},
       0,
       0},
      {"two holes overlapping by 0.01",
       polygon({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}),
       {CircleLoop{{-2, 0}, 2}, CircleLoop{{1.99, 0}, 2}},
       0,
       0},
  };
  const double tolerance = 1e-3;
  for (const Case& c : cases) {
    PlanarProfile profile;
    profile.outer = c.outer;
    profile.holes = c.holes;
    const KernelResult<api::ShapeHandle> made = sketch_profile_operation(profile);
    if (c.area == 0) {
      ASSERT_FALSE(made.has_value()) << c.name;
      // The outline sentence and the hole pair sentence both contain "cross", while the ambiguous
      // nesting sentence does not, so this also shows that the refusal came from the crossing
      // check.
      EXPECT_NE(made.error().message.find("cross"), std::string::npos)
          << c.name << ": " << made.error();
      continue;
    }
    ASSERT_TRUE(made.has_value()) << c.name << ": " << made.error();
    const KernelResult<const topology::Face*> face = face_from_shape(made.value());
    ASSERT_TRUE(face.has_value()) << c.name;
    EXPECT_NEAR(face_area(*face.value(), tolerance), c.area, c.perimeter * tolerance) << c.name;
  }
}

// Compares whole errors, so the kind counts as well as the text. The order of the checks shows
// too: a loop that cannot be converted is passed over by the crossing comparison and refused by
// its own conversion, and an outer loop's refusal comes before a hole's.
TEST(SketchProfile, RefusalsAnswerWithTheirOwnSentences) {
  const std::string plane_text =
      "cannot make a planar face from the profile: cannot attach a plane to a wire that is not on "
      "one plane.";
  struct Case {
    const char* name;
    ProfileLoop outer;
    std::vector<ProfileLoop> holes;
    std::string message;  // empty: accepted
  };
  // The hole at (9,2) has a box clear of the outline's, so the crossing check lets it through and
  // the nesting check refuses it. The disc of radius 6 is centred in the square, so its mean point
  // would pass as nested; only the crossing check catches it.
  const std::vector<Case> cases = {
      {"hole outside the outer loop", rectangle(), {CircleLoop{{9, 2}, 1}},
       "cannot make a planar face from the profile: ambiguous nesting between loops; loops may "
       "overlap or touch."},
      {"circle too small for a normal", CircleLoop{{0, 0}, 4e-4}, {}, plane_text},
      {"circle just large enough", CircleLoop{{0, 0}, 5e-4}, {}, ""},
      {"triangle with its corners on a line", polygon({{0, 0}, {1, 1}, {2, 2}}), {}, plane_text},
      // Whichever of the two leads, the other turned clockwise cancels its area.
      {"two loops of equal area", polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}),
       {polygon({{2, 2}, {0, 2}, {0, 0}, {2, 0}})}, plane_text},
      {"a bad hole path after a good outer", rectangle(), {PathLoop{{}, {1, 1}}},
       "profile path has no segments"},
      {"a bad outer path", CircleLoop{{0, 0}, 0}, {PathLoop{{}, {1, 1}}},
       "invalid circle radius 0"},
      // Holes whose mean point lies inside the outline but which reach out of
      // it or into each other: a square less a disc that leaves four pieces
      // would extrude to 130.68 for 49.09.
      {"a hole crossing the outline", polygon({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}),
       {CircleLoop{{0, 0}, 6}}, "cannot make a planar face from the profile: hole 0 crosses the outline"},
      {"two overlapping holes", polygon({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}),
       {CircleLoop{{-1, 0}, 2}, CircleLoop{{1, 0}, 2}},
       "cannot make a planar face from the profile: holes 0 and 1 cross each other"},
      {"a hole inside another", polygon({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}),
       {CircleLoop{{0, 0}, 3}, CircleLoop{{0.5, 0}, 1}},
       "cannot make a planar face from the profile: hole 1 lies inside hole 0"},
      {"a hole close to a round outline", CircleLoop{{0, 0}, 10}, {CircleLoop{{8.5, 0}, 1}}, ""},
      {"holes side by side", polygon({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}),
       {CircleLoop{{-2.5, 0}, 2}, CircleLoop{{2.5, 0}, 2}}, ""},
  };
  for (const Case& c : cases) {
    PlanarProfile profile;
    profile.outer = c.outer;
    profile.holes = c.holes;
    const KernelResult<api::ShapeHandle> made = sketch_profile_operation(profile);
    if (c.message.empty()) {
      EXPECT_TRUE(made.has_value()) << c.name << ": " << made.error();
      continue;
    }
    ASSERT_FALSE(made.has_value()) << c.name;
    EXPECT_EQ(made.error(), KernelError::invalid(c.message)) << c.name;
  }
}

// The rectangle is a valid profile, so the raised flag is the only reason for a refusal. The scope
// has to outlive the call for the operation to see the token.
TEST(SketchProfile, ARaisedCancelFlagDropsTheFinishedFace) {
  PlanarProfile profile;
  profile.outer = rectangle();
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  token.cancel();
  const KernelResult<api::ShapeHandle> made = sketch_profile_operation(profile);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), cancelled_error());
}

TEST(WiresNormal, NeedsEnoughSampledArea) {
  const ProfilePlane xy;
  auto circle = [&](double r) {
    return profile::profile_path_to_wire(xy, CircleLoop{{0, 0}, r}).value();
  };
  // The sample polygon of a circle is the regular octagon.
  const topology::Wire unit = circle(1);
  // Four quarter arcs give four vertices and four middle points in walking order, hence eight
  // corners at steps of 45 degrees starting on the x axis.
  const std::vector<core::Point2> octagon = profile::project_wire(unit, {1, 0, 0}, {0, 1, 0});
  ASSERT_EQ(octagon.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const double angle = static_cast<double>(i) * std::numbers::pi / 4;
    EXPECT_NEAR(octagon[i].x, std::cos(angle), 1e-12) << i;
    EXPECT_NEAR(octagon[i].y, std::sin(angle), 1e-12) << i;
  }
  // The summed cross products come to twice the octagon's area, 4√2·r². Radius 4e-4 gives about
  // 9.1e-7, under the 1e-6 limit, and radius 5e-4 gives about 1.41e-6, over it.
  EXPECT_FALSE(profile::wires_normal(std::vector{circle(4e-4)}).has_value());
  const std::optional<Vector3> n = profile::wires_normal(std::vector{circle(5e-4)});
  ASSERT_TRUE(n.has_value());
  EXPECT_NEAR(n->z, 1.0, 1e-12);
  // Reversed, the loops turn the normal over.
  EXPECT_NEAR(profile::wires_normal(std::vector{unit.inverse()})->z, -1.0, 1e-12);
}

}  // namespace
}  // namespace vantorel::kernel::adapter

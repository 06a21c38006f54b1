/*
 * Tests the early decision on operands that share a curved surface, from the two geometric helpers
 * up to whole booleans. The solids are small cylinders, spheres and boxes placed so that covering,
 * touching or partial overlap follows from their coordinates. Answers are checked on two levels,
 * first whether there is one, then whether it holds a shape or an error. Open cases are checked by
 * the overlap flag. A final test asks whether shells of one body lie on each other's curved walls.
 */
#include "kernel/adapter/booleans/curved_predecision.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/solid/pipeline/boolean_pipeline.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using core::Point3;
using core::Vector3;
using topology::Shell;
using topology::Solid;

constexpr double kInf = std::numeric_limits<double>::infinity();

Solid cylinder(double x, double y, double r, double bottom, double h) {
  return Solid::new_unchecked({Shell{solid::testing::cylinder(x, y, r, bottom, h)}});
}
Solid box(Point3 lo, Point3 hi) { return Solid::new_unchecked({Shell{solid::testing::box(lo, hi)}}); }

// The order follows the fields of AnalyticForm. Slope matters for cones and minor for tori, so the
// other kinds leave them at 0.
AnalyticForm form(AnalyticFormKind kind, Point3 origin, Vector3 axis, double radius,
                  double slope = 0, double minor = 0) {
  return {kind, origin, axis, radius, slope, minor};
}

TEST(SameCurvedSurface, ComparesEveryKindWithinTheTolerance) {
  using K = AnalyticFormKind;
  const Vector3 z(0, 0, 1);
  const double e = 1e-6;
  // The values sit just on either side of a limit: a centre moved by 5e-7 passes e = 1e-6, while
  // radii 1e-5 apart do not. The axis tilted by 1e-8 fails although that is below e, because
  // directions have their own, tighter limit.
  struct Case {
    std::string name;
    AnalyticForm a, b;
    bool same;
  } cases[] = {
      {"spheres", form(K::Sphere, {1, 2, 3}, {}, 2), form(K::Sphere, {1, 2, 3 + 5e-7}, {}, 2), true},
      {"sphere radii apart", form(K::Sphere, {0, 0, 0}, {}, 2), form(K::Sphere, {0, 0, 0}, {}, 2.00001),
       false},
      {"cylinder, point moved along the axis, axis reversed",
       form(K::Cylinder, {0, 0, 0}, z, 1), form(K::Cylinder, {0, 0, 7}, -z, 1), true},
      {"cylinder axes offset", form(K::Cylinder, {0, 0, 0}, z, 1),
       form(K::Cylinder, {2e-6, 0, 7}, z, 1), false},
      {"cylinder axes tilted", form(K::Cylinder, {0, 0, 0}, z, 1),
       form(K::Cylinder, {0, 0, 0}, core::normalize(Vector3(1e-8, 0, 1)), 1), false},
      {"cylinder and sphere", form(K::Cylinder, {0, 0, 0}, z, 1), form(K::Sphere, {0, 0, 0}, z, 1),
       false},
      {"cones", form(K::Cone, {0, 0, 1}, z, 0, 0.5), form(K::Cone, {0, 0, 1}, -z, 0, 0.5), true},
      {"cone openings apart", form(K::Cone, {0, 0, 1}, z, 0, 0.5), form(K::Cone, {0, 0, 1}, z, 0, 0.6),
       false},
      {"tori", form(K::Torus, {0, 0, 0}, z, 4, 0, 1), form(K::Torus, {0, 0, 0}, z, 4, 0, 1), true},
      {"tori with other tubes", form(K::Torus, {0, 0, 0}, z, 4, 0, 1),
       form(K::Torus, {0, 0, 0}, z, 4, 0, 1.5), false},
      {"NaN radius", form(K::Sphere, {0, 0, 0}, {}, std::nan("")),
       form(K::Sphere, {0, 0, 0}, {}, std::nan("")), false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_curved_surface(c.a, c.b, e), c.same) << c.name;
}

TEST(PointTriangleDistance, MeasuresToThePlaneOnlyAboveTheTriangle) {
  // A right triangle in z = 0, so the expected distance is simply the height of the point. The
  // point (-0.1, 0.5, 0) lies in the plane yet gets infinity, since it is beside the triangle.
  const Triangle t{Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 2, 0)};
  struct Case {
    Point3 p;
    double expected;
  } cases[] = {
      {{0.5, 0.5, 3}, 3}, {{0.5, 0.5, -0.25}, 0.25}, {{1, 1, 1}, 1},  // on the long edge
      {{1.5, 1.5, 1}, kInf}, {{-0.1, 0.5, 0}, kInf},
  };
  for (const Case& c : cases) EXPECT_EQ(point_triangle_distance(c.p, t), c.expected);
  // The three corners lie on one line, so there is no normal to measure along, even for a point on
  // that line.
  const Triangle flat{Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 2, 2)};
  EXPECT_EQ(point_triangle_distance(Point3(1, 1, 1), flat), kInf);
}

TEST(CurvedFacePredecision, SettlesIdenticalCylindersAtOnce) {
  Solid a = cylinder(0, 0, 1, 0, 2);
  Solid b = cylinder(0, 0, 1, 0, 2);
  for (Solid* s : {&a, &b}) {
    // The allocators start at different numbers, so the ids on a copied face show which of the two
    // otherwise equal cylinders was copied.
    s->set_id_allocator(s == &a ? 40 : 50);
    auto& faces = s->boundaries_mut()[0].faces;
    for (std::size_t k = 0; k < faces.size(); ++k) faces[k].set_stable_id(s->allocate_stable_id());
  }
  // The diagonal of the cylinder's 2 by 2 by 2 bounding box.
  const double size = std::sqrt(12.0);
  struct Case {
    BooleanKind kind;
    const Solid* copied;  // null: the empty-result error
  } cases[] = {{BooleanKind::Union, &a}, {BooleanKind::Intersect, &b}, {BooleanKind::Cut, nullptr}};
  for (const Case& c : cases) {
    const std::string label(api::boolean_label(c.kind));
    const CurvedFaceDecision d = curved_face_predecision(a, b, size, c.kind, label);
    ASSERT_TRUE(d.answer.has_value()) << label;
    // The cut has an answer that holds an error, so there is no shape to inspect and the loop
    // moves on.
    if (c.copied == nullptr) {
      ASSERT_FALSE(d.answer->has_value());
      EXPECT_EQ(d.answer->error(),
                KernelError::invalid("boolean cut: the result is empty (the tool covers the whole body)"));
      continue;
    }
    ASSERT_TRUE(d.answer->has_value()) << label;
    const KernelResult<const Solid*> copy = solid_from_shape(d.answer->value());
    ASSERT_TRUE(copy.has_value());
    const auto& faces = copy.value()->boundaries().at(0).faces;
    const auto& source = c.copied->boundaries().at(0).faces;
    ASSERT_EQ(faces.size(), source.size());
    for (std::size_t k = 0; k < faces.size(); ++k) {
      // A different surface address proves that the surface was cloned and not shared, while
      // orientation and stable id must carry over unchanged.
      EXPECT_NE(faces[k].surface_handle().address(), source[k].surface_handle().address());
      EXPECT_EQ(faces[k].orientation(), source[k].orientation());
      EXPECT_EQ(faces[k].stable_id(), source[k].stable_id());
    }
    EXPECT_EQ(copy.value()->id_allocator(), c.copied->id_allocator());
  }
}

TEST(CurvedFacePredecision, CoveringToolEmptiesACut) {
  const Solid body = cylinder(0, 0, 1, 0, 2);
  // The tool runs from z = -1 to 3 around a body from 0 to 2. They share the wall but no cap, so
  // covering must be recognised without equal solids.
  const Solid tool = cylinder(0, 0, 1, -1, 4);
  const CurvedFaceDecision d = curved_face_predecision(body, tool, std::sqrt(24.0), BooleanKind::Cut, "cut");
  ASSERT_TRUE(d.answer.has_value());
  ASSERT_FALSE(d.answer->has_value());
  EXPECT_EQ(d.answer->error().message,
            "boolean cut: the result is empty (the tool covers the whole body)");
  EXPECT_EQ(d.answer->error().kind, KernelErrorKind::Invalid);
}

TEST(CurvedFacePredecision, ShaftInAHoleOnlyTouchesTheBlock) {
  // The block [-2, 2]² × [0, 2] with a hole of radius 1 bored by the
  // pipeline; the shaft fills the hole exactly.
  const std::optional<solid::PipelineResult> bored = solid::run_boolean_pipeline(
      solid::testing::box({-2, -2, 0}, {2, 2, 2}),
      solid::testing::turned_over(solid::testing::cylinder(0, 0, 1, -1, 4)), 0.01);
  ASSERT_TRUE(bored.has_value());
  const Solid block = Solid::new_unchecked({Shell{bored->and_faces}});
  const Solid shaft = cylinder(0, 0, 1, 0, 2);
  // The block measures 4 by 4 by 2, and 16 + 16 + 4 gives 36.
  const double size = std::sqrt(36.0);
  const CurvedFaceDecision meet =
      curved_face_predecision(block, shaft, size, BooleanKind::Intersect, "intersect");
  ASSERT_TRUE(meet.answer.has_value());
  ASSERT_FALSE(meet.answer->has_value());
  EXPECT_EQ(meet.answer->error(),
            KernelError::invalid(
                "boolean intersect: the result is empty (the bodies only touch along a shared "
                "curved face)"));
  // Cut, the shaft leaves the block as it is.
  const CurvedFaceDecision cut = curved_face_predecision(block, shaft, size, BooleanKind::Cut, "cut");
  ASSERT_TRUE(cut.answer.has_value());
  ASSERT_TRUE(cut.answer->has_value());
  // Equal face counts show that the block came back with its hole and without extra pieces.
  EXPECT_EQ(solid_from_shape(cut.answer->value()).value()->boundaries()[0].faces.size(),
            bored->and_faces.size());
}

// The decision first drops faces whose surface kind can have no form; every
// kind that can (a sphere, a revolution, a NURBS surface recognised as a
// cylinder) must still reach it, also against an operand that offers only
// planes besides.
TEST(CurvedFacePredecision, ReachesTheDecisionForEveryCurvedKind) {
  const KernelResult<api::ShapeHandle> made = cylinder_operation({0, 0, 0}, {0, 0, 1}, 1.0, 2.0);
  ASSERT_TRUE(made.has_value());
  const Solid spline_cylinder = *solid_from_shape(made.value()).value();
  const bool has_nurbs = std::any_of(
      spline_cylinder.boundaries()[0].faces.begin(), spline_cylinder.boundaries()[0].faces.end(),
      [](const topology::Face& f) {
        return std::holds_alternative<geometry::NurbsSurface>(f.surface().kind);
      });
  // Guards the premise: if the primitive stopped producing a NURBS wall, the third case would pass
  // without testing that kind.
  ASSERT_TRUE(has_nurbs);
  const Solid ball = Solid::new_unchecked({Shell{solid::testing::sphere({0, 0, 0}, 1.0)}});
  struct Case {
    std::string name;
    const Solid* body;
    double size;
  } cases[] = {
      {"revolved cylinder", nullptr, std::sqrt(12.0)},
      {"sphere", &ball, std::sqrt(12.0)},
      {"NURBS cylinder", &spline_cylinder, std::sqrt(12.0)},
  };
  const Solid revolved = cylinder(0, 0, 1, 0, 2);
  for (const Case& c : cases) {
    // The revolved cylinder is declared after the table, so its entry holds null and is resolved
    // here.
    const Solid& body = c.body != nullptr ? *c.body : revolved;
    // A solid cut by itself is covered completely, so each kind must end in the empty-result
    // error. Any other outcome means its curved face was dropped on the way.
    const CurvedFaceDecision d = curved_face_predecision(body, body, c.size, BooleanKind::Cut, "cut");
    // Reports the failure and goes on, because reading the error below needs an answer that holds
    // one.
    if (!d.answer || d.answer->has_value()) {
      ADD_FAILURE() << c.name << ": not settled as an empty cut";
      continue;
    }
    EXPECT_EQ(d.answer->error().message,
              "boolean cut: the result is empty (the tool covers the whole body)")
        << c.name;
    // A box around the body shares no curved surface with it, whichever
    // side it is on.
    const Solid around = box({-3, -3, -3}, {3, 3, 3});
    for (bool body_first : {true, false}) {
      const CurvedFaceDecision e =
          body_first ? curved_face_predecision(body, around, 12.0, BooleanKind::Cut, "cut")
                     : curved_face_predecision(around, body, 12.0, BooleanKind::Cut, "cut");
      EXPECT_FALSE(e.answer.has_value()) << c.name;
      EXPECT_FALSE(e.curved_overlap) << c.name;
    }
  }
}

TEST(CurvedFacePredecision, LeavesOpenCasesToTheLadder) {
  // The coaxial pair shares its wall between z = 1 and 2, and neither cylinder covers the other,
  // so the flag is raised. In the second case the radii differ by 1e-5. The first match allows
  // 1e-7 × 5 = 5e-7, so the decision ends there, although the later mesh tolerance of 0.01 would
  // have accepted them.
  struct Case {
    std::string name;
    Solid a, b;
    bool curved_overlap;
  } cases[] = {
      {"half-overlapping coaxial cylinders", cylinder(0, 0, 1, 0, 2), cylinder(0, 0, 1, 1, 2), true},
      {"radii differing beyond the first tolerance", cylinder(0, 0, 1, 0, 2),
       cylinder(0, 0, 1.00001, 0, 2), false},
      {"boxes", box({0, 0, 0}, {2, 2, 2}), box({1, 1, 1}, {3, 3, 3}), false},
  };
  for (const Case& c : cases) {
    // None of these pairs has an early answer for any kind, and the flag must not depend on the
    // kind.
    for (BooleanKind kind : {BooleanKind::Union, BooleanKind::Cut, BooleanKind::Intersect}) {
      const CurvedFaceDecision d = curved_face_predecision(c.a, c.b, 5.0, kind, api::boolean_label(kind));
      EXPECT_FALSE(d.answer.has_value()) << c.name;
      EXPECT_EQ(d.curved_overlap, c.curved_overlap) << c.name;
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

namespace vantorel::kernel::adapter {
namespace {

// Flipping the faces makes the cylinder bound a void. The list is taken by value and moved into
// the shell.
Shell inverted(std::vector<topology::Face> faces) {
  for (topology::Face& f : faces) f.invert();
  return Shell{std::move(faces)};
}

// Shells of one body on one cylinder over part of their walls: a rod with
// a void of its radius inside, or two rods end to end on one axis, which
// share only the circle between them and so no wall.
TEST(ShellsShareCurvedFace, FindsShellsWhoseWallsLieOnOneAnother) {
  // The void in the first case runs from z = 2 to 8 on the rod's own radius, so the walls coincide
  // there. With radius 4 the walls are 1 apart, far beyond the tolerance of about 0.1. The single
  // rod covers the early return for fewer than two shells.
  const struct {
    const char* name;
    std::vector<Shell> shells;
    bool shared;
  } cases[] = {
      {"a rod with a void of its radius",
       {Shell{solid::testing::cylinder(0, 0, 5, 0, 10)}, inverted(solid::testing::cylinder(0, 0, 5, 2, 6))}, true},
      {"a rod with a narrower void",
       {Shell{solid::testing::cylinder(0, 0, 5, 0, 10)}, inverted(solid::testing::cylinder(0, 0, 4, 2, 6))}, false},
      {"rods end to end", {Shell{solid::testing::cylinder(0, 0, 5, 0, 2)}, Shell{solid::testing::cylinder(0, 0, 5, 2, 2)}},
       false},
      {"one rod", {Shell{solid::testing::cylinder(0, 0, 5, 0, 10)}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(shells_share_curved_face(c.shells), c.shared) << c.name;
}

}  // namespace
}  // namespace vantorel::kernel::adapter

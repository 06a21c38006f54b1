/*
 * Checks moves in two ways: by evaluating source and moved geometry at the same parameters, and by
 * comparing the stored fields. Evaluation shows that the moved shape is the image of the source,
 * within rounding. The field checks pin down what evaluation could hide, such as the order of
 * matrix products, kept weights and (u, v) curves, and a source left unchanged by the move of its
 * copy.
 */
#include "kernel/geometry/transformed.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/tmesh.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::expect_near;
using testing::tilted_placement;

// A perspective map: the bottom row is not (0, 0, 0, 1).
Matrix4 perspective() {
  Matrix4 m = tilted_placement();
  m(3, 0) = 0.05;
  m(3, 2) = -0.02;
  return m;
}

const Plane kPlane{{0, 0, 0}, {2, 0, 0}, {0, 1, 1}};

// One sample of each surface kind except the T-spline, which has its own test. The placed kinds
// start from a translation, so a move that replaced the placement instead of composing with it
// would show.
std::vector<Surface> surfaces() {
  const BsplineSurface<Point3> spline(KnotVec::from_vec({0, 0, 1, 1}),
                                      KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                      {{{0, 0, 0}, {0, 1, 1}, {0, 2, 0}},
                                       {{1, 0, 0.5}, {1, 1, 2}, {1, 2, 0}}});
  // Control points are homogeneous: (0, 2, 0, 2) is the point (0, 1, 0) with weight 2, and (0.5,
  // 0, 0.5, 0.5) is (1, 0, 1) with weight 0.5.
  const NurbsSurface rational(KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
                              {{{0, 0, 0, 1}, {0, 2, 0, 2}}, {{0.5, 0, 0.5, 0.5}, {1, 1, 1, 1}}});
  const Matrix4 local = Matrix4::from_translation({0, 0, 1});
  return {Surface(kPlane),
          Surface(spline),
          Surface(rational),
          Surface(RevolutedCurve{
              RevolutionSurface{Curve(Line<Point3>{{1, 0, 0}, {2, 0, 1}}),
                                Revolution{{0, 0, 0}, {0, 0, 1}}},
              local, false}),
          Surface(SphericalSurface{Sphere{{1, 1, 0}, 2}, local, true}),
          Surface(ToroidalSurface{Torus{{0, 0, 0}, 3, 1}, local, false})};
}

// Affine maps move every kind exactly; a perspective map moves exactly only
// the kinds that carry it homogeneously (NURBS and placed kinds), not those
// whose control points it maps one by one.
bool exact_under_perspective(const Surface& s) {
  // These kinds blend points that were already divided. With w = 1 + 0.05x alone, x = 0 and x = 2
  // go to 0 and 1.818, whose middle is 0.909, while the true middle x = 1 goes to 0.952.
  return !std::holds_alternative<Plane>(s.kind) &&
         !std::holds_alternative<BsplineSurface<Point3>>(s.kind);
}

TEST(TransformedTest, SurfacePointsAreTheTransformedPoints) {
  for (const Matrix4& m : {tilted_placement(), perspective()}) {
    for (const Surface& s : surfaces()) {
      if (m == perspective() && !exact_under_perspective(s)) continue;
      const Surface moved = transformed(s, m);
      EXPECT_EQ(moved.kind.index(), s.kind.index());
      for (double u : {0.0, 0.3, 0.8}) {
        for (double v : {0.1, 0.6}) {
          expect_near(moved.evaluate(u, v), transform_point(m, s.evaluate(u, v)), 1e-11);
        }
      }
    }
  }
}

TEST(TransformedTest, PlacedKindsComposeTheirPlacement) {
  const Matrix4 m = tilted_placement();
  const Matrix4 n = Matrix4::from_translation({0, 5, 0});
  const Surface sphere(SphericalSurface{Sphere{{1, 1, 0}, 2}, Matrix4::from_scale(3), false});
  const Surface twice = transformed(transformed(sphere, m), n);
  const auto& placed = std::get<SphericalSurface>(twice.kind);
  // The product is grouped as two successive moves build it, n·(m·S); grouping it as (n·m)·S could
  // differ in the last bits and fail this exact comparison.
  EXPECT_EQ(placed.transform, Matrix4::mul(n, Matrix4::mul(m, Matrix4::from_scale(3))));
  // The scale of 3 stays in the matrix, so the stored radius is still 2.
  EXPECT_EQ(placed.entity, (Sphere{{1, 1, 0}, 2}));
  EXPECT_FALSE(placed.orientation);
}

TEST(TransformedTest, CurvesMoveTheirPointsAndSurfacesButNotTheirUvCurves) {
  const Matrix4 m = tilted_placement();
  const UvCurve uv(Line<Point2>{{0.1, 0.2}, {0.9, 0.4}});
  const NurbsCurve<Vector4> rational(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                     {{0, 0, 0, 1}, {1, 1, 0, 0.5}, {2, 0, 1, 1}});
  // The order matters: the checks after the loop take the rational curve as curves[2] and the
  // parameter curve as curves[3].
  const std::vector<Curve> curves = {
      Curve(Line<Point3>{{0, 0, 0}, {1, 2, 3}}),
      Curve(BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                 {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}})),
      Curve(rational),
      Curve(ParameterCurve(uv, Surface(kPlane)))};
  for (const Curve& c : curves) {
    const Curve moved = transformed(c, m);
    for (double t : {0.0, 0.25, 0.7, 1.0}) {
      expect_near(moved.evaluate(t), transform_point(m, c.evaluate(t)), 1e-11);
    }
  }
  const Curve moved = transformed(curves[3], m);
  EXPECT_EQ(std::get<ParameterCurve>(moved.kind).curve, uv);

  // The weights change only under a projective bottom row.
  EXPECT_EQ(std::get<NurbsCurve<Vector4>>(transformed(curves[2], m).kind).control_points()[1].w,
            0.5);
  // Only the rational curve is compared under the perspective map; a line, for instance, would
  // blend its divided end points evenly and reach the moved points at other parameters.
  const Curve projective = transformed(curves[2], perspective());
  for (double t : {0.1, 0.5, 0.9}) {
    expect_near(projective.evaluate(t), transform_point(perspective(), curves[2].evaluate(t)),
                1e-11);
  }
  // With the perspective bottom row (0.05, 0, -0.02, 1), the control point (1, 1, 0, 0.5) gets the
  // weight 0.05 + 0.5 = 0.55.
  EXPECT_NE(std::get<NurbsCurve<Vector4>>(projective.kind).control_points()[1].w, 0.5);
}

TEST(TransformedTest, IntersectionCurvesMoveEveryPartAndLeaveTheSourceAlone) {
  const Matrix4 m = Matrix4::from_translation({0, 0, 4});
  const ParameterCurve boundary(UvCurve(Line<Point2>{{0, 0}, {1, 0}}), Surface(kPlane));
  // The parts need not form a true intersection, since they are compared as stored and not
  // evaluated. One boundary is absent and the other present, which covers both outcomes of the
  // boundary checks.
  const IntersectionCurve source{Surface(kPlane), Surface(kPlane),
                                 Curve(Line<Point3>{{0, 0, 0}, {2, 0, 0}}), std::nullopt,
                                 boundary};
  const Curve original(source);
  const Curve moved = transformed(original, m);
  const auto& curve = std::get<IntersectionCurve>(moved.kind);
  // kPlane with 4 added to each z, so its third point (0, 1, 1) becomes (0, 1, 5); these sums are
  // exact in double precision.
  const Plane shifted{{0, 0, 4}, {2, 0, 4}, {0, 1, 5}};
  EXPECT_EQ(std::get<Plane>(curve.surface0->kind), shifted);
  EXPECT_EQ(std::get<Plane>(curve.surface1->kind), shifted);
  EXPECT_EQ(std::get<Line<Point3>>(curve.leader->kind), (Line<Point3>{{0, 0, 4}, {2, 0, 4}}));
  EXPECT_FALSE(curve.boundary0);
  ASSERT_TRUE(curve.boundary1);
  EXPECT_EQ(std::get<Plane>(curve.boundary1->surface->kind), shifted);
  EXPECT_EQ(curve.boundary1->curve, boundary.curve);

  // A surface still shared between the copy and its source would have moved here too.
  const auto& untouched = std::get<IntersectionCurve>(original.kind);
  EXPECT_EQ(std::get<Plane>(untouched.surface0->kind), kPlane);
  EXPECT_EQ(std::get<Plane>(untouched.boundary1->surface->kind), kPlane);
}

TEST(TransformedTest, IdentityKeepsEverySurfaceKind) {
  for (const Surface& s : surfaces()) {
    Surface copy = s;
    transform_by(copy, Matrix4::identity());
    for (double u : {0.2, 0.7}) {
      // Exact equality is fair because products with 0 and 1, and a divide by w = 1, round
      // nothing.
      EXPECT_EQ(copy.evaluate(u, 0.4), s.evaluate(u, 0.4));
    }
  }
}

TEST(TransformedTest, TsplineCopyMovesOnlyTheCopy) {
  // The pointer is kept so that the point given to the source mesh can be read again after the
  // copy has moved.
  const auto p = std::make_shared<TmeshControlPoint>(Point3(1, 2, 3));
  const Surface source(TsplineSurface(Tmesh({p})));
  const Surface moved = transformed(source, Matrix4::from_translation({1, 0, 0}));
  EXPECT_EQ(p->point(), Point3(1, 2, 3));
  const auto& mesh = std::get<TsplineSurface>(moved.kind).mesh();
  EXPECT_EQ(mesh.control_points()[0]->point(), Point3(2, 2, 3));
}

}  // namespace
}  // namespace vantorel::kernel::geometry

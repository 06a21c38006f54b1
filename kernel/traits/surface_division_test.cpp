#include "kernel/traits/surface_division.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/point_hash.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"
#include "kernel/traits/curve_division.hpp"
#include "kernel/traits/step_curve_division.hpp"
#include "kernel/traits/testing/division_test_support.hpp"

namespace vantorel::kernel::traits {
namespace {

namespace step = geometry::step_geometry;
using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::BsplineCurve;
using geometry::BsplineSurface;
using geometry::KnotVec;
using geometry::NurbsSurface;
using geometry::Sphere;
using geometry::Torus;
using geometry::testing::stop_text;
using testing::kToleranceStop;

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * kPi;
const std::string kSingularStop = "transform matrix must be invertible!";
const std::string kSphereCapStop =
    "sphere parameter division would need more than 262145 steps in one direction";
const ParameterRectangle kUnitSquare{{0.0, 1.0}, {0.0, 1.0}};

// ---- builders

step::Surface step_plane() {
  return step::ElementarySurface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
}
step::Surface step_sphere(double radius, const Matrix4& m, bool orientation = true) {
  return step::ElementarySurface(step::SphereSurface{Sphere{{1, 2, 3}, radius}, m, orientation});
}
step::Surface step_torus(const Matrix4& m, bool orientation = true) {
  return step::ElementarySurface(step::TorusSurface{Torus{{0, 0, 0}, 3.0, 1.0}, m, orientation});
}
step::Surface step_cylinder(Point3 p0, Point3 p1, const Matrix4& m) {
  step::CylinderSurface cylinder;
  cylinder.entity = step::RevolvedLine{{p0, p1}, {0, 0, 0}, {0, 0, 1}};
  cylinder.transform = m;
  return step::ElementarySurface(cylinder);
}
step::Curve step_arc() {
  return BsplineCurve<Point3>(KnotVec::bezier_knots(2), {{1, 0, 0}, {2, 1, 1}, {1, 2, 0}});
}

geometry::Surface model_sphere(double radius, const Matrix4& m, bool orientation = true) {
  return geometry::SphericalSurface{Sphere{{0, 0, 0}, radius}, m, orientation};
}
geometry::Surface model_torus(const Matrix4& m, bool orientation = true) {
  return geometry::ToroidalSurface{Torus{{0, 0, 0}, 3.0, 1.0}, m, orientation};
}
geometry::Surface model_revolution(geometry::Curve curve, const Matrix4& m = Matrix4::identity()) {
  return geometry::RevolutedCurve{
      geometry::RevolutionSurface{std::move(curve), geometry::Revolution{{0, 0, 0}, {0, 0, 1}}}, m,
      true};
}

// A quarter of the unit cylinder in u, ten long in v.
NurbsSurface quarter_cylinder() {
  const double w = std::sqrt(0.5);
  return NurbsSurface(KnotVec::bezier_knots(2), KnotVec::bezier_knots(1),
                      {{Vector4(1, 0, 0, 1), Vector4(1, 0, 10, 1)},
                       {Vector4(w, w, 0, w), Vector4(w, w, 10 * w, w)},
                       {Vector4(0, 1, 0, 1), Vector4(0, 1, 10, 1)}});
}

// The largest distance between the surface and the bilinear blend of a grid
// cell's corners, at the cell centres. The refinement probes each cell
// between 40 % and 60 % in both directions, where a smooth deviation is at
// least 0.96 of its value at the centre.
double largest_centre_deviation(const std::function<Point3(double, double)>& s,
                                const SurfaceDivision& grid) {
  double largest = 0.0;
  for (std::size_t i = 0; i + 1 < grid.u.size(); ++i) {
    for (std::size_t j = 0; j + 1 < grid.v.size(); ++j) {
      const Point3 a = s(grid.u[i], grid.v[j]), b = s(grid.u[i + 1], grid.v[j]);
      const Point3 c = s(grid.u[i], grid.v[j + 1]), d = s(grid.u[i + 1], grid.v[j + 1]);
      const Point3 blend =
          Point3::from_vec((a.to_vec() + b.to_vec() + c.to_vec() + d.to_vec()) * 0.25);
      const Point3 centre = s((grid.u[i] + grid.u[i + 1]) * 0.5, (grid.v[j] + grid.v[j + 1]) * 0.5);
      largest = std::max(largest, core::distance(blend, centre));
    }
  }
  return largest;
}

std::vector<double> circle_steps(double a, double b, double tol) {
  return unit_circle_division<core::Point2>(a, b, tol).params;
}

// ---- tests

TEST(SurfaceParameterDivision, PlaneGivesTheRectangleWhateverTheTolerance) {
  const ParameterRectangle range{{-1.0, 2.0}, {0.5, 3.0}};
  const SurfaceDivision ends{{-1.0, 2.0}, {0.5, 3.0}};
  EXPECT_EQ(surface_parameter_division(step_plane(), range, 0.0), ends);
  EXPECT_EQ(surface_parameter_division(
                geometry::Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), range, 0.0),
            ends);
}

TEST(SurfaceParameterDivision, TorusDividesEachDirectionAsACircle) {
  const ParameterRectangle range{{0.0, kTwoPi}, {0.5, 4.0}};
  const SurfaceDivision expected{circle_steps(0.0, kTwoPi, 0.001), circle_steps(0.5, 4.0, 0.004)};
  EXPECT_EQ(surface_parameter_division(step_torus(Matrix4::identity()), range, 0.004), expected);
  EXPECT_EQ(surface_parameter_division(model_torus(Matrix4::identity()), range, 0.004), expected);
  // A placement scaled by 2 halves the tolerance; orientation false swaps roles.
  EXPECT_EQ(surface_parameter_division(model_torus(Matrix4::from_scale(2.0)), range, 0.008),
            expected);
  const ParameterRectangle swapped{range.second, range.first};
  const SurfaceDivision reversed =
      surface_parameter_division(step_torus(Matrix4::identity(), false), swapped, 0.004);
  EXPECT_EQ(reversed.u, expected.v);
  EXPECT_EQ(reversed.v, expected.u);
  // Each direction's own tolerance must reach the floor.
  EXPECT_EQ(stop_text([] {
              surface_parameter_division(model_torus(Matrix4::identity()), kUnitSquare, 3e-6);
            }),
            kToleranceStop);
}

TEST(SurfaceParameterDivision, SphereStepsAndTheImportedLatitudeOrder) {
  // θ = 2·acos(0.99): 23 intervals round, 12 from pole to pole.
  const SurfaceDivision imported = surface_parameter_division(
      step_sphere(1.0, Matrix4::identity()), {{0.0, kTwoPi}, {-kPi / 2, kPi / 2}}, 0.01);
  ASSERT_EQ(imported.u.size(), 24u);
  ASSERT_EQ(imported.v.size(), 13u);
  EXPECT_EQ(imported.u.front(), 0.0);
  EXPECT_EQ(imported.u.back(), kTwoPi);
  EXPECT_EQ(imported.v.front(), kPi / 2);
  EXPECT_NEAR(imported.v.back(), -kPi / 2, 1e-15);
  for (std::size_t i = 0; i + 1 < imported.v.size(); ++i)
    EXPECT_GT(imported.v[i], imported.v[i + 1]);

  const SurfaceDivision swapped = surface_parameter_division(
      step_sphere(1.0, Matrix4::identity(), false), {{-kPi / 2, kPi / 2}, {0.0, kTwoPi}}, 0.01);
  EXPECT_EQ(swapped.u, imported.v);
  EXPECT_EQ(swapped.v, imported.u);

  // Model spheres keep both lists ascending.
  const SurfaceDivision model = surface_parameter_division(model_sphere(1.0, Matrix4::identity()),
                                                           {{0.0, kTwoPi}, {0.0, kPi}}, 0.01);
  ASSERT_EQ(model.u.size(), 24u);
  ASSERT_EQ(model.v.size(), 13u);
  EXPECT_EQ(model.v.front(), 0.0);
  EXPECT_EQ(model.v.back(), kPi);
  EXPECT_EQ(surface_parameter_division(model_sphere(2.0, Matrix4::identity()),
                                       {{0.0, kTwoPi}, {0.0, kPi}}, 0.02),
            model);
}

TEST(SurfaceParameterDivision, SphereGridsBeyondTheStepLimitAreRefused) {
  // A huge radius over the finest tolerance, or an endless range.
  EXPECT_EQ(stop_text([] {
              surface_parameter_division(model_sphere(1e6, Matrix4::identity()),
                                         {{0.0, kTwoPi}, {0.0, 1.0}}, 1e-6);
            }),
            kSphereCapStop);
  EXPECT_EQ(stop_text([] {
              surface_parameter_division(step_sphere(1.0, Matrix4::identity()),
                                         {{0.0, 1.0}, {0.0, INFINITY}}, 0.01);
            }),
            kSphereCapStop);
  // Just under the limit the grid is built.
  const double alpha = 2.0 * std::acos(1.0 - 0.01);
  const SurfaceDivision at_limit = surface_parameter_division(
      model_sphere(1.0, Matrix4::identity()), {{0.0, alpha * 262144.5}, {0.0, 1.0}}, 0.01);
  EXPECT_EQ(at_limit.u.size(), 262146u);
}

TEST(SurfaceParameterDivision, RevolutionStepsFollowTheRootOfTheAxisDistance) {
  const ParameterRectangle turn{{0.0, 1.0}, {0.0, kTwoPi}};
  struct Case {
    const char* name;
    double axis_distance;
    double tol;
    std::size_t v_values;
  };
  const Case cases[] = {
      {"profile on the axis: α = π", 0.0, 0.01, 4},
      {"distance 100: α = acos(1 − 0.01/10)", 100.0, 0.01, 142},
      {"steps clamped", 1e12, 1e-6, 262146},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Point3 p0(c.axis_distance, 0, 0), p1(c.axis_distance, 0, 1);
    const SurfaceDivision model =
        surface_parameter_division(model_revolution(geometry::Line<Point3>{p0, p1}), turn, c.tol);
    EXPECT_EQ(model.u, (std::vector<double>{0.0, 1.0}));
    ASSERT_EQ(model.v.size(), c.v_values);
    EXPECT_EQ(model.v.front(), 0.0);
    EXPECT_NEAR(model.v.back(), kTwoPi, 1e-15);
    EXPECT_EQ(surface_parameter_division(step_cylinder(p0, p1, Matrix4::identity()), turn, c.tol),
              model);
  }
}

// The measuring rule: steps of sqrt(8 tl / r), counted up to a power of
// two, so that four times the tolerance gives exactly half the steps; a
// quarter turn at most, and the clamp.
TEST(SurfaceParameterDivision, MeasuringRevolutionStepsFollowTheChordInPowersOfTwo) {
  const ParameterRectangle turn{{0.0, 1.0}, {0.0, kTwoPi}};
  struct Case {
    const char* name;
    double axis_distance;
    double tol;
    std::size_t v_values;
  };
  const Case cases[] = {
      {"profile on the axis: quarter turns", 0.0, 0.01, 5},
      {"distance 100, tl 0.01: 222 steps needed", 100.0, 0.01, 257},
      {"distance 100, tl 0.04: 111 steps needed", 100.0, 0.04, 129},
      {"distance 0.01, tl 1e-6: 222 steps needed", 0.01, 1e-6, 257},
      {"steps clamped", 1e12, 1e-6, 262145},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Point3 p0(c.axis_distance, 0, 0), p1(c.axis_distance, 0, 1);
    const SurfaceDivision d =
        surface_parameter_division(model_revolution(geometry::Line<Point3>{p0, p1}), turn, c.tol,
                                   GridMarking::kLongerExtent, RotationSteps::kChordPowerOfTwo);
    EXPECT_EQ(d.u, (std::vector<double>{0.0, 1.0}));
    ASSERT_EQ(d.v.size(), c.v_values);
    EXPECT_EQ(d.v.front(), 0.0);
    EXPECT_NEAR(d.v.back(), kTwoPi, 1e-15);
    // Every step's chord stays within the tolerance at that distance.
    const double step = d.v[1] - d.v[0];
    if (c.axis_distance > 0.0 && c.v_values < 262145) {
      EXPECT_LE(c.axis_distance * (1.0 - std::cos(step / 2.0)), c.tol);
    }
  }
}

TEST(SurfaceParameterDivision, SweptCurvesUseTheCurveDivision) {
  const step::Curve arc = step_arc();
  const std::vector<double> profile = curve_division(arc, 0.0, 1.0, 1e-4).params;
  const SurfaceDivision extrusion = surface_parameter_division(
      step::SweptSurface(step::ExtrusionSurface{arc, {0, 0, 1}}), {{0.0, 1.0}, {-1.0, 2.0}}, 1e-4);
  EXPECT_EQ(extrusion.u, profile);
  EXPECT_EQ(extrusion.v, (std::vector<double>{-1.0, 2.0}));

  // A revolution scaled by 2 divides its profile with half the tolerance.
  const step::Surface revolution = step::SweptSurface(step::RevolutionSurface{
      step::RevolvedCurve{arc, {0, 0, 0}, {0, 0, 1}}, Matrix4::from_scale(2.0), true});
  const SurfaceDivision revolved =
      surface_parameter_division(revolution, {{0.0, 1.0}, {0.0, kTwoPi}}, 2e-4);
  EXPECT_EQ(revolved.u, profile);
  EXPECT_GT(revolved.v.size(), 10u);
}

TEST(SurfaceParameterDivision, RefusalsOfToleranceAndPlacement) {
  const BsplineSurface<Point3> patch(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                                     {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 1}}});
  EXPECT_EQ(
      stop_text([&] { surface_parameter_division(geometry::Surface(patch), kUnitSquare, 5e-7); }),
      kToleranceStop);
  EXPECT_EQ(stop_text([&] { surface_parameter_division(step::Surface(patch), kUnitSquare, 5e-7); }),
            kToleranceStop);
  // A placed sphere is held to the floor at the caller's tolerance, not at
  // the tolerance in its own frame: its steps depend on the ratio to its
  // radius alone, so a unit ball scaled by 2 divides at 1.5e-6 as a ball
  // of radius 2 does (0.75e-6 in its own frame was stopped, and a boolean's
  // tiny ball scaled up to its normalized frame with it).
  EXPECT_EQ(stop_text([] {
              surface_parameter_division(step_sphere(1.0, Matrix4::from_scale(2.0)), kUnitSquare, 5e-7);
            }),
            kToleranceStop);
  for (const double scale : {2.0, 5000.0}) {
    const SurfaceDivision placed =
        surface_parameter_division(step_sphere(1.0, Matrix4::from_scale(scale)), kUnitSquare, 1.5e-6);
    const SurfaceDivision own =
        surface_parameter_division(step_sphere(scale, Matrix4::identity()), kUnitSquare, 1.5e-6);
    EXPECT_EQ(placed.u, own.u) << scale;
    EXPECT_EQ(placed.v, own.v) << scale;
    EXPECT_GT(placed.u.size(), 2u) << scale;
  }
  const Matrix4 flat = Matrix4::from_nonuniform_scale(1.0, 0.0, 1.0);
  const std::function<void()> singular[] = {
      [&] { surface_parameter_division(step_sphere(1.0, flat), kUnitSquare, 0.1); },
      [&] { surface_parameter_division(model_torus(flat), kUnitSquare, 0.1); },
      [&] {
        surface_parameter_division(step_cylinder({1, 0, 0}, {1, 0, 1}, flat), kUnitSquare, 0.1);
      },
      [&] {
        surface_parameter_division(
            model_revolution(geometry::Line<Point3>{{1, 0, 0}, {1, 0, 1}}, flat), kUnitSquare, 0.1);
      },
  };
  for (const auto& body : singular) EXPECT_EQ(stop_text(body), kSingularStop);
}

TEST(RefineParameterGrid, BilinearPatchIsNeverRefined) {
  const BsplineSurface<Point3> saddle(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                                      {{{0, 0, 0}, {0, 1, 1}}, {{1, 0, 1}, {1, 1, 0}}});
  EXPECT_EQ(surface_parameter_division(geometry::Surface(saddle), kUnitSquare, 1e-6),
            (SurfaceDivision{{0.0, 1.0}, {0.0, 1.0}}));
}

TEST(RefineParameterGrid, LongerExtentIsSplitFirst) {
  const NurbsSurface quarter = quarter_cylinder();
  std::vector<double> u{0.0, 1.0}, v{0.0, 1.0};
  GridRefinementBudget budget;
  refine_parameter_grid(quarter, u, v, 1e-3, 2, budget);
  EXPECT_EQ(u, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(v, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));
  EXPECT_TRUE(budget.stopped_early);
  EXPECT_EQ(budget.remaining, kGridCellBudget - 1 - 2);

  const double tol = 1e-4;
  const SurfaceDivision grid =
      surface_parameter_division(geometry::Surface(quarter), kUnitSquare, tol);
  EXPECT_GT(grid.u.size(), 10u);
  EXPECT_GT(grid.v.size(), 4u);
  EXPECT_LE(
      largest_centre_deviation([&](double a, double b) { return quarter.evaluate(a, b); }, grid),
      tol * 1.05);
  EXPECT_EQ(surface_parameter_division(step::Surface(quarter), kUnitSquare, tol), grid);
}

// A quarter of a cone's side about z, of radius r0 at height 0 and r1 at
// height `length` (a cylinder's when they are equal), as the kernel's
// primitives make their sides: rational quadratic around, linear along.
NurbsSurface quarter_cone(double r0, double r1, double length) {
  const double w = std::sqrt(0.5);
  return NurbsSurface(KnotVec::bezier_knots(2), KnotVec::bezier_knots(1),
                      {{Vector4(r0, 0, 0, 1), Vector4(r1, 0, length, 1)},
                       {Vector4(r0 * w, r0 * w, 0, w), Vector4(r1 * w, r1 * w, length * w, w)},
                       {Vector4(0, r0, 0, 1), Vector4(0, r1, length, 1)}});
}

// A quarter of a surface's knot range each way, from its start.
ParameterRectangle quarter_of_range(const NurbsSurface& s) {
  const auto [u, v] = s.parameter_range();
  return {{u.first, u.first + (u.second - u.first) / 4}, {v.first, v.first + (v.second - v.first) / 4}};
}

// The fine measuring pass's grid is the coarse pass's with every interval
// halved: its lines hold the coarse grid's (each coarse cell is four fine
// cells, the ratio the extrapolation of the two passes assumes) and it
// still meets its own tolerance. A straight direction left whole stays so.
// Other grids and planes are left as the coarse rule makes them at the
// fine tolerance.
TEST(SurfaceParameterDivision, FineMeasuringGridsHalveTheCoarseGrids) {
  const double tol = 1e-3;
  const NurbsSurface torus = *geometry::nurbs_surface_from_torus(Torus{{0, 0, 0}, 40.0, 10.0});
  const ParameterRectangle torus_part = quarter_of_range(torus);
  const BsplineSurface<Point3> bump(KnotVec::bezier_knots(3), KnotVec::bezier_knots(2),
                                    {{{0, 0, 0}, {0, 1, 0.5}, {0, 2, 0}},
                                     {{1, 0, 0.3}, {1, 1, 2}, {1, 2, 0.1}},
                                     {{2, 0, -0.2}, {2, 1, 1.5}, {2, 2, 0.4}},
                                     {{3, 0, 0}, {3, 1, 0.2}, {3, 2, 0}}});
  const struct Case {
    const char* name;
    geometry::Surface surface;
    ParameterRectangle range;
  } cases[] = {
      {"rational torus", torus, torus_part},
      {"cone side", quarter_cone(1.0, 3.0, 2.0), kUnitSquare},
      {"cubic bump", bump, kUnitSquare},
      {"sphere", model_sphere(2.0, Matrix4::identity()), {{0.0, kTwoPi}, {-kPi / 2, kPi / 2}}},
      {"torus", model_torus(Matrix4::identity()), {{0.0, kPi}, {0.0, kTwoPi}}},
      {"revolved arc",
       model_revolution(
           BsplineCurve<Point3>(KnotVec::bezier_knots(2), {{1, 0, 0}, {3, 0, 1}, {1, 0, 2}})),
       {{0.0, 1.0}, {0.0, kTwoPi}}},
  };
  // A direction the coarse grid leaves whole stays whole where the surface
  // is straight along it (the cone's length).
  const auto nested = [](const std::vector<double>& fine, const std::vector<double>& coarse) {
    if (coarse.size() == 2 && fine == coarse) return true;
    if (fine.size() != 2 * coarse.size() - 1) return false;
    for (std::size_t k = 0; k < coarse.size(); ++k)
      if (fine[2 * k] != coarse[k]) return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SurfaceDivision coarse =
        surface_parameter_division(c.surface, c.range, 4.0 * tol, GridMarking::kBendingShares,
                                   RotationSteps::kChordPowerOfTwo);
    const SurfaceDivision fine = surface_parameter_division(
        c.surface, c.range, tol, GridMarking::kBendingShares, RotationSteps::kHalvedCoarsePass);
    EXPECT_TRUE(nested(fine.u, coarse.u) && nested(fine.v, coarse.v));
    // As close as the grid of the tolerance's own: the probes' slack above
    // it, and a sphere's or torus's steps each bow by the tolerance, so
    // that their cells' centres lie up to twice it off.
    const auto deviation = [&](const SurfaceDivision& grid) {
      return largest_centre_deviation([&](double a, double b) { return c.surface.evaluate(a, b); },
                                      grid);
    };
    const SurfaceDivision own = surface_parameter_division(
        c.surface, c.range, tol, GridMarking::kBendingShares, RotationSteps::kChordPowerOfTwo);
    EXPECT_LE(deviation(fine), 1.05 * std::max(tol, deviation(own)));
    EXPECT_EQ(
        surface_parameter_division(c.surface, c.range, tol, GridMarking::kSlenderBendingDirection,
                                   RotationSteps::kHalvedCoarsePass),
        surface_parameter_division(c.surface, c.range, tol, GridMarking::kSlenderBendingDirection,
                                   RotationSteps::kChordPowerOfTwo));
  }
  const geometry::Surface plane = geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(surface_parameter_division(plane, kUnitSquare, tol, GridMarking::kBendingShares,
                                       RotationSteps::kHalvedCoarsePass),
            (SurfaceDivision{{0.0, 1.0}, {0.0, 1.0}}));
  const SurfaceDivision imported_coarse = surface_parameter_division(
      step::Surface(torus), torus_part, 4.0 * tol, GridMarking::kBendingShares);
  const SurfaceDivision imported_fine =
      surface_parameter_division(step::Surface(torus), torus_part, tol, GridMarking::kBendingShares,
                                 RotationSteps::kHalvedCoarsePass);
  EXPECT_TRUE(nested(imported_fine.u, imported_coarse.u) &&
              nested(imported_fine.v, imported_coarse.v));
}

// While a measuring memo lives, every division is the one refining gives
// without it, however alike the asks: the same surface at another
// tolerance or over another rectangle, another surface over the same one,
// its imported twin, and the other markings, each asked twice and in turn.
TEST(SurfaceParameterDivision, RememberedMeasuringDivisionsAreThoseRefiningGives) {
  const double tol = 1e-3;
  const NurbsSurface torus = *geometry::nurbs_surface_from_torus(Torus{{0, 0, 0}, 40.0, 10.0});
  const ParameterRectangle quarter = quarter_of_range(torus);
  const double v0 = quarter.second.first;
  const ParameterRectangle eighth{quarter.first, {v0, v0 + (quarter.second.second - v0) / 2}};
  const auto bump = [](double top) {
    return BsplineSurface<Point3>(KnotVec::bezier_knots(3), KnotVec::bezier_knots(2),
                                  {{{0, 0, 0}, {0, 1, 0.5}, {0, 2, 0}},
                                   {{1, 0, 0.3}, {1, 1, top}, {1, 2, 0.1}},
                                   {{2, 0, -0.2}, {2, 1, 1.5}, {2, 2, 0.4}},
                                   {{3, 0, 0}, {3, 1, 0.2}, {3, 2, 0}}});
  };
  const struct Ask {
    const char* name;
    std::function<SurfaceDivision()> divide;
  } asks[] = {
      {"torus",
       [&] {
         return surface_parameter_division(geometry::Surface(torus), quarter, tol,
                                           GridMarking::kBendingShares);
       }},
      {"torus, 4 tol",
       [&] {
         return surface_parameter_division(geometry::Surface(torus), quarter, 4.0 * tol,
                                           GridMarking::kBendingShares);
       }},
      {"torus, eighth",
       [&] {
         return surface_parameter_division(geometry::Surface(torus), eighth, tol,
                                           GridMarking::kBendingShares);
       }},
      {"torus, halved pass",
       [&] {
         return surface_parameter_division(geometry::Surface(torus), quarter, tol,
                                           GridMarking::kBendingShares,
                                           RotationSteps::kHalvedCoarsePass);
       }},
      {"imported torus",
       [&] {
         return surface_parameter_division(step::Surface(torus), quarter, tol,
                                           GridMarking::kBendingShares);
       }},
      {"torus, display",
       [&] { return surface_parameter_division(geometry::Surface(torus), quarter, tol); }},
      {"bump",
       [&] {
         return surface_parameter_division(geometry::Surface(bump(2.0)), kUnitSquare, tol,
                                           GridMarking::kBendingShares);
       }},
      {"bump raised",
       [&] {
         return surface_parameter_division(geometry::Surface(bump(2.5)), kUnitSquare, tol,
                                           GridMarking::kBendingShares);
       }},
      {"imported bump",
       [&] {
         return surface_parameter_division(step::Surface(bump(2.0)), kUnitSquare, tol,
                                           GridMarking::kBendingShares);
       }},
  };
  std::vector<SurfaceDivision> fresh;
  for (const Ask& ask : asks) fresh.push_back(ask.divide());
  // The asks a key short of one of its parts would confuse do differ.
  EXPECT_NE(fresh[0], fresh[1]);
  EXPECT_NE(fresh[0], fresh[2]);
  EXPECT_NE(fresh[6], fresh[7]);
  const MeasuringDivisionMemo memo;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < std::size(asks); ++k) {
      SCOPED_TRACE(asks[k].name);
      EXPECT_EQ(asks[k].divide(), fresh[k]);
    }
  }
}

// Measuring grids leave whole the straight direction of a rational side
// that is one straight span that way, whatever the cells' shape: a
// cylinder's or cone's side of any length keeps one row of cells along its
// length and still meets its tolerance. Display grids keep cells near
// square (their sizes are those they always had); a polynomial extrusion
// and a patch that bends both ways are divided as for display under both
// markings.
TEST(RefineParameterGrid, BendingGridsSplitCellsOnlyAcrossTheirBend) {
  const double tol = 1e-4;
  struct Row {
    const char* name;
    geometry::Surface model;
    step::Surface imported;
    std::size_t bending_rows;                     // v values of the measuring grid
    std::pair<std::size_t, std::size_t> display;  // (u, v) sizes of the display grid
  };
  const auto row = [](const char* name, const auto& kind, std::size_t bending_rows,
                      std::pair<std::size_t, std::size_t> display) {
    return Row{name, geometry::Surface(kind), step::Surface(kind), bending_rows, display};
  };
  const BsplineSurface<Point3> dome(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2),
                                    {{{0, 0, 0}, {0, 0.5, 0}, {0, 1, 0}},
                                     {{0.5, 0, 0}, {0.5, 0.5, 1}, {0.5, 1, 0}},
                                     {{1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}}});
  const BsplineSurface<Point3> parabola_extrusion(KnotVec::bezier_knots(2), KnotVec::bezier_knots(1),
                                                  {{{0, 0, 0}, {0, 0, 1}},
                                                   {{0.5, 1, 0}, {0.5, 1, 1}},
                                                   {{1, 0, 0}, {1, 0, 1}}});
  const Row rows[] = {
      row("cylinder length 100", quarter_cone(1, 1, 100), 2, {65, 4097}),
      row("cylinder length 1", quarter_cone(1, 1, 1), 2, {65, 65}),
      row("cylinder length 0.01", quarter_cone(1, 1, 0.01), 2, {65, 2}),
      row("cone length 1", quarter_cone(1, 2, 1), 2, {129, 116}),
      row("parabola extruded", parabola_extrusion, 0, {0, 0}),
      row("dome", dome, 0, {0, 0}),
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const SurfaceDivision display = surface_parameter_division(r.model, kUnitSquare, tol);
    const SurfaceDivision bending =
        surface_parameter_division(r.model, kUnitSquare, tol, GridMarking::kBendingDirection);
    EXPECT_EQ(surface_parameter_division(r.imported, kUnitSquare, tol, GridMarking::kBendingDirection),
              bending);
    EXPECT_LE(largest_centre_deviation([&](double a, double b) { return r.model.evaluate(a, b); },
                                       bending),
              tol * 1.05);
    if (r.bending_rows == 0) {
      EXPECT_EQ(bending, display);
      continue;
    }
    EXPECT_EQ(bending.v.size(), r.bending_rows);
    EXPECT_EQ(std::make_pair(display.u.size(), display.v.size()), r.display);
  }
}

// Mass properties' grids of faces whose loops cross the grid split a cell
// of a surface curved both ways only the way its edges bow (where that bow
// is over twice the other's): a torus bends more round its tube than round
// its axis and a loft's side more across its sections than along them, and
// the slender rule's cells, split both ways, took twice the rows round the
// less bent way. Sides straight one way and polynomial sides keep the
// slender rule's grid.
TEST(RefineParameterGrid, SlenderGridsSplitByTheirBowsWhereCurvedBothWays) {
  const double tol = 1e-4;
  const NurbsSurface slim_torus = *geometry::nurbs_surface_from_torus(Torus{{0, 0, 0}, 6.0, 1.0});
  const NurbsSurface placed_torus = *geometry::nurbs_surface_from_torus(Torus{{1, 2, 3}, 5.0, 0.75});
  const BsplineSurface<Point3> dome(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2),
                                    {{{0, 0, 0}, {0, 0.5, 0}, {0, 1, 0}},
                                     {{0.5, 0, 0}, {0.5, 0.5, 1}, {0.5, 1, 0}},
                                     {{1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}}});
  struct Row {
    const char* name;
    geometry::Surface model;
    step::Surface imported;
    ParameterRectangle range;
    // Whether the shares leave the less bent direction (u, round the
    // axis) fewer values; otherwise the grid is the slender rule's.
    bool fewer;
  };
  const auto row = [](const char* name, const auto& kind, ParameterRectangle range, bool fewer) {
    return Row{name, geometry::Surface(kind), step::Surface(kind), range, fewer};
  };
  const Row rows[] = {
      row("slim torus", slim_torus, kUnitSquare, true),
      row("placed torus, a patch across its outer half", placed_torus, {{0.1, 0.35}, {0.0, 0.3}},
          true),
      row("cylinder side", quarter_cylinder(), kUnitSquare, false),
      row("cone side", quarter_cone(1, 2, 1), kUnitSquare, false),
      row("polynomial dome", dome, kUnitSquare, false),
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const SurfaceDivision slender =
        surface_parameter_division(r.model, r.range, tol, GridMarking::kSlenderBendingDirection);
    const SurfaceDivision shares =
        surface_parameter_division(r.model, r.range, tol, GridMarking::kSlenderBendingShares);
    EXPECT_EQ(surface_parameter_division(r.imported, r.range, tol, GridMarking::kSlenderBendingShares),
              shares);
    EXPECT_LE(largest_centre_deviation([&](double a, double b) { return r.model.evaluate(a, b); },
                                       shares),
              tol * 1.05);
    if (!r.fewer) {
      EXPECT_EQ(shares, slender);
      continue;
    }
    EXPECT_LT(3 * (shares.u.size() - 1), 2 * (slender.u.size() - 1))
        << shares.u.size() << " " << slender.u.size();
    EXPECT_GE(shares.v.size(), slender.v.size());
  }
}

TEST(RefineParameterGrid, BudgetStopsBeforeAPassItCannotPay) {
  const NurbsSurface quarter = quarter_cylinder();
  std::vector<double> u{0.0, 1.0}, v{0.0, 1.0};
  GridRefinementBudget budget{2, false};
  refine_parameter_grid(quarter, u, v, 1e-3, 100, budget);
  // The first pass (one cell) is paid, the second (two cells) is not.
  EXPECT_EQ(v, (std::vector<double>{0.0, 0.5, 1.0}));
  EXPECT_EQ(budget.remaining, 1u);
  EXPECT_TRUE(budget.stopped_early);
  EXPECT_TRUE(budget.out_of_cells);
  // Passes that run out are not cells that run out.
  std::vector<double> u1{0.0, 1.0}, v1{0.0, 1.0};
  GridRefinementBudget by_passes;
  refine_parameter_grid(quarter, u1, v1, 1e-3, 1, by_passes);
  EXPECT_EQ(v1, (std::vector<double>{0.0, 0.5, 1.0}));
  EXPECT_TRUE(by_passes.stopped_early);
  EXPECT_FALSE(by_passes.out_of_cells);
}

// The rational torus (R 10, r 2) with the weight of one control point
// raised by 1e16 (0.7071 written as 7071067811865476): over (0.5, 1) × (0, 0.5)
// the surface is pulled to that point, its v-derivatives 1e14 times its
// u-derivatives, and no grid within the budget meets a tolerance there.
NurbsSurface torus_with_weight(std::size_t row, std::size_t column, double weight) {
  const NurbsSurface torus = *geometry::nurbs_surface_from_torus(Torus{{0, 0, 0}, 10.0, 2.0});
  geometry::BsplineSurface<Vector4> net = torus.non_rationalized();
  std::vector<std::vector<Vector4>> points = net.control_points();
  points[row][column] = points[row][column] * (weight / points[row][column].w);
  return NurbsSurface(net.knot_vecs().first, net.knot_vecs().second, std::move(points));
}
NurbsSurface torus_with_far_weight() { return torus_with_weight(6, 1, 7071067811865476.0); }

TEST(SurfaceParameterDivision, GridsPastTheCellBudgetAreRefused) {
  // A weight more than 1e4 times another gets the smaller budget.
  const std::string heavy_stop =
      "surface division would need more than 262144 grid cells to meet its tolerance (its weights "
      "differ more than 10000 times)";
  const NurbsSurface torus = *geometry::nurbs_surface_from_torus(Torus{{0, 0, 0}, 10.0, 2.0});
  const NurbsSurface far = torus_with_far_weight();
  // 0.7071067811865476 read as 65476 (a lost "0.7071"): its refinement
  // split v to 13720 lines before the full budget ran out, seconds a face.
  const NurbsSurface heavy = torus_with_weight(5, 6, 65476.0);
  const NurbsSurface heavier = torus_with_weight(5, 6, 6547.6);
  // 815 times its smallest weight: refined on the full budget, as before.
  const NurbsSurface weighty = torus_with_weight(5, 6, 407.5);
  const NurbsSurface cylinder = quarter_cylinder();
  const ParameterRectangle far_quarter{{0.5, 1.0}, {0.0, 0.5}};
  const ParameterRectangle near_quarter{{0.0, 0.5}, {0.5, 1.0}};
  struct Case {
    const NurbsSurface* surface;
    ParameterRectangle range;
    double tol;
    GridMarking marking;
    const std::string* stop;  // none: divided
  };
  const Case cases[] = {
      {&torus, far_quarter, 0.05, GridMarking::kLongerExtent, nullptr},
      {&torus, kUnitSquare, 1e-4, GridMarking::kBendingDirection, nullptr},
      {&cylinder, kUnitSquare, 1e-6, GridMarking::kBendingDirection, nullptr},
      // The far weight spoils only the quarter its point pulls on.
      {&far, near_quarter, 0.05, GridMarking::kLongerExtent, nullptr},
      {&far, far_quarter, 0.05, GridMarking::kLongerExtent, &heavy_stop},
      {&far, far_quarter, 0.034, GridMarking::kBendingDirection, &heavy_stop},
      {&heavy, kUnitSquare, 0.05, GridMarking::kLongerExtent, &heavy_stop},
      {&heavy, kUnitSquare, 0.02, GridMarking::kBendingShares, &heavy_stop},
      {&heavier, kUnitSquare, 0.05, GridMarking::kLongerExtent, &heavy_stop},
      {&heavy, {{0.0, 0.5}, {0.0, 0.5}}, 0.05, GridMarking::kLongerExtent, nullptr},
      {&weighty, kUnitSquare, 0.05, GridMarking::kLongerExtent, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tol);
    if (c.stop) {
      EXPECT_EQ(stop_text([&] {
                  surface_parameter_division(geometry::Surface(*c.surface), c.range, c.tol, c.marking);
                }),
                *c.stop);
      EXPECT_EQ(stop_text([&] {
                  surface_parameter_division(step::Surface(*c.surface), c.range, c.tol, c.marking);
                }),
                *c.stop);
      continue;
    }
    // A division that the budget pays for is the refinement's grid as it
    // was, with the budget to spare.
    std::vector<double> u{c.range.first.first, c.range.first.second};
    std::vector<double> v{c.range.second.first, c.range.second.second};
    GridRefinementBudget budget;
    refine_parameter_grid(*c.surface, u, v, c.tol, kGridRefinementPasses, budget, c.marking);
    EXPECT_FALSE(budget.stopped_early);
    EXPECT_GT(u.size() * v.size(), 8u);
    const SurfaceDivision expected{u, v};
    EXPECT_EQ(surface_parameter_division(geometry::Surface(*c.surface), c.range, c.tol, c.marking),
              expected);
    EXPECT_EQ(surface_parameter_division(step::Surface(*c.surface), c.range, c.tol, c.marking),
              expected);
  }
}

// A strip, straight along u, whose v sections are quadratic arcs with a
// middle weight of 3: inside [0, 1] the weight stays at least 1, but its
// continuation vanishes at v = (1 ± √2)/2, about −0.207 and 1.207.
NurbsSurface strip_with_weight_zeros_beyond_its_range() {
  return NurbsSurface(KnotVec::bezier_knots(1), KnotVec::bezier_knots(2),
                      {{Vector4(0, 0, 0, 1), Vector4(0, 3, 3, 3), Vector4(0, 2, 0, 1)},
                       {Vector4(1, 0, 0, 1), Vector4(3, 3, 3, 3), Vector4(1, 2, 0, 1)}});
}

// Cells that come unchanged out of a pass are not probed again; the grids
// must be those of probing every cell on every pass, which one-pass calls
// in a row do (a call starts with every cell new), budget included.
TEST(RefineParameterGrid, SkippingCellsAPassFoundFineGivesTheGridOfProbingEveryCell) {
  // A doubly curved bump: both directions are split, in changing rows.
  std::vector<std::vector<Point3>> bump(4, std::vector<Point3>(4));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      bump[i][j] = Point3(i, j, (i == 1 || i == 2) && (j == 1 || j == 2) ? 2.0 + 0.3 * i - 0.7 * j : 0.0);
  const BsplineSurface<Point3> bumpy(KnotVec::bezier_knots(3), KnotVec::bezier_knots(3), bump);
  struct Case {
    const char* name;
    std::function<void(std::vector<double>&, std::vector<double>&, double, std::uint32_t,
                       GridRefinementBudget&)>
        refine;
    double tol;
    std::uint32_t passes;
    std::uint64_t budget;
  };
  const NurbsSurface quarter = quarter_cylinder();
  const NurbsSurface strip = strip_with_weight_zeros_beyond_its_range();
  const auto nurbs = [](const NurbsSurface& s) {
    return [&s](std::vector<double>& u, std::vector<double>& v, double tol, std::uint32_t passes,
                GridRefinementBudget& b) { refine_parameter_grid(s, u, v, tol, passes, b); };
  };
  const auto bspline = [&bumpy](std::vector<double>& u, std::vector<double>& v, double tol,
                                std::uint32_t passes, GridRefinementBudget& b) {
    refine_parameter_grid(bumpy, u, v, tol, passes, b);
  };
  const auto ruled = [&quarter](std::vector<double>& u, std::vector<double>& v, double tol,
                                std::uint32_t passes, GridRefinementBudget& b) {
    refine_parameter_grid(quarter, u, v, tol, passes, b, GridMarking::kBendingDirection);
  };
  const Case cases[] = {
      {"quarter cylinder", nurbs(quarter), 1e-5, kGridRefinementPasses, kGridCellBudget},
      {"strip", nurbs(strip), 1e-4, kGridRefinementPasses, kGridCellBudget},
      {"bump", bspline, 1e-4, kGridRefinementPasses, kGridCellBudget},
      {"bump, few passes", bspline, 1e-6, 4, kGridCellBudget},
      {"bump, small budget", bspline, 1e-6, kGridRefinementPasses, 5000},
      {"ruled quarter cylinder, small budget", ruled, 1e-9, kGridRefinementPasses, 50},
  };
  for (const Case& c : cases) {
    std::vector<double> u{0.0, 1.0}, v{0.0, 1.0};
    GridRefinementBudget budget{c.budget, false};
    c.refine(u, v, c.tol, c.passes, budget);

    std::vector<double> ru{0.0, 1.0}, rv{0.0, 1.0};
    GridRefinementBudget reference{c.budget, false};
    for (std::uint32_t pass = 0; pass < c.passes; ++pass) {
      const std::size_t nu = ru.size(), nv = rv.size();
      c.refine(ru, rv, c.tol, 1, reference);
      if (ru.size() == nu && rv.size() == nv) break;  // settled, or the budget ran out
    }
    EXPECT_EQ(u, ru) << c.name;
    EXPECT_EQ(v, rv) << c.name;
    EXPECT_EQ(budget.remaining, reference.remaining) << c.name;
    EXPECT_EQ(budget.out_of_cells, reference.out_of_cells) << c.name;
    EXPECT_GT(u.size() + v.size(), 6u) << c.name;
  }
}

// Measuring grids of a rational side that is straight one way split an
// interval of the bending list exactly when one of its cell edges across the
// straight direction bows more than the tolerance from its chord at 0.4, 0.5
// or 0.6 of it, and leave the straight list as it came. Each final grid is
// checked against that rule interval by interval, from the whole range down
// (the points taken from the surface itself), and against one-pass calls in
// a row, which keep no node or probe from one pass to the next.
TEST(RefineParameterGrid, RuledGridsSplitExactlyTheIntervalsWhoseEdgesBow) {
  struct Case {
    const char* name;
    NurbsSurface surface;
    bool bend_u;  // u bends, v is straight
    std::vector<double> straight;
    double tol;
  };
  const Case cases[] = {
      {"cylinder", quarter_cone(1, 1, 10), true, {0.0, 1.0}, 1e-5},
      {"cone, three rows", quarter_cone(1, 2, 1), true, {0.0, 0.25, 0.7, 1.0}, 1e-4},
      {"strip bending along v", strip_with_weight_zeros_beyond_its_range(), false, {0.0, 1.0}, 1e-4},
      {"strip, two columns", strip_with_weight_zeros_beyond_its_range(), false, {0.0, 0.5, 1.0}, 3e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto at = [&](double bend, double straight) {
      return c.bend_u ? c.surface.evaluate(bend, straight) : c.surface.evaluate(straight, bend);
    };
    // Whether some edge of the cells between b0 and b1 bows beyond tol.
    const auto bows = [&](double b0, double b1) {
      for (const double t : c.straight)
        for (const double f : {0.4, 0.5, 0.6}) {
          const Point3 a = at(b0, t), e = at(b1, t);
          if (core::distance(at(b1 * f + b0 * (1.0 - f), t), a + (e - a) * f) > c.tol) return true;
        }
      return false;
    };
    std::vector<double> u{0.0, 1.0}, v{0.0, 1.0};
    (c.bend_u ? v : u) = c.straight;
    GridRefinementBudget budget;
    refine_parameter_grid(c.surface, u, v, c.tol, kGridRefinementPasses, budget,
                          GridMarking::kBendingDirection);
    EXPECT_FALSE(budget.stopped_early);
    const std::vector<double>& bend = c.bend_u ? u : v;
    EXPECT_EQ(c.bend_u ? v : u, c.straight);
    ASSERT_GT(bend.size(), 8u);

    // Walks the intervals from the whole range down: a split one must bow,
    // a kept one must not and must be one interval of the grid.
    std::size_t next = 0, splits = 0;
    const std::function<void(double, double)> walk = [&](double b0, double b1) {
      const double m = (b0 + b1) * 0.5;
      if (std::find(bend.begin(), bend.end(), m) != bend.end()) {
        EXPECT_TRUE(bows(b0, b1)) << "split [" << b0 << ", " << b1 << "]";
        ++splits;
        walk(b0, m);
        walk(m, b1);
        return;
      }
      EXPECT_FALSE(bows(b0, b1)) << "kept [" << b0 << ", " << b1 << "]";
      ASSERT_LT(next + 1, bend.size());
      EXPECT_EQ(bend[next], b0);
      EXPECT_EQ(bend[next + 1], b1);
      ++next;
    };
    walk(0.0, 1.0);
    EXPECT_EQ(next + 1, bend.size());
    EXPECT_EQ(splits + 2, bend.size());

    std::vector<double> ru{0.0, 1.0}, rv{0.0, 1.0};
    (c.bend_u ? rv : ru) = c.straight;
    GridRefinementBudget reference;
    for (std::uint32_t pass = 0; pass < kGridRefinementPasses; ++pass) {
      const std::size_t nu = ru.size(), nv = rv.size();
      refine_parameter_grid(c.surface, ru, rv, c.tol, 1, reference, GridMarking::kBendingDirection);
      if (ru.size() == nu && rv.size() == nv) break;
    }
    EXPECT_EQ(u, ru);
    EXPECT_EQ(v, rv);
    EXPECT_EQ(budget.remaining, reference.remaining);
  }
}

TEST(RefineParameterGrid, RectangleBeyondTheKnotRangeIsRefinedOnlyInsideIt) {
  const NurbsSurface strip = strip_with_weight_zeros_beyond_its_range();
  const double tol = 0.05;
  const SurfaceDivision inside =
      surface_parameter_division(geometry::Surface(strip), kUnitSquare, tol);
  ASSERT_GT(inside.v.size(), 4u);
  ASSERT_LT(inside.v.size(), 200u);

  struct Case {
    ParameterRectangle range;
    SurfaceDivision expected;
  };
  const auto with_ends = [&](std::vector<double> u, std::vector<double> v) {
    return SurfaceDivision{std::move(u), std::move(v)};
  };
  std::vector<double> v_below{-1.5};
  v_below.insert(v_below.end(), inside.v.begin(), inside.v.end());
  std::vector<double> v_both = v_below;
  v_both.push_back(2.5);
  std::vector<double> u_both{-0.5};
  u_both.insert(u_both.end(), inside.u.begin(), inside.u.end());
  u_both.push_back(1.5);
  const std::vector<Case> cases{
      // Past the weight zero below: the grid inside is the unit square's,
      // and the rectangle's own end is the only value beyond.
      {{{0.0, 1.0}, {-1.5, 1.0}}, with_ends(inside.u, v_below)},
      {{{-0.5, 1.5}, {-1.5, 2.5}}, with_ends(u_both, v_both)},
      // Wholly beyond the range in v, or meeting it in one value: no
      // refinement at all.
      {{{0.0, 1.0}, {-1.5, -0.1}}, with_ends({0.0, 1.0}, {-1.5, -0.1})},
      {{{0.0, 1.0}, {1.0, 2.5}}, with_ends({0.0, 1.0}, {1.0, 2.5})},
  };
  for (const Case& c : cases) {
    for (const SurfaceDivision& d :
         {surface_parameter_division(geometry::Surface(strip), c.range, tol),
          surface_parameter_division(step::Surface(strip), c.range, tol)}) {
      EXPECT_LE(d.u.size() * d.v.size(), 3 * inside.u.size() * inside.v.size());
      EXPECT_EQ(d.u, c.expected.u);
      EXPECT_EQ(d.v, c.expected.v);
    }
  }
}

TEST(RefineParameterGrid, TsplineSurfacesAreRefinedLikeBsplines) {
  const std::vector<double> s{0.0, 0.25, 0.5, 0.75, 1.0};
  const geometry::TsplineSurface surface(
      geometry::testing::grid_mesh(s, s, 0.25, [&](std::size_t i, std::size_t j) {
        return Point3(s[i], s[j], std::sin(3.0 * s[i]) * std::cos(2.0 * s[j]));
      }));
  const double tol = 1e-3;
  const SurfaceDivision grid =
      surface_parameter_division(geometry::Surface(surface), kUnitSquare, tol);
  EXPECT_GT(grid.u.size(), 3u);
  EXPECT_GT(grid.v.size(), 3u);
  EXPECT_LE(
      largest_centre_deviation([&](double a, double b) { return surface.evaluate(a, b); }, grid),
      tol * 1.05);
}

// The display rule written out plainly: every pass probes every cell whose
// two intervals are not both marked yet, every point asked of the surface
// itself, nothing kept from one pass or cell to the next.
template <class Surface>
void plain_display_refinement(const Surface& surface, std::vector<double>& U,
                              std::vector<double>& V, double tol, std::uint32_t passes,
                              GridRefinementBudget& budget) {
  const auto S = [&](double a, double b) { return surface.evaluate(a, b); };
  for (;; --passes) {
    if (passes == 0) {
      budget.stopped_early = true;
      return;
    }
    const std::uint64_t cells = (U.size() - 1) * (V.size() - 1);
    if (budget.remaining < cells) {
      budget.stopped_early = true;
      return;
    }
    budget.remaining -= cells;
    std::vector<char> mu(U.size() - 1, 0), mv(V.size() - 1, 0);
    for (std::size_t i = 0; i + 1 < U.size(); ++i)
      for (std::size_t j = 0; j + 1 < V.size(); ++j) {
        if (mu[i] && mv[j]) continue;
        const double u0 = U[i], u1 = U[i + 1], v0 = V[j], v1 = V[j + 1];
        const auto [h1, h2] = geometry::point_hash_pair(S((u0 + u1) * 0.5, (v0 + v1) * 0.5));
        const double s = (0.2 * h1 + (-0.1)) + 0.5;
        const double t = (0.2 * h2 + (-0.1)) + 0.5;
        const Point3 test = S(u1 * s + u0 * (1.0 - s), v1 * t + v0 * (1.0 - t));
        const Point3 p00 = S(u0, v0), p01 = S(u0, v1), p10 = S(u1, v0), p11 = S(u1, v1);
        Point3 blend;
        for (std::size_t k = 0; k < 3; ++k)
          blend[k] = p11[k] * s * t + (p10[k] * s * (1.0 - t) +
                                       (p01[k] * (1.0 - s) * t + p00[k] * (1.0 - s) * (1.0 - t)));
        const Vector3 d = blend - test;
        if (!(tol * tol < d.z * d.z + (d.y * d.y + d.x * d.x))) continue;
        const auto mid = [](const Point3& a, const Point3& b) { return a + (b - a) * 0.5; };
        const double du = core::distance(test, mid(p00, p01)) + core::distance(test, mid(p10, p11));
        const double dv = core::distance(test, mid(p00, p10)) + core::distance(test, mid(p01, p11));
        if (!(dv > 2.0 * du)) mu[i] = 1;
        if (!(du > 2.0 * dv)) mv[j] = 1;
      }
    const auto split = [](const std::vector<double>& list, const std::vector<char>& marks) {
      std::vector<double> out{list.front()};
      for (std::size_t k = 0; k + 1 < list.size(); ++k) {
        if (marks[k]) out.push_back((list[k] + list[k + 1]) * 0.5);
        out.push_back(list[k + 1]);
      }
      return out;
    };
    std::vector<double> next_u = split(U, mu), next_v = split(V, mv);
    if (next_u.size() == U.size() && next_v.size() == V.size()) return;
    U = std::move(next_u);
    V = std::move(next_v);
  }
}

// Display grids keep points from pass to pass and sum centres from shared
// windows; the grids, budgets and stops must be those of the plain rule.
TEST(RefineParameterGrid, DisplayGridsAreThoseOfThePlainRule) {
  // Unevenly spaced rows, so that the saddle is not its own bilinear blend.
  const double w = 0.8;
  const NurbsSurface twisted(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2),
                             {{Vector4(0, 0, 1, 1), Vector4(0, 0.7, 0, 1), Vector4(0, 1, -1, 1)},
                              {Vector4(0.2 * w, 0, 0, w), Vector4(0.2 * w, 0.7 * w, 0, w),
                               Vector4(0.2 * w, w, 0, w)},
                              {Vector4(1, 0, -1, 1), Vector4(1, 0.7, 0, 1), Vector4(1, 1, 1, 1)}});
  // Degree 3 both ways over several spans, so that cells and centres fall
  // on both sides of interior knots.
  std::vector<std::vector<Point3>> net(6, std::vector<Point3>(5));
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 5; ++j)
      net[i][j] = Point3(0.2 * i, 0.25 * j, std::sin(1.3 * i + 0.4) * std::cos(0.9 * j) * 0.3);
  const BsplineSurface<Point3> freeform(KnotVec::uniform_knot(3, 3), KnotVec::uniform_knot(3, 2),
                                        net);
  const NurbsSurface quarter = quarter_cylinder();
  // Closed kinds over their whole knot ranges (poles, seams, inner double
  // knots) and a flat bilinear patch, whose first pass finds every cell fine.
  const NurbsSurface sphere = *geometry::nurbs_surface_from_sphere(Sphere{{1, -2, 0.5}, 3.0});
  const NurbsSurface torus = *geometry::nurbs_surface_from_torus(Torus{{0, 0, 1}, 3.0, 1.0});
  const BsplineSurface<Point3> flat(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                                    {{Point3(0, 0, 0), Point3(0, 2, 0)},
                                     {Point3(3, 0, 0), Point3(3, 2, 0)}});
  const auto knot_range = [](const NurbsSurface& s, int d) {
    const KnotVec& k = d == 0 ? s.u_knot_vec() : s.v_knot_vec();
    return std::vector<double>{k.as_slice().front(), k.as_slice().back()};
  };
  using Refine = std::function<void(std::vector<double>&, std::vector<double>&, double,
                                    std::uint32_t, GridRefinementBudget&, bool)>;
  const auto refine_with = [](const auto& surface) -> Refine {
    return [&surface](std::vector<double>& u, std::vector<double>& v, double tol,
                      std::uint32_t passes, GridRefinementBudget& b, bool plain) {
      if (plain)
        plain_display_refinement(surface, u, v, tol, passes, b);
      else
        refine_parameter_grid(surface, u, v, tol, passes, b);
    };
  };
  struct Case {
    const char* name;
    Refine refine;
    std::vector<double> u, v;
    double tol;
    std::uint32_t passes;
    std::uint64_t budget;
    std::size_t more_lines_than = 12;
  };
  const Case cases[] = {
      {"quarter cylinder", refine_with(quarter), {0, 1}, {0, 1}, 1e-5, kGridRefinementPasses,
       kGridCellBudget},
      {"twisted patch", refine_with(twisted), {0, 1}, {0, 1}, 1e-5, kGridRefinementPasses,
       kGridCellBudget},
      {"degree-3 free-form", refine_with(freeform), {0, 1}, {0, 1}, 1e-5, kGridRefinementPasses,
       kGridCellBudget},
      {"free-form part-way outside its knots", refine_with(freeform), {-0.3, 0.8}, {0.2, 1.4},
       1e-4, kGridRefinementPasses, kGridCellBudget},
      {"free-form, few passes", refine_with(freeform), {0, 1}, {0, 1}, 1e-6, 5, kGridCellBudget},
      {"free-form, small budget", refine_with(freeform), {0, 1}, {0, 1}, 1e-6,
       kGridRefinementPasses, 3000},
      {"rational sphere", refine_with(sphere), knot_range(sphere, 0), knot_range(sphere, 1), 1e-3,
       kGridRefinementPasses, kGridCellBudget},
      {"rational torus", refine_with(torus), knot_range(torus, 0), knot_range(torus, 1), 1e-3,
       kGridRefinementPasses, kGridCellBudget},
      {"flat bilinear patch", refine_with(flat), {0, 1}, {0, 1}, 1e-5, kGridRefinementPasses,
       kGridCellBudget, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> u = c.u, v = c.v, pu = c.u, pv = c.v;
    GridRefinementBudget budget{c.budget, false}, plain{c.budget, false};
    c.refine(u, v, c.tol, c.passes, budget, false);
    c.refine(pu, pv, c.tol, c.passes, plain, true);
    EXPECT_EQ(u, pu);
    EXPECT_EQ(v, pv);
    EXPECT_EQ(budget.remaining, plain.remaining);
    EXPECT_EQ(budget.stopped_early, plain.stopped_early);
    EXPECT_GT(u.size() + v.size(), c.more_lines_than);
  }
}

}  // namespace
}  // namespace vantorel::kernel::traits

#include "kernel/adapter/queries/flux_volume.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/booleans/exact_seams.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/adapter/modeling/loft.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Matrix4;
using core::Point3;
using topology::Shell;
using topology::Solid;

constexpr double kPi = std::numbers::pi;

Solid solid_of(std::vector<topology::Face> faces) {
  return Solid::new_unchecked({Shell{std::move(faces)}});
}

Solid cut(const Solid& a, const Solid& b) {
  BooleanSolid r = boolean_difference(a.boundaries(), b, 1e-3);
  EXPECT_TRUE(r) << (r ? std::string() : topology::to_string(r.error()));
  return r ? finish_seams(std::move(r).value()) : Solid::new_unchecked({});
}

// Turned askew and moved off the origin, so that every face's normal has
// an x part and the reference point matters.
Solid askew(const Solid& s) {
  return transform_solid(s, Matrix4::mul(Matrix4::from_translation({30, -7, 4}),
                                         Matrix4::from_axis_angle({0.6, 0.0, 0.8}, 0.7)));
}

// A plate drilled by the modeling cylinder, whose side is a rational sweep
// of a circle: the hole's wall comes out as quarter faces, closed in
// neither direction, each a spline of four spans around and one along.
Solid plate_drilled_by_swept_cylinder() {
  const api::ShapeHandle plate = box_operation({0, 0, 0}, {10, 10, 2}).value();
  const api::ShapeHandle post = cylinder_operation({4, 5, -1}, {0, 0, 1}, 2.0, 4.0).value();
  return *solid_from_shape(boolean_operation(plate, post, api::BooleanKind::Cut).value()).value();
}

Solid ruled_loft(const api::skin::PlanarProfile& from, const api::skin::PlanarProfile& to) {
  const api::ShapeHandle body =
      loft_operation({from, to}, true, 1, kLoftConditionNone, 1, kLoftConditionNone, {}).value();
  return *solid_from_shape(body).value();
}

// A frustum ruled between circles of radii 1 and 2, 3 apart: along its
// rulings the side's integrand is quadratic, not constant as on a cylinder.
Solid ruled_frustum() {
  const auto circle = [](double z, double radius) {
    api::skin::PlanarProfile p;
    p.outer = api::skin::CircleLoop{{0, 0}, radius};
    p.plane.origin = {0, 0, z};
    return p;
  };
  return ruled_loft(circle(0, 1), circle(3, 2));
}

// A square of side 2 ruled to the same square turned by `turn` about the
// z axis, 3 above it: each side a twisted patch, whose edges along the
// squares are lines but no rulings. A section's area is quadratic in the
// height, so the prismatoid rule is exact: the middle section is the
// square mapped by (I + R)/2, of determinant (1 + cos turn)/2, and
// V = 3/6 · (4 + 4 · 4 (1 + cos turn)/2 + 4).
Solid twisted_square_loft(double turn) {
  const auto square = [](double z, double angle) {
    const auto corner = [&](double x, double y) {
      return core::Point2{x * std::cos(angle) - y * std::sin(angle),
                          x * std::sin(angle) + y * std::cos(angle)};
    };
    api::skin::PathLoop path;
    path.start = corner(-1, -1);
    path.segments = {api::skin::LineTo{corner(1, -1)}, api::skin::LineTo{corner(1, 1)},
                     api::skin::LineTo{corner(-1, 1)}, api::skin::LineTo{corner(-1, -1)}};
    api::skin::PlanarProfile p;
    p.outer = path;
    p.plane.origin = {0, 0, z};
    return p;
  };
  return ruled_loft(square(0, 0), square(3, turn));
}

// Solids whose volume has a closed form: the flux measure gives it far
// within what a mesh at a fine chord does, in place and askew, and the
// same shell turned over gives it negated.
TEST(FluxVolume, ClosedFormsOfBoxesCylindersAndCuts) {
  const Solid cube = solid_of(solid::testing::box({0, 0, 0}, {10, 10, 10}));
  const Solid post = solid_of(solid::testing::cylinder(5, 5, 2, -1, 12));
  const Solid drilled = cut(cube, post);
  const Solid notched = cut(cube, solid_of(solid::testing::cylinder(10, 5, 3, -1, 12)));
  const Solid plate = plate_drilled_by_swept_cylinder();
  const Solid frustum = ruled_frustum();
  const Solid twisted = twisted_square_loft(kPi / 6);
  const struct {
    const char* name;
    Solid solid;
    double exact;
  } cases[] = {
      {"cube", cube, 1000.0},
      {"cylinder", post, 48.0 * kPi},
      {"drilled cube", drilled, 1000.0 - 40.0 * kPi},
      {"notched cube", notched, 1000.0 - 45.0 * kPi},
      {"plate drilled by a swept cylinder", plate, 200.0 - 8.0 * kPi},
      {"ruled frustum", frustum, 7.0 * kPi},
      {"twisted ruled loft", twisted, 0.5 * (16.0 + 8.0 * std::cos(kPi / 6))},
  };
  for (const auto& c : cases) {
    for (const bool turned : {false, true}) {
      const Solid s = turned ? askew(c.solid) : c.solid;
      ASSERT_EQ(s.boundaries().size(), 1u) << c.name;
      const std::optional<double> v = shell_flux_volume(s.boundaries().front());
      ASSERT_TRUE(v) << c.name << " " << turned;
      EXPECT_NEAR(*v, c.exact, 1e-9 * c.exact) << c.name << " " << turned;
      const Shell inside_out{solid::testing::turned_over(s.boundaries().front().faces)};
      const std::optional<double> negated = shell_flux_volume(inside_out);
      ASSERT_TRUE(negated) << c.name;
      EXPECT_NEAR(*negated, -*v, 1e-12 * c.exact) << c.name;
    }
  }
}

// The same measure's mass figures: the area and the first moments of
// volume about a point, in place and askew, for solids whose figures have
// a closed form; about another point the moments move by the volume times
// the shift.
TEST(FluxVolume, MassFiguresOfClosedForms) {
  const Solid cube = solid_of(solid::testing::box({0, 0, 0}, {10, 10, 10}));
  const Solid post = solid_of(solid::testing::cylinder(5, 5, 2, -1, 12));
  const Solid frustum = ruled_frustum();
  // The frustum's centroid height: ∫ z π (1 + z/3)² dz over 0…3, over 7π.
  const double frustum_z = 51.0 / 28.0;
  const struct {
    const char* name;
    Solid solid;
    double volume, area;
    Point3 centroid;
  } cases[] = {
      {"cube", cube, 1000.0, 600.0, {5, 5, 5}},
      {"cylinder", post, 48.0 * kPi, 56.0 * kPi, {5, 5, 5}},
      {"ruled frustum", frustum, 7.0 * kPi, (5.0 + 3.0 * std::sqrt(10.0)) * kPi, {0, 0, frustum_z}},
  };
  const Matrix4 turn = Matrix4::mul(Matrix4::from_translation({30, -7, 4}),
                                    Matrix4::from_axis_angle({0.6, 0.0, 0.8}, 0.7));
  for (const auto& c : cases) {
    for (const bool turned : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (turned ? " askew" : ""));
      const Solid s = turned ? askew(c.solid) : c.solid;
      const Point3 centroid = turned ? core::transform_point(turn, c.centroid) : c.centroid;
      for (const Point3& reference : {Point3{1, 2, 3}, Point3{-40, 25, 9}}) {
        const std::optional<FluxMass> m = shell_flux_mass(s.boundaries().front(), reference);
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->volume, c.volume, 1e-11 * c.volume);
        EXPECT_NEAR(m->area, c.area, 1e-11 * c.area);
        const core::Vector3 expected = (centroid - reference) * c.volume;
        const double scale = c.volume * 60.0;
        EXPECT_NEAR(m->moment.x, expected.x, 1e-11 * scale);
        EXPECT_NEAR(m->moment.y, expected.y, 1e-11 * scale);
        EXPECT_NEAR(m->moment.z, expected.z, 1e-11 * scale);
      }
      // The volume the booleans read is the same measure's, to rounding.
      const std::optional<double> v = shell_flux_volume(s.boundaries().front());
      ASSERT_TRUE(v);
      EXPECT_NEAR(*v, c.volume, 1e-9 * c.volume);
    }
  }
}

// Two crossing cylinders (radii 2 and 1.5, axes at right angles) meet
// along curves that are neither lines nor circles. Their intersection has
// the closed form 8 ∫₀^1.5 √(1.5² − t²) √(2² − t²) dt, their union both
// cylinders less it: the flux measure gives both within 1e-7, where the
// meshes of the same shells, even at a chord of 1e-4, miss by far more.
TEST(FluxVolume, CrossingCylindersAlongTheirIntersectionCurves) {
  const Solid z = solid_of(solid::testing::cylinder(0, 0, 2, -5, 10));
  const Solid x = transform_solid(solid_of(solid::testing::cylinder(0, 0, 1.5, -5, 10)),
                                  Matrix4::from_axis_angle({0, 1, 0}, kPi / 2));
  BooleanSolid both = boolean_union(z.boundaries(), x.boundaries(), 1e-3);
  BooleanSolid common = boolean_intersection(z.boundaries(), x.boundaries(), 1e-3);
  ASSERT_TRUE(both && common);
  const double crossing = 26.113165646136434;
  const double cylinders = 40.0 * kPi + 22.5 * kPi;
  for (const auto& [solid, exact] :
       {std::pair{&*both, cylinders - crossing}, std::pair{&*common, crossing}}) {
    ASSERT_EQ(solid->boundaries().size(), 1u);
    const std::optional<double> v = shell_flux_volume(solid->boundaries().front());
    ASSERT_TRUE(v) << exact;
    EXPECT_NEAR(*v, exact, 1e-7 * exact);
    const double fine = solids_mesh_volume(solid->boundaries(), 1e-4);
    EXPECT_LT(std::abs(*v - exact), 0.01 * std::abs(fine - exact)) << exact;
  }
}

// An edge met again on the same surface is answered from memory, and the
// same whether it was measured now or in another face: a plate drilled
// twice measures the same, bit for bit, with nothing remembered and after
// the plate drilled once was measured (whose first hole and, on the new top
// and bottom, its circle it shares); measured again, it measures no edge.
TEST(FluxVolume, EdgesMetAgainAreRememberedAndAnswerTheSame) {
  const Solid plate = solid_of(solid::testing::box({0, 0, 0}, {10, 10, 2}));
  const Solid once = cut(plate, solid_of(solid::testing::cylinder(3, 5, 1, -1, 4)));
  const Solid twice = cut(once, solid_of(solid::testing::cylinder(7, 5, 1, -1, 4)));
  const Shell& shell = twice.boundaries().front();
  std::uint64_t walked = 0;
  for (const topology::Face& face : shell.faces)
    face.for_each_walked_edge([&](const topology::Edge&) { ++walked; });
  clear_flux_volume_memo();
  const std::optional<double> fresh = shell_flux_volume(shell);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(flux_volume_memo_counts().measured, walked);
  EXPECT_NEAR(*fresh, 200.0 - 4.0 * kPi, 1e-9 * 200.0);
  clear_flux_volume_memo();
  ASSERT_TRUE(shell_flux_volume(once.boundaries().front()));
  const FluxVolumeMemoCounts before = flux_volume_memo_counts();
  EXPECT_EQ(shell_flux_volume(shell), fresh);
  const FluxVolumeMemoCounts after = flux_volume_memo_counts();
  EXPECT_GT(after.remembered, before.remembered);
  EXPECT_LT(after.measured - before.measured, walked);
  EXPECT_EQ(shell_flux_volume(shell), fresh);
  EXPECT_EQ(flux_volume_memo_counts().measured, after.measured);
}

// The memory answers only the very edge it measured: after the plate
// drilled once was measured, the same plate with the hole's centre or
// radius, or the plate's height, one unit in the last place away measures
// its changed edges again and the same, bit for bit, as with nothing
// remembered.
TEST(FluxVolume, EdgesOneUlpAwayAreMeasuredAgain) {
  const auto drilled = [](double x, double radius, double height) {
    return cut(solid_of(solid::testing::box({0, 0, 0}, {10, 10, height})),
               solid_of(solid::testing::cylinder(x, 5, radius, -1, 4)));
  };
  const auto up = [](double x) { return std::nextafter(x, 1e300); };
  const Solid base = drilled(3, 1, 2);
  struct Case {
    const char* name;
    double x, radius, height;
  };
  for (const Case& c : {Case{"centre", up(3.0), 1.0, 2.0}, Case{"radius", 3.0, up(1.0), 2.0},
                        Case{"height", 3.0, 1.0, up(2.0)}}) {
    const Solid moved = drilled(c.x, c.radius, c.height);
    const Shell& shell = moved.boundaries().front();
    clear_flux_volume_memo();
    const std::optional<double> fresh = shell_flux_volume(shell);
    ASSERT_TRUE(fresh) << c.name;
    clear_flux_volume_memo();
    ASSERT_TRUE(shell_flux_volume(base.boundaries().front())) << c.name;
    const FluxVolumeMemoCounts before = flux_volume_memo_counts();
    const std::optional<double> after_base = shell_flux_volume(shell);
    const FluxVolumeMemoCounts after = flux_volume_memo_counts();
    ASSERT_TRUE(after_base) << c.name;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*after_base), std::bit_cast<std::uint64_t>(*fresh)) << c.name;
    EXPECT_GT(after.measured, before.measured) << c.name;
  }
}

// The face areas taken face by face, in any order, on any threads, some
// faces twice and some left to the end, are the whole pass's, bit for bit;
// a shell the measure refuses gives none either way.
TEST(FluxVolume, FaceAreasTakenOneFaceAtATimeAreTheWholePasses) {
  std::vector<topology::Face> open = solid::testing::box({0, 0, 0}, {1, 1, 1});
  open.pop_back();
  const struct {
    const char* name;
    Shell shell;
  } shells[] = {
      {"plate drilled by a swept cylinder",
       askew(plate_drilled_by_swept_cylinder()).boundaries().front()},
      {"drilled cube", cut(solid_of(solid::testing::box({0, 0, 0}, {10, 10, 10})),
                           solid_of(solid::testing::cylinder(5, 5, 2, -1, 12)))
                           .boundaries()
                           .front()},
      {"twisted ruled loft", twisted_square_loft(kPi / 5).boundaries().front()},
      {"open box", Shell{open}},
  };
  enum class Taking { InOrder, BackwardsOnThePool, EveryOtherOne, EachTwice };
  for (const auto& c : shells) {
    const std::optional<std::vector<double>> whole = shell_flux_face_areas(c.shell);
    const std::size_t n = c.shell.faces.size();
    for (const Taking taking :
         {Taking::InOrder, Taking::BackwardsOnThePool, Taking::EveryOtherOne, Taking::EachTwice}) {
      ShellFaceAreas measure(c.shell);
      switch (taking) {
        case Taking::InOrder:
          for (std::size_t i = 0; i < n; ++i) measure.take(i);
          break;
        case Taking::BackwardsOnThePool:
          parallel_for_index(n, [&](std::size_t i) { measure.take(n - 1 - i); });
          break;
        case Taking::EveryOtherOne:
          for (std::size_t i = 1; i < n; i += 2) measure.take(i);
          break;
        case Taking::EachTwice:
          parallel_for_index(2 * n, [&](std::size_t i) { measure.take(i % n); });
          break;
      }
      const std::optional<std::vector<double>> taken = measure.areas();
      const std::string label =
          std::string(c.name) + " " + std::to_string(static_cast<int>(taking));
      ASSERT_EQ(taken.has_value(), whole.has_value()) << label;
      if (!whole) continue;
      ASSERT_EQ(taken->size(), n) << label;
      for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>((*taken)[i]),
                  std::bit_cast<std::uint64_t>((*whole)[i]))
            << label << " face " << i;
    }
  }
  EXPECT_FALSE(shell_flux_face_areas(Shell{open}));
}

// What the measure does not take it leaves to the mesh: a whole sphere (a
// face with poles) and a shell that is not closed.
TEST(FluxVolume, NoneForPolesAndOpenShells) {
  EXPECT_FALSE(shell_flux_volume(Shell{solid::testing::sphere({0, 0, 0}, 5)}));
  std::vector<topology::Face> open = solid::testing::box({0, 0, 0}, {1, 1, 1});
  open.pop_back();
  EXPECT_FALSE(shell_flux_volume(Shell{open}));
  EXPECT_FALSE(shell_flux_volume(Shell{}));
}

// The area of the disc of radius r about c within the square [0, 10]²:
// over each side, the disc's part of the triangle from c to that side
// (straight where the side runs inside the circle, a sector outside it).
double disc_in_square(double cx, double cy, double r) {
  const double corners[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  double twice = 0;
  for (int i = 0; i < 4; ++i) {
    const double px = corners[i][0] - cx, py = corners[i][1] - cy;
    const double dx = corners[i + 1][0] - corners[i][0], dy = corners[i + 1][1] - corners[i][1];
    const double a = dx * dx + dy * dy, b = 2 * (px * dx + py * dy), c = px * px + py * py - r * r;
    std::vector<double> ts{0};
    const double d = b * b - 4 * a * c;
    if (d > 0)
      for (const double t : {(-b - std::sqrt(d)) / (2 * a), (-b + std::sqrt(d)) / (2 * a)})
        if (t > 0 && t < 1) ts.push_back(t);
    ts.push_back(1);
    for (std::size_t k = 0; k + 1 < ts.size(); ++k) {
      const double ax = px + ts[k] * dx, ay = py + ts[k] * dy, bx = px + ts[k + 1] * dx, by = py + ts[k + 1] * dy;
      const double mx = 0.5 * (ax + bx), my = 0.5 * (ay + by), cross = ax * by - ay * bx;
      twice += mx * mx + my * my <= r * r ? cross : r * r * std::atan2(cross, ax * bx + ay * by);
    }
  }
  return 0.5 * twice;
}

// ∫ f over [a, b], halved until two ten-point Gauss rules agree.
template <class F>
double integral(const F& f, double a, double b, int depth = 0) {
  static constexpr double x[] = {0.9739065285171717, 0.8650633666889845, 0.6794095682990244, 0.4333953941292472,
                                 0.1488743389816312};
  static constexpr double w[] = {0.0666713443086881, 0.1494513491505806, 0.2190863625159820, 0.2692667193099963,
                                 0.2955242247147529};
  const auto rule = [&](double lo, double hi) {
    const double m = 0.5 * (lo + hi), h = 0.5 * (hi - lo);
    double sum = 0;
    for (int i = 0; i < 5; ++i) sum += w[i] * (f(m - h * x[i]) + f(m + h * x[i]));
    return sum * h;
  };
  const double m = 0.5 * (a + b), whole = rule(a, b), halves = rule(a, m) + rule(m, b);
  if (depth > 30 || std::abs(halves - whole) < 1e-13) return halves;
  return integral(f, a, m, depth + 1) + integral(f, m, b, depth + 1);
}

// Ruled lofts from the circle (x0, y0) of radius 2 at z 0 to the circle
// (x1, y1) of radius 8.5 at z 5, whose side crosses the corner of the block
// (0,0,0)–(10,10,10), united with the block. Each section is a circle, so
// the union holds the block, the loft's frustum and less the sections'
// parts within the block's square. The crossing that bounds the side's
// piece beyond the face x = 10 turns 2.1 rad in 0.8 mm; its points were
// thinned to every third, the piece missed its own loop, and the union was
// measured by its meshes (1.2e-8 of its volume low).
TEST(FluxVolume, AShortFastTurningCrossingOfALoftAndABlockIsMeasuredOnItsSurfaces) {
  const struct {
    double x0, y0, x1, y1;
  } lofts[] = {{8.5, 5, -10, -9.875}, {8.6, 5, -10, -9.875}, {8.5, 5.25, -10, -10}};
  const api::ShapeHandle block = box_operation({0, 0, 0}, {10, 10, 10}).value();
  for (const auto& l : lofts) {
    SCOPED_TRACE(std::to_string(l.x0) + ", " + std::to_string(l.y0) + " to " + std::to_string(l.x1) + ", " +
                 std::to_string(l.y1));
    api::skin::PlanarProfile from, to;
    from.outer = api::skin::CircleLoop{{l.x0, l.y0}, 2};
    to.outer = api::skin::CircleLoop{{l.x1, l.y1}, 8.5};
    to.plane.origin = {0, 0, 5};
    const api::ShapeHandle loft =
        loft_operation({from, to}, true, 1, kLoftConditionNone, 1, kLoftConditionNone, {}).value();
    const double overlap = integral(
        [&](double z) {
          const double s = z / 5;
          return disc_in_square(l.x0 + s * (l.x1 - l.x0), l.y0 + s * (l.y1 - l.y0), 2 + s * 6.5);
        },
        0, 5);
    const double exact = 1000 + kPi * 5 / 3 * (4 + 2 * 8.5 + 8.5 * 8.5) - overlap;
    const KernelResult<api::ShapeHandle> r = boolean_operation(block, loft, api::BooleanKind::Union);
    ASSERT_TRUE(r) << r.error().message;
    const std::optional<double> measured = surface_measured_volume(*solid_from_shape(*r).value());
    ASSERT_TRUE(measured) << "measured by its meshes";
    EXPECT_NEAR(*measured, exact, 1e-9 * exact);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

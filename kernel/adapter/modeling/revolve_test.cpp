#include "kernel/adapter/modeling/revolve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/profile_faces.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/adapter/queries/measurement.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using topology::testing::build_shell;
using topology::testing::FaceLoops;

constexpr double kPi = std::numbers::pi;
const Point3 kOrigin(0, 0, 0);
const Vector3 kUp(0, 0, 1);

// A face in the plane y = 0 bounded by the loops (outer first) over
// (x, z) corners.
ShapeHandle profile(const std::vector<std::vector<std::pair<double, double>>>& loops) {
  std::vector<Point3> points;
  FaceLoops face;
  for (const auto& loop : loops) {
    std::vector<std::size_t> indices;
    for (const auto& [x, z] : loop) {
      indices.push_back(points.size());
      points.emplace_back(x, 0, z);
    }
    face.push_back(indices);
  }
  return make_face_handle(build_shell(points, {face}).faces.front());
}

ShapeHandle rectangle(double x0, double x1, double z0, double z1) {
  return profile({{{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}});
}

const topology::Solid& solid_of(const KernelResult<ShapeHandle>& result) {
  return *solid_from_shape(result.value()).value();
}

// Measured on a tessellation with a 1e-4 chord, which stays within a
// relative 1e-4 of the exact volume for these bodies.
double measured_volume(const topology::Solid& solid) {
  return solid_mass_sums(solid, 1e-4).value().volume;
}
void expect_volume(const topology::Solid& solid, double exact) {
  EXPECT_NEAR(measured_volume(solid), exact, 1e-4 * exact);
}

std::size_t plane_faces(const topology::Solid& solid) {
  std::size_t n = 0;
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& f : shell.faces)
      n += std::holds_alternative<geometry::Plane>(f.surface().kind) ? 1 : 0;
  return n;
}

// Closed, valid, outward, and nothing of the result carries a stable id.
void expect_sound(const topology::Solid& solid) {
  for (const topology::Shell& shell : solid.boundaries()) {
    EXPECT_EQ(topology::shell_condition_of_faces(shell.faces), topology::ShellCondition::Closed);
    for (const topology::Face& f : shell.faces) {
      EXPECT_EQ(f.stable_id(), 0u);
      f.for_each_walked_edge([](const topology::Edge& e) { EXPECT_EQ(e.stable_id(), 0u); });
    }
  }
  const api::ValidityReport report = validity_check(solid, {});
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  EXPECT_GT(solid_signed_volume(solid.boundaries(), 1e-3), 0.0);
}

// A 1 × 1 square whose centroid lies 1.5 from the axis: Pappus gives
// V = 2π · 1.5 · 1 · θ / 2π = 1.5 θ for a turn by θ radians.
TEST(Revolve, OffsetRectangleSweepsPappusVolume) {
  struct Case {
    double degrees;
    std::size_t faces;
  };
  const ShapeHandle square = rectangle(1, 2, 0, 1);
  for (const Case c : {Case{90, 6}, Case{-90, 6}, Case{180, 10}, Case{270, 14},
                       Case{359.9999999, 18}, Case{360, 16}, Case{720, 16}}) {
    SCOPED_TRACE(c.degrees);
    const KernelResult<ShapeHandle> result = revolve_operation(square, kOrigin, kUp, c.degrees);
    ASSERT_TRUE(result.has_value()) << result.error();
    const topology::Solid& solid = solid_of(result);
    ASSERT_EQ(solid.boundaries().size(), 1u);
    EXPECT_EQ(solid.boundaries()[0].faces.size(), c.faces);
    const double theta = std::min(std::abs(c.degrees), 360.0) * kPi / 180.0;
    expect_volume(solid, 1.5 * theta);
    expect_sound(solid);
  }
}

// Whole flat sides: a full turn's disc or ring across the axis is one face
// of area π(r₂² − r₁²), so a turned rectangle on the axis has the faces of
// a primitive cylinder; the curved sides stay four quarters, and a partial
// turn is the same with or without.
TEST(Revolve, WholeFlatSidesAreOneFaceEach) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> outline;  // (x, z) corners
    double degrees;
    std::size_t faces;               // with whole flat sides
    std::size_t quartered;           // the same turn without
    std::vector<double> flat_areas;  // the plane faces', ascending
    double volume;
  };
  const double p = kPi;
  const std::vector<Case> cases = {
      {"rod 10 x 20",
       {{0, 0}, {10, 0}, {10, 20}, {0, 20}},
       360,
       6,
       12,
       {100 * p, 100 * p},
       p * 100 * 20},
      {"disc 20 x 5",
       {{0, 0}, {20, 0}, {20, 5}, {0, 5}},
       360,
       6,
       12,
       {400 * p, 400 * p},
       p * 400 * 5},
      {"pin 3.5 x 40",
       {{0, 0}, {3.5, 0}, {3.5, 40}, {0, 40}},
       -360,
       6,
       12,
       {12.25 * p, 12.25 * p},
       p * 12.25 * 40},
      {"tube 4..9 x 6",
       {{4, 0}, {9, 0}, {9, 6}, {4, 6}},
       360,
       10,
       16,
       {65 * p, 65 * p},
       p * 65 * 6},
      // Two flat ends and a step between radii 12 and 7.
      {"stepped shaft",
       {{0, 0}, {12, 0}, {12, 5}, {7, 5}, {7, 15}, {0, 15}},
       360,
       11,
       20,
       {49 * p, 95 * p, 144 * p},
       p * (144 * 5 + 49 * 10)},
      {"half turn keeps its faces", {{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 180, 10, 10, {}, 1.5 * p},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle outline = profile({c.outline});
    const KernelResult<ShapeHandle> whole =
        revolve_operation(outline, kOrigin, kUp, c.degrees, true);
    const KernelResult<ShapeHandle> quartered = revolve_operation(outline, kOrigin, kUp, c.degrees);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    ASSERT_TRUE(quartered.has_value()) << quartered.error();
    const topology::Solid& solid = solid_of(whole);
    std::size_t faces = 0;
    for (const topology::Shell& shell : solid.boundaries()) faces += shell.faces.size();
    EXPECT_EQ(faces, c.faces);
    std::size_t quartered_faces = 0;
    for (const topology::Shell& shell : solid_of(quartered).boundaries())
      quartered_faces += shell.faces.size();
    EXPECT_EQ(quartered_faces, c.quartered);
    expect_volume(solid, c.volume);
    expect_sound(solid);
    if (c.degrees == 180) continue;  // a partial turn's caps are no revolution faces
    const KernelResult<api::BodyMeasurement> measured = measurement_operation(whole.value());
    ASSERT_TRUE(measured.has_value()) << measured.error();
    std::vector<double> flat;
    std::size_t index = 0;
    for (const topology::Shell& shell : solid.boundaries())
      for (const topology::Face& f : shell.faces) {
        if (std::holds_alternative<geometry::Plane>(f.surface().kind))
          flat.push_back(measured.value().faces.at(index).area);
        ++index;
      }
    std::sort(flat.begin(), flat.end());
    ASSERT_EQ(flat.size(), c.flat_areas.size());
    for (std::size_t i = 0; i < flat.size(); ++i)
      EXPECT_NEAR(flat[i], c.flat_areas[i], 1e-6 * c.flat_areas[i]);
  }
  // The rod has the primitive cylinder's faces and edges.
  const KernelResult<ShapeHandle> rod =
      revolve_operation(rectangle(0, 10, 0, 20), kOrigin, kUp, 360, true);
  const KernelResult<ShapeHandle> cylinder = cylinder_operation(kOrigin, kUp, 10, 20);
  ASSERT_TRUE(rod.has_value() && cylinder.has_value());
  const auto count = [](const topology::Solid& s) {
    std::size_t faces = 0, edges = 0;
    for (const topology::Shell& shell : s.boundaries())
      for (const topology::Face& f : shell.faces) {
        ++faces;
        f.for_each_walked_edge([&](const topology::Edge&) { ++edges; });
      }
    return std::pair(faces, edges / 2);
  };
  EXPECT_EQ(count(solid_of(rod)), count(solid_of(cylinder)));

  // The whole ends take booleans as a cylinder's do: a bore through both,
  // and a boss standing on one, off the axis.
  struct Tool {
    const char* name;
    KernelResult<ShapeHandle> tool;
    api::BooleanKind kind;
    double volume;
  };
  const Tool tools[] = {
      {"bore r3", cylinder_operation({0, 0, -5}, kUp, 3, 30), api::BooleanKind::Cut,
       kPi * (100 - 9) * 20},
      {"boss r2 on the top", cylinder_operation({4, 1, 20}, kUp, 2, 5), api::BooleanKind::Union,
       kPi * 100 * 20 + kPi * 4 * 5},
  };
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(t.tool.has_value());
    const KernelResult<ShapeHandle> done = boolean_operation(rod.value(), t.tool.value(), t.kind);
    ASSERT_TRUE(done.has_value()) << done.error();
    expect_sound(solid_of(done));
    EXPECT_NEAR(mass_properties_operation(done.value())->volume, t.volume, 1e-9 * t.volume);
  }
}

TEST(Revolve, QuarterTurnsCarryExactPlanesAndMirrorWithTheSign) {
  // The square's bottom and top edges run across the axis: their faces are
  // flat annulus pieces, made exact planes; the caps of a partial turn are
  // planes already.
  const ShapeHandle square = rectangle(1, 2, 0, 1);
  const KernelResult<ShapeHandle> plus = revolve_operation(square, kOrigin, kUp, 90);
  const KernelResult<ShapeHandle> minus = revolve_operation(square, kOrigin, kUp, -90);
  ASSERT_TRUE(plus.has_value() && minus.has_value());
  EXPECT_EQ(plane_faces(solid_of(plus)), 4u);
  // +90 turns the square (in y = 0, x > 0) towards +y, −90 towards −y.
  double plus_y = 0, minus_y = 0;
  for (const auto* r : {&plus, &minus})
    for (const topology::Face& f : solid_of(*r).boundaries()[0].faces)
      f.for_each_walked_edge([&](const topology::Edge& e) {
        const double y = e.front().point().y;
        (r == &plus ? plus_y : minus_y) += y;
      });
  EXPECT_GT(plus_y, 1.0);
  EXPECT_NEAR(minus_y, -plus_y, 1e-9);
}

TEST(Revolve, HoleGivesAVoidOnAFullTurnAndHoledCapsOnAPartialOne) {
  const ShapeHandle holed =
      profile({{{1, 0}, {4, 0}, {4, 3}, {1, 3}}, {{2, 1}, {2, 2}, {3, 2}, {3, 1}}});
  // Area 9 − 1, both centroids at 2.5 from the axis.
  const KernelResult<ShapeHandle> full = revolve_operation(holed, kOrigin, kUp, 360);
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(solid_of(full).boundaries().size(), 2u);
  expect_volume(solid_of(full), 2 * kPi * 2.5 * 8);
  expect_sound(solid_of(full));

  const KernelResult<ShapeHandle> quarter = revolve_operation(holed, kOrigin, kUp, 90);
  ASSERT_TRUE(quarter.has_value()) << quarter.error();
  EXPECT_EQ(solid_of(quarter).boundaries().size(), 1u);
  EXPECT_EQ(solid_of(quarter).boundaries()[0].faces.size(), 2u + 8u);
  expect_volume(solid_of(quarter), 2.5 * 8 * kPi / 2);
  expect_sound(solid_of(quarter));
}

TEST(Revolve, ProfileTouchingTheAxisClosesAtPoles) {
  // The rectangle's left side lies on the axis: a solid cylinder r = 1, h = 2.
  const KernelResult<ShapeHandle> result =
      revolve_operation(rectangle(0, 1, 0, 2), kOrigin, kUp, 360);
  ASSERT_TRUE(result.has_value()) << result.error();
  const topology::Solid& solid = solid_of(result);
  ASSERT_EQ(solid.boundaries().size(), 1u);
  const std::vector<topology::Face>& faces = solid.boundaries()[0].faces;
  ASSERT_EQ(faces.size(), 12u);
  std::size_t three_edged = 0;
  for (const topology::Face& f : faces) {
    std::size_t edges = 0;
    f.for_each_walked_edge([&](const topology::Edge& e) {
      ++edges;
      EXPECT_GT(core::distance(e.front().point(), e.back().point()) +
                    core::distance(e.curve().evaluate(0.5 * (e.curve().parameter_range().first +
                                                             e.curve().parameter_range().second)),
                                   e.front().point()),
                1e-6);
    });
    three_edged += edges == 3 ? 1 : 0;
  }
  EXPECT_EQ(three_edged, 8u);
  EXPECT_EQ(plane_faces(solid), 8u);
  expect_volume(solid, 2 * kPi);
  expect_sound(solid);

  // A triangle meeting the axis at one vertex only is not touching: it
  // takes the partial construction (two caps, three side faces).
  const ShapeHandle triangle = profile({{{0, 0}, {1, 0}, {1, 1}}});
  const KernelResult<ShapeHandle> cone = revolve_operation(triangle, kOrigin, kUp, 90);
  ASSERT_TRUE(cone.has_value()) << cone.error();
  EXPECT_EQ(solid_of(cone).boundaries()[0].faces.size(), 5u);
}

// A dome: the quarter disc (0, 0), (r, 0), an arc through a point of the
// 45° line to (0, r), turned about z. Its arc drawn through three points
// ends a rounding past the axis or short of it; turned, an end past the axis
// folded a sliver of the surface over the apex, and the bore through the
// apex was refused ("the sew phase failed", "the loops_store phase failed").
// Every turned profile ends on the axis exactly, and the dome takes the bore.
TEST(Revolve, ProfileArcsEndingAtTheAxisAreTurnedWithTheirEndsOnIt) {
  for (const double r : {10.0, 50.0, 100.0})
    for (const double through :
         {r * std::cos(kPi / 4), r / std::sqrt(2.0), std::nextafter(r / std::sqrt(2.0), 0.0)}) {
      SCOPED_TRACE(std::to_string(r) + " through " + std::to_string(through));
      api::skin::PathLoop loop;
      loop.start = {0, 0};
      loop.segments = {api::skin::LineTo{{r, 0}}, api::skin::ArcTo{{through, through}, {0, r}},
                       api::skin::LineTo{{0, 0}}};
      api::skin::PlanarProfile quarter;
      quarter.outer = loop;
      quarter.plane = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
      const KernelResult<ShapeHandle> face = sketch_profile_operation(quarter);
      ASSERT_TRUE(face.has_value()) << face.error();
      const KernelResult<ShapeHandle> dome = revolve_operation(*face, kOrigin, kUp, 360);
      ASSERT_TRUE(dome.has_value()) << dome.error();
      for (const topology::Face& f : solid_of(dome).boundaries()[0].faces) {
        const geometry::Surface surface = f.surface();
        const auto* turned = std::get_if<geometry::RevolutedCurve>(&surface.kind);
        if (!turned) continue;
        for (const Point3& end :
             {turned->entity.curve.start_point(), turned->entity.curve.end_point()})
          if (std::hypot(end.x, end.y) < 1e-6) {
            EXPECT_EQ(end.x, 0.0);
            EXPECT_EQ(end.y, 0.0);
          }
      }
      const KernelResult<ShapeHandle> bore = cylinder_operation({0, 0, -10}, kUp, 3, r + 20);
      const KernelResult<ShapeHandle> bored =
          boolean_operation(*dome, *bore, api::BooleanKind::Cut);
      ASSERT_TRUE(bored.has_value()) << bored.error();
      expect_sound(solid_of(bored));
      const double h = std::sqrt(r * r - 9.0);
      const double kept = 2.0 / 3.0 * kPi * r * r * r - 9.0 * kPi * h -
                          kPi * (r - h) * (r - h) * (2.0 * r + h) / 3.0;
      EXPECT_NEAR(mass_properties_operation(*bored)->volume, kept, 1e-9 * kept);
    }
}

TEST(Revolve, ProfileFacingTheOtherWayGivesTheSameSolid) {
  // The constructions read the profile as it presents itself: a face turned
  // over walks its wires the other way and must still give sound bodies.
  struct Case {
    ShapeHandle profile;
    double degrees;
    double volume;
  };
  const ShapeHandle holed =
      profile({{{1, 0}, {4, 0}, {4, 3}, {1, 3}}, {{2, 1}, {2, 2}, {3, 2}, {3, 1}}});
  const std::vector<Case> cases{{rectangle(1, 2, 0, 1), 90, 1.5 * kPi / 2},
                                {rectangle(1, 2, 0, 1), -200, 1.5 * kPi * 200 / 180},
                                {rectangle(1, 2, 0, 1), 360, 3 * kPi},
                                {holed, 360, 40 * kPi},
                                {rectangle(0, 1, 0, 2), 360, 2 * kPi}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const ShapeHandle flipped = make_face_handle(face_from_shape(c.profile).value()->inverse());
    const KernelResult<ShapeHandle> result = revolve_operation(flipped, kOrigin, kUp, c.degrees);
    ASSERT_TRUE(result.has_value()) << result.error();
    expect_volume(solid_of(result), c.volume);
    expect_sound(solid_of(result));
  }
}

TEST(Revolve, RefusalsAreExactSentences) {
  const ShapeHandle square = rectangle(1, 2, 0, 1);
  topology::Face curved = *face_from_shape(square).value();
  curved.set_surface_handle(topology::Shared<geometry::Surface>(
      topology::testing::closed_cylinder(1, 1).faces[2].surface()));
  const ShapeHandle cube = make_solid_handle(
      topology::Solid::new_unchecked({topology::Shell{topology::testing::unit_cube().faces}}));
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ShapeHandle body;
    Point3 origin;
    Vector3 axis;
    double angle;
    std::string message;
    std::optional<std::string> hint;
    api::KernelErrorKind kind;
  };
  using K = api::KernelErrorKind;
  const std::vector<Case> cases{
      {cube, kOrigin, kUp, 90, "expected a face, got a solid", std::nullopt, K::Unsupported},
      {square, kOrigin, Vector3(0, 0, 0), 90, "revolve axis direction must be non-zero",
       std::nullopt, K::Invalid},
      {square, kOrigin, Vector3(1e-13, 0, 0), 90, "revolve axis direction must be non-zero",
       std::nullopt, K::Invalid},
      {square, kOrigin, Vector3(inf, 0, 1), 90, "revolve axis direction must be non-zero",
       std::nullopt, K::Invalid},
      {square, kOrigin, Vector3(0, 0, 0), nan, "revolve axis direction must be non-zero",
       std::nullopt, K::Invalid},
      {square, kOrigin, kUp, 1e-7, "revolve angle must be non-zero", std::nullopt, K::Invalid},
      {square, kOrigin, kUp, nan, "revolve angle must be non-zero", std::nullopt, K::Invalid},
      {square, kOrigin, kUp, -inf, "revolve angle must be non-zero", std::nullopt, K::Invalid},
      {make_face_handle(curved), kOrigin, kUp, 90, "profile is not planar", std::nullopt,
       K::Invalid},
      {rectangle(-1, 1, 0, 1), kOrigin, kUp, 90, "revolve profile crosses the axis",
       "keep the whole profile on one side of the axis", K::Invalid},
      {rectangle(-1, 1, 0, 1), kOrigin, kUp, 360, "revolve profile crosses the axis",
       "keep the whole profile on one side of the axis", K::Invalid},
      {profile({{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 2}, {0, 2}}}), kOrigin, kUp, 360,
       "revolve profile crosses the axis", "keep the whole profile on one side of the axis",
       K::Invalid},
      {rectangle(0, 1, 0, 2), kOrigin, kUp, 180,
       "a profile touching the axis can only be revolved 360°", std::nullopt, K::Invalid},
      {profile({{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}), kOrigin, kUp,
       360, "a profile touching the axis cannot have holes", std::nullopt, K::Invalid},
      {square, Point3(nan, 0, 0), kUp, 90, "revolve axis origin must be finite", std::nullopt,
       K::Invalid},
      {square, Point3(0, -inf, 0), kUp, 360, "revolve axis origin must be finite", std::nullopt,
       K::Invalid},
      {square, Point3(inf, 0, 0), kUp, nan, "revolve angle must be non-zero", std::nullopt,
       K::Invalid},
      // Bodies the kernel could not hold or measure.
      {square, Point3(1e300, 0, 0), kUp, 90,
       "revolve axis origin must lie within 1000000000000 of the origin", std::nullopt,
       K::Invalid},
      {square, Point3(-9e11, 0, 0), kUp, 90,
       "revolved body must lie within 1000000000000 of the origin", std::nullopt, K::Invalid},
      {square, kOrigin, Vector3(0, 1, 0), 360, "revolve axis is normal to the profile plane",
       "choose an axis that lies in the profile's plane", K::Invalid},
      {square, kOrigin, Vector3(1e-5, 1, 0), 90, "revolve axis is normal to the profile plane",
       "choose an axis that lies in the profile's plane", K::Invalid},
      {square, kOrigin, kUp, 1e-4,
       "revolve angle is too small for the profile (its widest sweep 3.5e-6 is thinner than "
       "2.8e-5)",
       std::nullopt, K::Invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const KernelResult<ShapeHandle> result = revolve_operation(c.body, c.origin, c.axis, c.angle);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().hint, c.hint);
    EXPECT_EQ(result.error().kind, c.kind);
  }
  // A finite axis whose length overflows is still the z axis.
  const KernelResult<ShapeHandle> huge =
      revolve_operation(square, kOrigin, Vector3(0, 0, 1e308), 90);
  ASSERT_TRUE(huge.has_value()) << huge.error();
  expect_volume(solid_of(huge), 1.5 * kPi / 2);
  // The profile is left as it was: revolving it again still works.
  EXPECT_TRUE(revolve_operation(square, kOrigin, kUp, 90).has_value());
}

TEST(Revolve, RaisedCancelFlagWinsOverSuccessAndFailure) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  for (const ShapeHandle& body : {rectangle(1, 2, 0, 1), rectangle(-1, 1, 0, 1)}) {
    const KernelResult<ShapeHandle> result = revolve_operation(body, kOrigin, kUp, 90);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), cancelled_error());
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

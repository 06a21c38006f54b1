#include "kernel/adapter/booleans/boolean_calls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Shell;
using topology::Solid;

constexpr double kTol = 1e-4;

Solid box_solid(Point3 lo, Point3 hi) {
  return Solid::new_unchecked({Shell{solid::testing::box(lo, hi)}});
}

std::vector<bool> orientations(const Solid& s) {
  std::vector<bool> out;
  for (const Shell& shell : s.boundaries())
    for (const auto& f : shell.faces) out.push_back(f.orientation());
  return out;
}

double volume_of(const BooleanSolid& r) {
  EXPECT_TRUE(r) << (r ? std::string() : topology::to_string(r.error()));
  return r ? solids_mesh_volume(r->boundaries(), 1e-3) : -1.0;
}

TEST(BooleanCalls, OverlappingBoxesGiveTheirUnionIntersectionAndDifference) {
  const Solid a = box_solid({0, 0, 0}, {2, 2, 2});
  const Solid b = box_solid({1, 1, 1}, {3, 3, 3});
  const auto before = orientations(b);
  EXPECT_NEAR(volume_of(boolean_union(a.boundaries(), b.boundaries(), kTol)), 15.0, 1e-9);
  EXPECT_NEAR(volume_of(boolean_intersection(a.boundaries(), b.boundaries(), kTol)), 1.0, 1e-9);
  // Twice: the tool must not be left turned over by the first call.
  for (int run = 0; run < 2; ++run) {
    EXPECT_NEAR(volume_of(boolean_difference(a.boundaries(), b, kTol)), 7.0, 1e-9) << run;
    EXPECT_EQ(orientations(b), before);
  }
}

TEST(BooleanCalls, BoxMinusThroughCylinder) {
  const Solid block = box_solid({0, 0, 0}, {10, 10, 10});
  const Solid tool =
      Solid::new_unchecked({Shell{solid::testing::cylinder(5, 5, 2, -1, 12)}});
  const BooleanSolid r = boolean_difference(block.boundaries(), tool, 1e-3);
  EXPECT_NEAR(volume_of(r), 1000.0 - 40.0 * std::numbers::pi, 0.1);
}

// A plate minus the kernel's cylinder through it, its axis tilted about y
// by each angle: a tilted cylinder's side crosses the plate's faces in
// ellipses, sampled along the leader the decision meshes give, so its
// meshes keep the slender grid. Upright, the side is cut across its
// rulings and takes the ruled grid. The cylinder's side is a spline, so
// the result is measured from its surfaces: within 1e-8 of its closed form
// 200 − 2π / cos θ (the ellipses are fitted through their leaders'
// corners), where its meshes left up to 1.5e-7.
TEST(BooleanCalls, OnlyPlanesSquareToACylindersRulingsGiveItRuledGrids) {
  const struct {
    double degrees;
    bool ruled;
  } cases[] = {{0, true}, {10, false}, {20, false}, {30, false}, {40, false}};
  for (const auto& c : cases) {
    const double t = c.degrees * std::numbers::pi / 180.0;
    const core::Vector3 axis(std::sin(t), 0.0, std::cos(t));
    const KernelResult<ShapeHandle> plate = box_operation({-5, -5, 0}, {5, 5, 2});
    const KernelResult<ShapeHandle> tool =
        cylinder_operation(Point3(0.3, 0.2, 1.0) - 3.0 * axis, axis, 1.0, 6.0);
    ASSERT_TRUE(plate && tool);
    const Solid& a = *solid_from_shape(*plate).value();
    const Solid& b = *solid_from_shape(*tool).value();
    EXPECT_EQ(solid::ruled_grids_fit(a.boundaries(), b.boundaries()), c.ruled) << c.degrees;
    const KernelResult<ShapeHandle> r = boolean_operation(*plate, *tool, api::BooleanKind::Cut);
    ASSERT_TRUE(r) << c.degrees;
    const KernelResult<MassProperties> mass = mass_properties_operation(*r);
    ASSERT_TRUE(mass) << c.degrees;
    const double volume = 200.0 - 2.0 * std::numbers::pi / std::cos(t);
    EXPECT_NEAR(mass->volume, volume, 1e-8 * volume) << c.degrees;
  }
}

TEST(BooleanCalls, ADifferenceWithADisjointToolKeepsTheBody) {
  const Solid a = box_solid({0, 0, 0}, {1, 1, 1});
  const Solid b = box_solid({5, 0, 0}, {6, 1, 1});
  EXPECT_NEAR(volume_of(boolean_difference(a.boundaries(), b, kTol)), 1.0, 1e-12);
}

TEST(BooleanCalls, NonPositiveToleranceIsNoBoundaryShellsWithTheOperatorsLabel) {
  const Solid a = box_solid({0, 0, 0}, {2, 2, 2});
  const Solid b = box_solid({1, 1, 1}, {3, 3, 3});
  for (double tol : {0.0, -1.0}) {
    const BooleanSolid results[] = {boolean_union(a.boundaries(), b.boundaries(), tol),
                                    boolean_intersection(a.boundaries(), b.boundaries(), tol),
                                    boolean_difference(a.boundaries(), b, tol)};
    const char* labels[] = {"or", "and", "and"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_FALSE(results[i]);
      EXPECT_EQ(topology::to_string(results[i].error()),
                std::string("invalid output shell for `") + labels[i] + "`: no boundary shells.");
    }
  }
}

TEST(BooleanCalls, AttemptsReportTheirOwnRunAndRestoreTheThreadsCounters) {
  const Solid a = box_solid({0, 0, 0}, {2, 2, 2});
  const Solid b = box_solid({1, 1, 1}, {3, 3, 3});
  const Solid far_b = box_solid({5, 5, 5}, {6, 6, 6});
  const std::optional<CancelToken> token;
  BooleanOperator op = kUnionOperator;
  const BooleanAttemptEnvironment env{token, a, b, a, far_b, op};

  // What one union run of each pair adds to fresh counters.
  solid::exchange_pipeline_statistics({});
  (void)boolean_union(a.boundaries(), b.boundaries(), kTol);
  const BooleanWorkCounters near_run = solid::exchange_pipeline_statistics({});
  (void)boolean_union(a.boundaries(), far_b.boundaries(), kTol);
  const BooleanWorkCounters far_run = solid::pipeline_statistics();
  ASSERT_NE(near_run, far_run);

  const BooleanWorkCounters outside{7, 8, 9};
  solid::exchange_pipeline_statistics(outside);
  const BooleanAttemptResult first = boolean_attempt(env, true, kTol);
  const BooleanAttemptResult second = boolean_attempt(env, false, kTol);
  EXPECT_EQ(solid::pipeline_statistics(), outside);
  EXPECT_EQ(first.counters, near_run);
  EXPECT_EQ(second.counters, far_run);
  EXPECT_NEAR(volume_of(first.result), 15.0, 1e-9);
  EXPECT_NEAR(volume_of(second.result), 9.0, 1e-9);

  // The operator code is read when the attempt starts.
  const struct {
    BooleanOperator code;
    double volume;
  } codes[] = {{kIntersectionOperator, 1.0}, {kDifferenceOperator, 7.0}, {9, 7.0}};
  for (const auto& c : codes) {
    op = c.code;
    EXPECT_NEAR(volume_of(boolean_attempt(env, true, kTol).result), c.volume, 1e-9) << int(c.code);
  }
  solid::exchange_pipeline_statistics({});
}

TEST(BooleanCalls, ARaisedTokenStopsTheAttemptBeforeAnyWork) {
  const Solid a = box_solid({0, 0, 0}, {2, 2, 2});
  const std::optional<CancelToken> token = CancelToken::make();
  token->cancel();
  const BooleanOperator op = kUnionOperator;
  const BooleanAttemptEnvironment env{token, a, a, a, a, op};
  solid::exchange_pipeline_statistics({1, 2, 3});
  EXPECT_THROW((void)boolean_attempt(env, true, kTol), Cancelled);
  EXPECT_EQ(solid::exchange_pipeline_statistics({}), (BooleanWorkCounters{1, 2, 3}));
}

TEST(BooleanCalls, MeshVolumesOfNothingABoxAndABoxWithAVoid) {
  EXPECT_EQ(solids_mesh_volume({}, 1e-3), 0.0);
  const Solid cube = box_solid({0, 0, 0}, {10, 10, 10});
  EXPECT_NEAR(solids_mesh_volume(cube.boundaries(), 1e-3), 1000.0, 1e-9);
  std::vector<Shell> hollow = cube.boundaries();
  hollow.push_back(Shell{solid::testing::turned_over(solid::testing::box({2, 2, 2}, {4, 4, 4}))});
  EXPECT_NEAR(solids_mesh_volume(hollow, 1e-3), 992.0, 1e-9);
  EXPECT_NEAR(solid_volume(Solid::new_unchecked(hollow)).value_or(-1.0), 992.0, 1e-6);
}

// A shell whose faces were all meshed at the finer tolerance is summed over
// those very meshes, meshing nothing; a shell with one face the cache does
// not hold at it (a ball moved by an ulp) is meshed at the coarse tolerance
// as before, and so is every shell when the finer tolerance is not finer.
TEST(BooleanCalls, MeshVolumesReadShellsTheCacheHoldsAtTheFinerTolerance) {
  meshing::clear_face_mesh_cache();
  const auto meshed_by = [](const auto& work) {
    const std::uint64_t before = meshing::face_mesh_cache_counts().meshed;
    work();
    return meshing::face_mesh_cache_counts().meshed - before;
  };
  const Solid ball = Solid::new_unchecked({Shell{solid::testing::sphere({0, 0, 0}, 5)}});
  const Solid nudged = Solid::new_unchecked({Shell{solid::testing::sphere({0x1p-50, 0, 0}, 5)}});
  const std::size_t faces = ball.boundaries().front().faces.size();
  double fine = 0.0;
  EXPECT_EQ(meshed_by([&] { fine = solids_mesh_volume(ball.boundaries(), 1e-3); }), faces);
  double checked = 0.0;
  EXPECT_EQ(meshed_by([&] { checked = solids_mesh_volume(ball.boundaries(), 1e-2, 1e-3); }), 0u);
  EXPECT_EQ(checked, fine);
  EXPECT_EQ(meshed_by([&] { checked = solids_mesh_volume(nudged.boundaries(), 1e-2, 1e-3); }), faces);
  EXPECT_EQ(checked, solids_mesh_volume(nudged.boundaries(), 1e-2));
  EXPECT_EQ(meshed_by([&] { checked = solids_mesh_volume(ball.boundaries(), 1e-4, 1e-3); }), faces);
  EXPECT_EQ(checked, solids_mesh_volume(ball.boundaries(), 1e-4));
  // Both at once: each shell on its own.
  std::vector<Shell> two = ball.boundaries();
  two.push_back(Shell{solid::testing::turned_over(solid::testing::sphere({0x1p-50, 0, 0}, 2))});
  EXPECT_EQ(meshed_by([&] { checked = solids_mesh_volume(two, 1e-2, 1e-3); }), faces);
  EXPECT_EQ(checked, fine + solids_mesh_volume(std::span<const Shell>(&two[1], 1), 1e-2));
}

// The volume a cached mesh was measured to is kept with it, so a face is
// summed once however often it is measured; the face's own orientation
// signs each term. A ball and its turned-over copy, measured either one
// first, at the fine tolerance and through the coarse check, give each
// other's volume negated bit for bit, and each the number it gave before.
TEST(BooleanCalls, RememberedFaceVolumesTakeTheSignOfTheFaceThatAsks) {
  const Solid ball = Solid::new_unchecked({Shell{solid::testing::sphere({1, 2, 3}, 5, 0.3)}});
  const Solid turned = Solid::new_unchecked({Shell{solid::testing::turned_over(solid::testing::sphere({1, 2, 3}, 5, 0.3))}});
  const auto meshed_by = [](const auto& work) {
    const std::uint64_t before = meshing::face_mesh_cache_counts().meshed;
    work();
    return meshing::face_mesh_cache_counts().meshed - before;
  };
  for (const bool turned_first : {false, true}) {
    meshing::clear_face_mesh_cache();
    const Solid& first = turned_first ? turned : ball;
    const Solid& second = turned_first ? ball : turned;
    const double fine = solids_mesh_volume(first.boundaries(), 1e-3);
    const double coarse = solids_mesh_volume(first.boundaries(), 1e-2);
    EXPECT_NEAR(std::abs(fine), 500.0 * std::numbers::pi / 3.0, 1.0) << turned_first;
    EXPECT_EQ(fine > 0.0, !turned_first);
    EXPECT_NE(fine, coarse);
    EXPECT_EQ(meshed_by([&] {
                EXPECT_EQ(solids_mesh_volume(second.boundaries(), 1e-2, 1e-3), -fine) << turned_first;
                EXPECT_EQ(solids_mesh_volume(second.boundaries(), 1e-2), -coarse) << turned_first;
                EXPECT_EQ(solids_mesh_volume(first.boundaries(), 1e-2, 1e-3), fine) << turned_first;
                EXPECT_EQ(solids_mesh_volume(first.boundaries(), 1e-2), coarse) << turned_first;
              }),
              0u);
  }
}

// A plane face is summed over its loops instead of being meshed. On a
// plate drilled twice (top and bottom with a hole loop each) and turned
// askew, alone and as a void turned over inside a block, the sums agree with those of the
// triangulated faces, and only the curved walls are meshed.
TEST(BooleanCalls, PlaneFacesAreSummedOverTheirLoopsAsTheirTrianglesSumThem) {
  Solid plate = box_solid({0, 0, 0}, {10, 10, 2});
  for (const double x : {3.0, 7.0}) {
    const Solid tool = Solid::new_unchecked({Shell{solid::testing::cylinder(x, 5, 1, -1, 4)}});
    BooleanSolid r = boolean_difference(plate.boundaries(), tool, 1e-3);
    ASSERT_TRUE(r) << topology::to_string(r.error());
    plate = std::move(r).value();
  }
  // Turned so that the holes run along x: the loops of faces whose normal
  // has an x part carry the terms.
  plate = transform_solid(plate, core::Matrix4::from_axis_angle({0, 1, 0}, 0.7));
  std::vector<Shell> hollow = box_solid({-20, -20, -20}, {20, 20, 20}).boundaries();
  hollow.push_back(Shell{solid::testing::turned_over(plate.boundaries().front().faces)});
  const auto triangles_volume = [](std::span<const Shell> shells, double chord) {
    double sum = 0.0;
    for (const Shell& shell : shells)
      for (const topology::MeshedFace& face : solid::tessellate_operand(chord, shell.faces))
        sum += face.surface_handle().read([&](const topology::FaceMesh& m) {
          EXPECT_TRUE(m.has_value());
          return m ? (face.orientation() ? mesh::volume(*m) : -mesh::volume(*m)) : 0.0;
        });
    return sum;
  };
  const auto meshed_by = [](const auto& work) {
    const std::uint64_t before = meshing::face_mesh_cache_counts().meshed;
    work();
    return meshing::face_mesh_cache_counts().meshed - before;
  };
  std::size_t curved = 0, loops = 0;
  for (const topology::Face& face : plate.boundaries().front().faces) {
    const bool plane = face.surface_handle().read(
        [](const geometry::Surface& s) { return std::holds_alternative<geometry::Plane>(s.kind); });
    curved += plane ? 0 : 1;
    loops += face.boundaries().size();
  }
  ASSERT_GE(loops, plate.boundaries().front().faces.size() + 4);  // two hole loops on top and bottom
  const double walls = 2.0 * 2.0 * std::numbers::pi;
  for (const auto& [shells, exact] : {std::pair{std::span<const Shell>(plate.boundaries()), 200.0 - walls},
                                      std::pair{std::span<const Shell>(hollow), 64000.0 - 200.0 + walls}}) {
    meshing::clear_face_mesh_cache();
    double by_loops = 0.0;
    EXPECT_EQ(meshed_by([&] { by_loops = solids_mesh_volume(shells, 0.01); }), curved);
    const double by_triangles = triangles_volume(shells, 0.01);
    EXPECT_NEAR(by_loops, by_triangles, 1e-12 * exact);
    EXPECT_NEAR(by_loops, exact, 1e-3 * exact);
  }
}

// The ladder's check of a result takes the faces a boolean made from their
// surfaces and edges, meshing none of them, and comes out where the mesh at
// the check's chord does, within that mesh's own error (about chord /
// radius of the curved part), with the same verdict; the operands are
// still summed over the meshes the boolean made of them.
TEST(BooleanCalls, TheCheckMeasuresResultsWithoutMeshesAndKeepsTheVerdict) {
  const auto meshed_by = [](const auto& work) {
    const std::uint64_t before = meshing::face_mesh_cache_counts().meshed;
    work();
    return meshing::face_mesh_cache_counts().meshed - before;
  };
  const Solid block = box_solid({0, 0, 0}, {10, 10, 10});
  const Solid post = Solid::new_unchecked({Shell{solid::testing::cylinder(5, 5, 2, -1, 12)}});
  const Solid z = Solid::new_unchecked({Shell{solid::testing::cylinder(0, 0, 2, -5, 10)}});
  const Solid x = transform_solid(Solid::new_unchecked({Shell{solid::testing::cylinder(0, 0, 1.5, -5, 10)}}),
                                  core::Matrix4::from_axis_angle({0, 1, 0}, std::numbers::pi / 2));
  const struct {
    const char* name;
    const Solid& a;
    const Solid& b;
    api::BooleanKind kind;
  } cases[] = {
      {"box minus through cylinder", block, post, api::BooleanKind::Cut},
      {"crossing cylinders united", z, x, api::BooleanKind::Union},
      {"crossing cylinders intersected", z, x, api::BooleanKind::Intersect},
  };
  constexpr double kChord = 0.02, kOperandChord = 0.002;
  for (const auto& c : cases) {
    meshing::clear_face_mesh_cache();
    const BooleanSolid r = c.kind == api::BooleanKind::Cut ? boolean_difference(c.a.boundaries(), c.b, kOperandChord)
                           : c.kind == api::BooleanKind::Union
                               ? boolean_union(c.a.boundaries(), c.b.boundaries(), kOperandChord)
                               : boolean_intersection(c.a.boundaries(), c.b.boundaries(), kOperandChord);
    ASSERT_TRUE(r) << c.name;
    double va = 0.0, vb = 0.0, checked = 0.0;
    const bool ruled = solid::ruled_grids_fit(c.a.boundaries(), c.b.boundaries());
    EXPECT_EQ(meshed_by([&] {
                va = solids_check_volume(c.a.boundaries(), kOperandChord, kOperandChord, ruled);
                vb = solids_check_volume(c.b.boundaries(), kOperandChord, kOperandChord, ruled);
                checked = solids_check_volume(r->boundaries(), kChord, kOperandChord, ruled);
              }),
              0u)
        << c.name;
    EXPECT_EQ(va, solids_mesh_volume(c.a.boundaries(), kOperandChord, kOperandChord, ruled)) << c.name;
    const double meshed = solids_mesh_volume(r->boundaries(), kChord, kOperandChord, ruled);
    EXPECT_NE(checked, meshed) << c.name;
    EXPECT_NEAR(checked, meshed, 0.01 * std::abs(meshed)) << c.name;
    EXPECT_EQ(plausible_volume(c.kind, checked, va, vb), plausible_volume(c.kind, meshed, va, vb)) << c.name;
    EXPECT_TRUE(plausible_volume(c.kind, checked, va, vb)) << c.name;
  }
}

TEST(BooleanCalls, ABodyMassPropertiesRefuseHasNoVolume) {
  EXPECT_FALSE(solid_volume(Solid::new_unchecked({})));
}

TEST(BooleanCalls, TouchAlongALineIsExplainedWithAdvice) {
  const KernelError e = non_manifold_touch_error("cut", "the detail");
  EXPECT_EQ(e.message,
            "boolean cut failed: the detail; the result would touch itself along that line (a "
            "non-manifold edge), which a solid cannot represent");
  EXPECT_EQ(e.hint, "move the bodies apart or let them overlap (e.g. by 0.01 mm) so the faces cross "
                    "instead of touching");
  EXPECT_EQ(e.kind, KernelErrorKind::Invalid);
}

}  // namespace
}  // namespace vantorel::kernel::adapter

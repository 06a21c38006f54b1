#include "kernel/solid/pipeline/operand_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/solid/classify/classification.hpp"
#include "kernel/solid/intersection/pair_intersection.hpp"
#include "kernel/solid/loops_store/preparation.hpp"
#include "kernel/solid/pipeline/phase_jobs.hpp"
#include "kernel/solid/pipeline/test_solids.hpp"
#include "kernel/topology/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using topology::MeshedFace;
using topology::MeshedShell;

// A pass that meshes every face except the first `missing`.
TessellationPass fake_pass(std::size_t missing, int& calls) {
  return [missing, &calls](std::span<const topology::Face> faces,
                           const mesh::TessellationOptions&) {
    ++calls;
    MeshedShell shell;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      topology::FaceMesh m;
      if (i >= missing) m = mesh::PolygonMesh{};
      shell.faces.push_back(
          MeshedFace::new_unchecked({}, topology::Shared<topology::FaceMesh>(std::move(m))));
    }
    return shell;
  };
}

TEST(OperandMesh, RetryRunsOnlyForMissingMeshesAndWinsOnlyWhenStrictlyBetter) {
  const auto cube =
      topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, 1),
                                     topology::testing::cube_loops());
  struct Case {
    std::size_t first_missing, retry_missing;
    int retry_calls;
    std::size_t result_missing;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{2, 2, 1, 2}, Case{2, 1, 1, 1}, Case{1, 3, 1, 1}}) {
    int first_calls = 0, retry_calls = 0;
    const double tol = 0.01;
    const auto faces = tessellate_operand_with(tol, cube.faces, fake_pass(c.first_missing, first_calls),
                                               fake_pass(c.retry_missing, retry_calls));
    EXPECT_EQ(first_calls, 1);
    EXPECT_EQ(retry_calls, c.retry_calls) << c.first_missing << " " << c.retry_missing;
    EXPECT_EQ(faces.size(), 6u);
    EXPECT_EQ(count_faces_without_mesh(faces), c.result_missing);
  }
}

TEST(OperandMesh, MeshesACubeAndRefusesTolerancesBelowTheMinimum) {
  const auto cube =
      topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, 1),
                                     topology::testing::cube_loops());
  EXPECT_TRUE(tessellate_operand(0.01, {}).empty());
  const auto faces = tessellate_operand(1e-6, cube.faces);
  ASSERT_EQ(faces.size(), 6u);
  EXPECT_EQ(count_faces_without_mesh(faces), 0u);
  try {
    (void)tessellate_operand(9.9e-7, cube.faces);
    FAIL() << "no stop";
  } catch (const base::KernelPanic& p) {
    EXPECT_EQ(std::string(p.what()), "tolerance must be no less than 0.000001");
  }
}

TEST(OperandMesh, OptionsAreTheBooleansOwn) {
  const mesh::TessellationOptions o = boolean_tessellation_options(0.25);
  EXPECT_FALSE(o.normal_angle_limit);
  EXPECT_EQ(o.split_max_corner_angle, 3.0543261909900763);
  EXPECT_EQ(o.tolerance, 0.25);
  EXPECT_EQ(o.size_tolerance, 0.0);
  EXPECT_EQ(o.search_trials, 100u);
}

std::vector<topology::Face> rational_cylinder(double x, double y, double radius, double bottom,
                                              double height) {
  return testing::cylinder(x, y, radius, bottom, height, true);
}

// What the meshes decide inside a run: the face pairs, the crossing curves
// of each pair (how many, open or closed, how long, where open ones end)
// and which way the operand's mesh faces.
struct MeshDecisions {
  std::vector<CandidatePair> pairs;
  std::vector<std::vector<double>> lengths;       // per pair, ascending
  std::vector<std::vector<int>> closed;           // per pair, ascending
  std::vector<std::vector<Point3>> ends;          // per pair
  bool inverted_a = false, inverted_b = false;
  std::uint64_t polygons = 0;
};

MeshDecisions mesh_decisions(std::span<const topology::Face> a, std::span<const topology::Face> b,
                             double tol, const mesh::TessellationOptions& options) {
  const std::vector<MeshedFace> ma = meshing::triangulate_shells(a, options).faces;
  const std::vector<MeshedFace> mb = meshing::triangulate_shells(b, options).faces;
  const std::vector<WorkingFace> wa = make_working_faces(a), wb = make_working_faces(b);
  MeshDecisions d;
  d.pairs = candidate_pairs(mesh_face_boxes(ma), mesh_face_boxes(mb), face_planes(wa), face_planes(wb), tol);
  const FacePairInputs inputs{ma, mb, wa, wb, tol, 2.0 * tol};
  for (const CandidatePair& p : d.pairs) {
    const std::optional<std::vector<IntersectionRecord>> records = polyline_collisions(inputs, p.a, p.b);
    EXPECT_TRUE(records) << p.a << " " << p.b;
    auto& lengths = d.lengths.emplace_back();
    auto& closed = d.closed.emplace_back();
    auto& ends = d.ends.emplace_back();
    for (const IntersectionRecord& r : records.value_or(std::vector<IntersectionRecord>{})) {
      double length = 0.0;
      for (std::size_t k = 1; k < r.polyline.size(); ++k) length += core::distance(r.polyline[k - 1], r.polyline[k]);
      lengths.push_back(length);
      const bool loop = core::distance(r.polyline.front(), r.polyline.back()) <= tol;
      closed.push_back(loop ? 1 : 0);
      if (!loop) ends.insert(ends.end(), {r.polyline.front(), r.polyline.back()});
    }
    std::sort(lengths.begin(), lengths.end());
    std::sort(closed.begin(), closed.end());
  }
  d.inverted_a = tessellation_is_inverted(ma);
  d.inverted_b = tessellation_is_inverted(mb);
  for (const auto* m : {&ma, &mb})
    for (std::uint64_t n : mesh_face_polygon_counts(*m)) d.polygons += n;
  return d;
}

// The boolean's meshes are chord grids, coarser than the grids with a row
// minimum that display meshes keep, and ruled chord grids (on pairs whose
// curved faces are apart, the only ones that take them) coarser still
// along a cylinder's axis: on the pipeline's fixtures they decide alike,
// the same pairs, the same crossing curves (lengths within a thousandth,
// open ends within a few tolerances) and the same orientation.
TEST(OperandMesh, ChordGridsDecideAsGridsWithTheRowMinimum) {
  constexpr double kTol = 1e-4;
  const testing::SplineBlock top_a = testing::spline_block(2, 0, 1, 0, 1, 0, [](double u, double v) {
    return 0.6 + 0.2 * std::sin(4.0 * u) * std::cos(3.0 * v);
  });
  const testing::SplineBlock top_b = testing::spline_block(2, 0.4, 1.4, 0.3, 1.3, 0.2, [](double u, double v) {
    return 0.65 - 0.2 * std::cos(3.5 * u + 0.4) * std::sin(4.0 * v + 0.3);
  });
  const struct {
    const char* name;
    std::vector<topology::Face> a, b;
  } cases[] = {
      {"box minus through cylinder", testing::box({-2, -2, 0}, {2, 2, 1}),
       testing::turned_over(testing::cylinder(0, 0, 0.5, -1, 3))},
      {"box minus blind cylinder", testing::box({-2, -2, 0}, {2, 2, 1}),
       testing::turned_over(testing::cylinder(0.5, 0.3, 0.7, 0.4, 3))},
      {"overlapping cylinders", testing::cylinder(0, 0, 1, 0, 2), testing::cylinder(0.8, 0.1, 0.6, 0.5, 2)},
      {"box minus through rational cylinder", testing::box({-2, -2, 0}, {2, 2, 1}),
       testing::turned_over(rational_cylinder(0, 0, 0.5, -1, 3))},
      {"box minus blind rational cylinder", testing::box({-2, -2, 0}, {2, 2, 1}),
       testing::turned_over(rational_cylinder(0.5, 0.3, 0.7, 0.4, 3))},
      {"sphere and box", testing::sphere({0, 0, 0}, 1.0, 0.3), testing::box({0, 0, 0}, {2, 2, 2})},
      {"crossing spline tops", top_a.faces, top_b.faces},
  };
  mesh::TessellationOptions rows = boolean_tessellation_options(kTol);
  rows.bending_grids = false;
  rows.chord_grids = false;
  mesh::TessellationOptions ruled = boolean_tessellation_options(kTol);
  ruled.ruled_chord_grids = true;
  for (const auto& c : cases)
    for (const mesh::TessellationOptions& options : {boolean_tessellation_options(kTol), ruled}) {
    if (options.ruled_chord_grids && !curved_faces_apart(c.a, c.b)) continue;
    SCOPED_TRACE(std::string(c.name) + (options.ruled_chord_grids ? ", ruled" : ""));
    const MeshDecisions want = mesh_decisions(c.a, c.b, kTol, rows);
    const MeshDecisions got = mesh_decisions(c.a, c.b, kTol, options);
    EXPECT_LE(got.polygons, want.polygons);
    ASSERT_EQ(got.pairs, want.pairs);
    EXPECT_EQ(got.closed, want.closed);
    EXPECT_EQ(got.inverted_a, want.inverted_a);
    EXPECT_EQ(got.inverted_b, want.inverted_b);
    for (std::size_t p = 0; p < want.pairs.size(); ++p) {
      ASSERT_EQ(got.lengths[p].size(), want.lengths[p].size()) << p;
      for (std::size_t k = 0; k < want.lengths[p].size(); ++k)
        EXPECT_NEAR(got.lengths[p][k], want.lengths[p][k], 1e-3 * want.lengths[p][k]) << p;
      ASSERT_EQ(got.ends[p].size(), want.ends[p].size()) << p;
      for (const Point3& e : got.ends[p]) {
        double nearest = INFINITY;
        for (const Point3& w : want.ends[p]) nearest = std::min(nearest, core::distance(e, w));
        EXPECT_LE(nearest, 10.0 * kTol) << p;
      }
    }
  }
  // The ruled grids leave out the rational sides' rows along their axes.
  EXPECT_LT(mesh_decisions(cases[3].a, cases[3].b, kTol, ruled).polygons * 4,
            mesh_decisions(cases[3].a, cases[3].b, kTol, boolean_tessellation_options(kTol)).polygons);
}

// Ruled decision grids are asked for only where no curved face of one
// operand can meet a curved face of the other (their control net boxes
// apart); a curved kind without a net meets everything.
TEST(OperandMesh, CurvedFacesApartOnlyWhereNoCurvedFacesCanCross) {
  const std::vector<topology::Face> box = testing::box({-2, -2, 0}, {2, 2, 1});
  const std::vector<topology::Face> cylinder = rational_cylinder(0, 0, 0.5, -1, 3);
  const struct {
    const char* name;
    std::vector<topology::Face> a, b;
    bool apart;
  } cases[] = {
      {"box and cylinder", box, cylinder, true},
      {"box and box", box, testing::box({1, 1, 0}, {3, 3, 1}), true},
      {"nothing and cylinder", {}, cylinder, true},
      {"crossing cylinders", cylinder, rational_cylinder(0.8, 0.1, 0.6, 0.5, 2), false},
      {"cylinders side by side", cylinder, rational_cylinder(1.5, 0, 0.5, -1, 3), true},
      // The nets' boxes (squares about the circles) touch, then come apart.
      {"cylinders' boxes touching", cylinder, rational_cylinder(1.0, 0, 0.5, -1, 3), false},
      {"cylinders' boxes just apart", cylinder, rational_cylinder(1.0 + 1e-9, 0, 0.5, -1, 3), true},
      {"sphere and box", testing::sphere({5, 5, 5}, 1.0, 0.3), box, true},
      {"sphere and far cylinder", testing::sphere({5, 5, 5}, 1.0, 0.3), cylinder, false},
      {"revolved and far rational cylinders", testing::cylinder(9, 9, 0.5, -1, 3), cylinder, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(curved_faces_apart(c.a, c.b), c.apart) << c.name;
    EXPECT_EQ(curved_faces_apart(c.b, c.a), c.apart) << c.name;
  }
}

// A rational cylinder about the vertical through (x, y), then turned by
// `angle` about the y axis through (x, y, z).
std::vector<topology::Face> tilted_cylinder(double x, double y, double z, double radius,
                                            double bottom, double height, double angle) {
  TransformMaps maps;
  std::vector<topology::Face> turned;
  transform_shell_faces(rational_cylinder(0, 0, radius, bottom - z, height),
                        core::Matrix4::from_translation({x, y, z}) *
                            core::Matrix4::from_axis_angle({0, 1, 0}, angle),
                        maps, turned);
  return turned;
}

// Ruled decision grids also ask that every plane that can meet a curved
// face cut it square to its rulings, within a sine of 1e-9: a tilted plane
// crosses a side in a curve sampled along the meshes' leader.
TEST(OperandMesh, RuledGridsFitOnlyWherePlanesCutTheRulingsSquare) {
  const double degree = std::numbers::pi / 180.0;
  const std::vector<topology::Face> box = testing::box({-2, -2, 0}, {2, 2, 1});
  const testing::SplineBlock block =
      testing::spline_block(1, 0, 1, 0, 1, 0, [](double u, double v) { return 0.5 + 0.1 * u * v; });
  // A side along x: its rulings lie in the box's top and bottom and cross
  // its ends at x = ±2 square.
  TransformMaps maps;
  std::vector<topology::Face> lying;
  transform_shell_faces(rational_cylinder(0, 0, 0.3, -3, 6),
                        core::Matrix4::from_translation({0, 0, 0.5}) *
                            core::Matrix4::from_axis_angle({0, 1, 0}, std::numbers::pi / 2),
                        maps, lying);
  std::vector<topology::Face> tilted_revolved, far_revolved;
  const core::Matrix4 turn = core::Matrix4::from_axis_angle({0, 1, 0}, 20 * degree);
  TransformMaps maps_near, maps_far;
  transform_shell_faces(testing::cylinder(0, 0, 0.5, -1, 3), turn, maps_near, tilted_revolved);
  transform_shell_faces(testing::cylinder(9, 9, 0.5, -1, 3), turn, maps_far, far_revolved);
  const struct {
    const char* name;
    std::vector<topology::Face> a, b;
    bool fit;
  } cases[] = {
      {"upright cylinder", box, rational_cylinder(0, 0, 0.5, -1, 3), true},
      {"cylinder lying along x", box, lying, true},
      {"tilted by 1e-12", box, tilted_cylinder(0, 0, 0.5, 0.5, -1, 3, 1e-12), true},
      {"tilted by 1e-6", box, tilted_cylinder(0, 0, 0.5, 0.5, -1, 3, 1e-6), false},
      {"tilted by 10 degrees", box, tilted_cylinder(0, 0, 0.5, 0.5, -1, 3, 10 * degree), false},
      {"tilted by 40 degrees", box, tilted_cylinder(0, 0, 0.5, 0.5, -1, 3, 40 * degree), false},
      // No plane of the box comes near it: nothing to cut square.
      {"tilted far off the box", box, tilted_cylinder(9, 9, 0.5, 0.5, -1, 3, 40 * degree), true},
      // A bicubic top has no rulings: only a plane that cannot meet it lets it be.
      {"box across a bicubic top", block.faces, testing::box({0.2, 0.2, 0.3}, {0.8, 0.8, 2}), false},
      {"box beside a bicubic top", block.faces, testing::box({3, 3, 0}, {4, 4, 2}), true},
      // A revolved line has no net: every plane counts as cutting it, square
      // to its axis (moved by the surface's matrix) or not.
      {"upright revolved cylinder", box, testing::cylinder(0, 0, 0.5, -1, 3), true},
      {"tilted revolved cylinder", box, tilted_revolved, false},
      {"tilted revolved cylinder far off", box, far_revolved, false},
      // Nor has an analytic sphere, which has no rulings either.
      {"sphere and far box", testing::sphere({5, 5, 5}, 1.0, 0.3), box, false},
      {"crossing cylinders", rational_cylinder(0, 0, 0.5, -1, 3), rational_cylinder(0.8, 0.1, 0.6, 0.5, 2), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ruled_grids_fit(c.a, c.b), c.fit) << c.name;
    EXPECT_EQ(ruled_grids_fit(c.b, c.a), c.fit) << c.name;
    const std::vector<topology::Shell> sa{topology::Shell{c.a}}, sb{topology::Shell{c.b}};
    EXPECT_EQ(ruled_grids_fit(sa, sb), c.fit) << c.name;
  }
}

// Every face mesh's points and polygon sizes.
std::vector<std::vector<double>> mesh_prints(const std::vector<MeshedFace>& faces) {
  std::vector<std::vector<double>> out;
  for (const MeshedFace& f : faces) {
    std::vector<double>& print = out.emplace_back();
    f.surface_handle().read([&](const topology::FaceMesh& m) {
      if (m)
        for (const Point3& p : m->positions) print.insert(print.end(), {p.x, p.y, p.z});
    });
    for (std::uint64_t n : mesh_face_polygon_counts(std::vector<MeshedFace>{f}))
      print.push_back(static_cast<double>(n));
  }
  return out;
}

// The pipeline's operand meshes of a box minus a cylinder: the slender
// grid's to the last bit once the cylinder is tilted, the ruled grid's
// (which differ) upright.
TEST(OperandMesh, TiltedCylindersKeepTheSlenderDecisionGrid) {
  constexpr double kTol = 1e-4;
  const std::vector<topology::Face> box = testing::box({-2, -2, 0}, {2, 2, 1});
  for (const double degrees : {0.0, 10.0, 20.0, 30.0, 40.0}) {
    const std::vector<topology::Face> tool = testing::turned_over(
        tilted_cylinder(0.2, 0.1, 0.5, 0.5, -1, 3, degrees * std::numbers::pi / 180.0));
    const bool ruled = degrees == 0.0;
    const auto [ma, mb] = mesh_operands(kTol, box, tool);
    EXPECT_EQ(mesh_prints(ma), mesh_prints(tessellate_operand(kTol, box, ruled))) << degrees;
    const auto want = mesh_prints(tessellate_operand(kTol, tool, ruled));
    EXPECT_EQ(mesh_prints(mb), want) << degrees;
    if (ruled) {
      EXPECT_NE(want, mesh_prints(tessellate_operand(kTol, tool, false)));
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::solid

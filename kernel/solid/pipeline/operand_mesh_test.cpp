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
#include "kernel/solid/classify/interior_point.hpp"
#include "kernel/solid/loops_store/pair_intersection.hpp"
#include "kernel/solid/loops_store/preparation.hpp"
#include "kernel/solid/pipeline/boolean_pipeline.hpp"
#include "kernel/solid/pipeline/phase_jobs.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/testing/test_solids.hpp"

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

// Which way each side's mesh faces, and how many polygons both hold.
template <class Decisions>
void note_meshes(Decisions& d, const std::vector<MeshedFace>& ma, const std::vector<MeshedFace>& mb) {
  d.inverted_a = tessellation_is_inverted(ma);
  d.inverted_b = tessellation_is_inverted(mb);
  for (const auto* m : {&ma, &mb})
    for (std::uint64_t n : mesh_face_polygon_counts(*m)) d.polygons += n;
}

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
  note_meshes(d, ma, mb);
  return d;
}

// The same candidate pairs and, in each, the same crossing curves: as many,
// as many closed, lengths within a thousandth, open ends within a few
// tolerances.
void expect_same_crossings(const MeshDecisions& got, const MeshDecisions& want, double tol) {
  ASSERT_EQ(got.pairs, want.pairs);
  EXPECT_EQ(got.closed, want.closed);
  for (std::size_t p = 0; p < want.pairs.size(); ++p) {
    ASSERT_EQ(got.lengths[p].size(), want.lengths[p].size()) << p;
    for (std::size_t k = 0; k < want.lengths[p].size(); ++k)
      EXPECT_NEAR(got.lengths[p][k], want.lengths[p][k], 1e-3 * want.lengths[p][k]) << p;
    ASSERT_EQ(got.ends[p].size(), want.ends[p].size()) << p;
    for (const Point3& e : got.ends[p]) {
      double nearest = INFINITY;
      for (const Point3& w : want.ends[p]) nearest = std::min(nearest, core::distance(e, w));
      EXPECT_LE(nearest, 10.0 * tol) << p;
    }
  }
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
    expect_same_crossings(got, want, kTol);
    EXPECT_EQ(got.inverted_a, want.inverted_a);
    EXPECT_EQ(got.inverted_b, want.inverted_b);
  }
  // The ruled grids leave out the rational sides' rows along their axes.
  EXPECT_LT(mesh_decisions(cases[3].a, cases[3].b, kTol, ruled).polygons * 4,
            mesh_decisions(cases[3].a, cases[3].b, kTol, boolean_tessellation_options(kTol)).polygons);
}

// Rational sides decide as revolved ones of the same placement, on chord
// grids and on grids with the row minimum alike: the same pairs, and in each
// the same crossing curves (lengths within a thousandth, open ends within a
// few tolerances). Both meshes of two upright cylinders of the same height
// step share their row heights, so the sides' straight crossings run
// through vertices of both; there they must not fall apart into pieces.
TEST(OperandMesh, OverlappingRationalCylindersDecideAsRevolvedOnes) {
  constexpr double kTol = 1e-4;
  const MeshDecisions want = mesh_decisions(testing::cylinder(0, 0, 1, 0, 2), testing::cylinder(0.8, 0.1, 0.6, 0.5, 2),
                                            kTol, boolean_tessellation_options(kTol));
  // Both side pairs cross in a vertical line from z = 0.5 to 2.
  std::size_t lines = 0;
  for (const std::vector<double>& lengths : want.lengths)
    lines += std::count_if(lengths.begin(), lengths.end(), [](double l) { return std::abs(l - 1.5) < 1e-9; });
  EXPECT_EQ(lines, 2u);
  mesh::TessellationOptions rows = boolean_tessellation_options(kTol);
  rows.bending_grids = false;
  rows.chord_grids = false;
  for (const mesh::TessellationOptions& options : {boolean_tessellation_options(kTol), rows}) {
    SCOPED_TRACE(options.chord_grids ? "chord grids" : "row minimum");
    const MeshDecisions got = mesh_decisions(rational_cylinder(0, 0, 1, 0, 2), rational_cylinder(0.8, 0.1, 0.6, 0.5, 2),
                                             kTol, options);
    expect_same_crossings(got, want, kTol);
  }
}

// Ruled decision grids are asked for only where no curved face of one
// operand can meet a curved face of the other (their control net boxes
// apart); a curved kind without a net meets everything.
// A square from (0, 0) to (side, side) in z = 0 on the bilinear patch over
// the unit square: past the patch's range the surface runs on as its end
// pieces extended, and the face with it.
std::vector<topology::Face> square_past_its_patch(double side) {
  const topology::Surface patch(geometry::BsplineSurface<Point3>(
      geometry::KnotVec::bezier_knots(1), geometry::KnotVec::bezier_knots(1),
      {{Point3(0, 0, 0), Point3(0, 1, 0)}, {Point3(1, 0, 0), Point3(1, 1, 0)}}));
  const topology::Vertex a(Point3(0, 0, 0)), b(Point3(side, 0, 0)), c(Point3(side, side, 0)),
      d(Point3(0, side, 0));
  const auto line = [](const topology::Vertex& p, const topology::Vertex& q) {
    return topology::Edge(p, q, topology::Curve(geometry::Line<Point3>{p.point(), q.point()}));
  };
  return {topology::Face::new_unchecked({topology::Wire{line(a, b), line(b, c), line(c, d), line(d, a)}},
                                        topology::Shared<topology::Surface>(patch))};
}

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
      // The square runs on past its patch through the cylinder.
      {"a spline face past its patch and a cylinder through it", square_past_its_patch(3),
       rational_cylinder(2, 2, 0.3, -1, 2), false},
      {"a spline face within its patch and that cylinder", square_past_its_patch(1),
       rational_cylinder(2, 2, 0.3, -1, 2), true},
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

// A sphere placed by `m` (its centre and radius in its own frame).
std::vector<topology::Face> placed_sphere(Point3 centre, double radius, const core::Matrix4& m) {
  return {topology::Face::new_unchecked(
      {}, topology::Shared<topology::Surface>(geometry::SphericalSurface{geometry::Sphere{centre, radius}, m, true}))};
}

// A closed cylinder about the z axis whose sides lie on a line revolved
// from z = 0 to z = `line_top` only: the sides reach past the line's end to
// the top at z = h, as an imported cylinder's unit line does where the
// import's cover misses the face's extent.
std::vector<topology::Face> cylinder_past_its_line(double radius, double h, double line_top) {
  std::vector<topology::Face> faces = topology::testing::closed_cylinder(radius, h).faces;
  const topology::Shared<topology::Surface> short_side(topology::Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{
          geometry::Curve(geometry::Line<Point3>{Point3(radius, 0, 0), Point3(radius, 0, line_top)}),
          geometry::Revolution{Point3(0, 0, 0), core::Vector3(0, 0, 1)}}}));
  for (std::size_t k = 2; k < faces.size(); ++k)
    faces[k] = topology::Face::new_unchecked(faces[k].boundaries(), short_side);
  return faces;
}

// The same cylinder on a straight spline profile (degree 1) from z = 0 to
// `profile_top`: a spline, unlike a line, is not stretched to the face, so
// sides reaching past its end count as meeting everything.
std::vector<topology::Face> cylinder_on_spline_profile(double radius, double h, double profile_top) {
  std::vector<topology::Face> faces = topology::testing::closed_cylinder(radius, h).faces;
  const geometry::BsplineCurve<Point3> profile(geometry::KnotVec::bezier_knots(1),
                                               {Point3(radius, 0, 0), Point3(radius, 0, profile_top)});
  const topology::Shared<topology::Surface> side(topology::Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{geometry::Curve(profile),
                                  geometry::Revolution{Point3(0, 0, 0), core::Vector3(0, 0, 1)}}}));
  for (std::size_t k = 2; k < faces.size(); ++k)
    faces[k] = topology::Face::new_unchecked(faces[k].boundaries(), side);
  return faces;
}

// A flat ring about the z axis from radius `inner` to `outer` on a line
// revolved from `inner` to `line_end` only: the ring reaches past the line
// across the axis, where the axis does not show the line's parameter.
std::vector<topology::Face> ring_past_its_line(double inner, double outer, double line_end) {
  using topology::testing::half_circle;
  const topology::Vertex o0(Point3(outer, 0, 0)), o1(Point3(-outer, 0, 0));
  const topology::Vertex i0(Point3(inner, 0, 0)), i1(Point3(-inner, 0, 0));
  const topology::Wire rim{topology::Edge(o0, o1, half_circle(outer, 0, 0)),
                           topology::Edge(o1, o0, half_circle(outer, 0, std::numbers::pi))};
  const topology::Wire hole{topology::Edge(i0, i1, half_circle(inner, 0, 0)),
                            topology::Edge(i1, i0, half_circle(inner, 0, std::numbers::pi))};
  const topology::Surface ring(geometry::RevolutedCurve{geometry::RevolutionSurface{
      geometry::Curve(geometry::Line<Point3>{Point3(inner, 0, 0), Point3(line_end, 0, 0)}),
      geometry::Revolution{Point3(0, 0, 0), core::Vector3(0, 0, 1)}}});
  return {topology::Face::new_unchecked({rim, hole.inverse()}, topology::Shared<topology::Surface>(ring))};
}

// The clearance every face pair of two operands keeps, from where each
// face lies; 0 where two may meet.
TEST(OperandMesh, FacesKeepTheClearanceTheirBoundsProve) {
  const double sqrt2 = std::sqrt(2.0), sqrt3 = std::sqrt(3.0);
  const struct {
    const char* name;
    std::vector<topology::Face> a, b;
    double clearance;
  } cases[] = {
      {"nested balls", testing::sphere({0, 0, 0}, 5), testing::sphere({0, 0, 0}, 2), 3.0},
      {"nested balls off centre", testing::sphere({0, 0, 0}, 5), testing::sphere({1, 0, 0}, 2), 2.0},
      {"disjoint balls", testing::sphere({0, 0, 0}, 1), testing::sphere({5, 0, 0}, 1), 3.0},
      // Their boxes meet; the spheres do not.
      {"disjoint balls on a diagonal", testing::sphere({0, 0, 0}, 1), testing::sphere({1.5, 1.5, 1.5}, 1),
       1.5 * sqrt3 - 2.0},
      {"touching balls", testing::sphere({0, 0, 0}, 1), testing::sphere({2, 0, 0}, 1), 0.0},
      {"overlapping balls", testing::sphere({0, 0, 0}, 1), testing::sphere({1, 0, 0}, 1), 0.0},
      {"a ball and a box that cuts it", testing::sphere({0, 0, 0}, 1), testing::box({0, 0, 0}, {2, 2, 2}), 0.0},
      {"a box inside a ball", testing::box({-1, -1, -1}, {1, 1, 1}), testing::sphere({0, 0, 0}, 3), 3.0 - sqrt3},
      {"a ball inside a box", testing::sphere({0, 0, 0}, 1), testing::box({-3, -3, -3}, {3, 3, 3}), 2.0},
      // The matrix turns the first sphere's centre from (3, 0, 0) to (0, −3, 0).
      {"a ball turned away", testing::sphere({3, 0, 0}, 1, std::numbers::pi), testing::sphere({3, 0, 0}, 1),
       3.0 * sqrt2 - 2.0},
      {"a ball scaled with its frame", placed_sphere({1, 0, 0}, 1, core::Matrix4::from_scale(2.0)),
       testing::sphere({0, 0, 0}, 7), 3.0},
      {"an ellipsoid far off", placed_sphere({10, 0, 0}, 1, core::Matrix4::from_nonuniform_scale(1, 2, 1)),
       testing::sphere({0, 0, 0}, 1), 0.0},
      {"a revolved cylinder inside a ball", testing::cylinder(0, 0, 0.5, -1, 2), testing::sphere({0, 0, 0}, 3),
       3.0 - std::sqrt(1.5)},
      {"a rational cylinder inside a ball", rational_cylinder(0, 0, 0.5, -1, 2), testing::sphere({0, 0, 0}, 3),
       3.0 - std::sqrt(1.5)},
      {"a cylinder through a ball", testing::cylinder(0, 0, 0.5, -5, 10), testing::sphere({0, 0, 0}, 3), 0.0},
      // The sides run through the ball, far past their line's end.
      {"a cylinder's sides past their line through a ball", cylinder_past_its_line(0.5, 2, 0.25),
       testing::sphere({0.5, 0, 1}, 0.1), 0.0},
      {"a cylinder's sides past their line inside a ball", cylinder_past_its_line(0.5, 2, 0.25),
       testing::sphere({0, 0, 1}, 3), 3.0 - std::sqrt(1.5)},
      {"a cylinder on a spline profile inside a ball", cylinder_on_spline_profile(0.5, 2, 2),
       testing::sphere({0, 0, 1}, 3), 3.0 - std::sqrt(1.5)},
      {"a cylinder's sides past their spline profile inside a ball", cylinder_on_spline_profile(0.5, 2, 0.25),
       testing::sphere({0, 0, 1}, 3), 0.0},
      {"a flat ring past its line through a ball", ring_past_its_line(0.2, 1, 0.3),
       testing::sphere({0.8, 0, 0}, 0.05), 0.0},
      {"a spline face past its patch through a ball", square_past_its_patch(3),
       testing::sphere({2, 2, 0}, 0.1), 0.0},
      {"a spline face within its patch beside a ball", square_past_its_patch(1),
       testing::sphere({2, 2, 0}, 0.1), std::sqrt(2.0) - 0.1},
      {"boxes side by side", testing::box({0, 0, 0}, {1, 1, 1}), testing::box({3, 0, 0}, {4, 1, 1}), 2.0},
      {"no faces", {}, testing::sphere({0, 0, 0}, 1), 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(faces_clearance(c.a, c.b), c.clearance, 1e-12) << c.name;
    EXPECT_NEAR(faces_clearance(c.b, c.a), c.clearance, 1e-12) << c.name;
    const std::vector<topology::Shell> sa{topology::Shell{c.a}}, sb{topology::Shell{c.b}};
    for (const double tol : {1e-3, 0.1})
      EXPECT_EQ(decision_chord(tol, sa, sb), decision_chord(tol, c.a, c.b)) << c.name << " " << tol;
  }
}

// A pair apart by more than eight of the rung's tolerances meshes at an
// eighth of its clearance, at most a hundred tolerances; any nearer pair at
// the tolerance itself.
TEST(OperandMesh, TheDecisionChordKeepsEightChordsOfClearance) {
  constexpr double kTol = 1e-3;
  const auto beside = [](double gap) { return testing::sphere({2.0 + gap, 0, 0}, 1); };
  const std::vector<topology::Face> ball = testing::sphere({0, 0, 0}, 1);
  // The gap comes back as the centres' distance less both radii.
  EXPECT_NEAR(decision_chord(kTol, ball, beside(8.8 * kTol)), 1.1 * kTol, 1e-15);
  EXPECT_EQ(decision_chord(kTol, ball, beside(7.2 * kTol)), kTol);
  EXPECT_EQ(decision_chord(kTol, ball, beside(0.0)), kTol);
  EXPECT_NEAR(decision_chord(kTol, ball, beside(0.4)), 0.05, 1e-15);
  EXPECT_DOUBLE_EQ(decision_chord(kTol, ball, beside(5.0)), 100.0 * kTol);
}

// The reference decision meshes switch every lever off (the row minimum
// back, no ruled grid, the rung's own chord), and the face-mesh cache keeps
// the meshes of the two modes apart: a lever mesh asked for again after the
// reference one is the lever mesh, not the reference one handed back.
TEST(OperandMesh, ReferenceDecisionMeshesTurnEveryLeverOffAndKeepTheirOwnMeshes) {
  constexpr double kTol = 1e-3;
  struct Restore {
    ~Restore() { set_reference_decision_meshes(false); }
  } restore;
  const std::vector<topology::Face> block = testing::box({-2, -2, 0}, {2, 2, 1});
  const std::vector<topology::Face> hole = testing::turned_over(testing::cylinder(0, 0, 0.5, -1, 3));
  const std::vector<topology::Face> ball = testing::sphere({0, 0, 0}, 1);
  const std::vector<topology::Face> far_ball = testing::sphere({7, 0, 0}, 1);
  const auto polygons = [&](bool ruled) {
    std::uint64_t n = 0;
    for (std::uint64_t k : mesh_face_polygon_counts(tessellate_operand(kTol, hole, ruled))) n += k;
    return n;
  };
  ASSERT_TRUE(ruled_grids_fit(block, hole));
  ASSERT_DOUBLE_EQ(decision_chord(kTol, ball, far_ball), 100.0 * kTol);
  const std::uint64_t lean = polygons(true);
  set_reference_decision_meshes(true);
  EXPECT_FALSE(boolean_tessellation_options(kTol).chord_grids);
  EXPECT_FALSE(ruled_grids_fit(block, hole));
  EXPECT_EQ(decision_chord(kTol, ball, far_ball), kTol);
  const std::uint64_t reference = polygons(true);  // ruled asked for, as a stale caller might
  set_reference_decision_meshes(false);
  EXPECT_GT(reference, 2 * lean);
  EXPECT_EQ(polygons(true), lean);
  EXPECT_TRUE(ruled_grids_fit(block, hole));
}

// What an operand pair's meshes at `chord` decide at the rung's tolerance:
// the crossings of the candidate pairs, which faces of each side the other
// holds, and which way each mesh faces.
struct ApartDecisions {
  std::size_t crossings = 0;
  std::vector<bool> held_a, held_b;
  bool inverted_a = false, inverted_b = false;
  std::uint64_t polygons = 0;
  friend bool operator==(const ApartDecisions& x, const ApartDecisions& y) {
    return x.crossings == y.crossings && x.held_a == y.held_a && x.held_b == y.held_b &&
           x.inverted_a == y.inverted_a && x.inverted_b == y.inverted_b;
  }
};

ApartDecisions apart_decisions(std::span<const topology::Face> a, std::span<const topology::Face> b,
                               double tol, double chord) {
  const std::vector<MeshedFace> ma = tessellate_operand(chord, a), mb = tessellate_operand(chord, b);
  const std::vector<WorkingFace> wa = make_working_faces(a), wb = make_working_faces(b);
  ApartDecisions d;
  const FacePairInputs inputs{ma, mb, wa, wb, tol, 2.0 * tol};
  for (const CandidatePair& p :
       candidate_pairs(mesh_face_boxes(ma), mesh_face_boxes(mb), face_planes(wa), face_planes(wb), tol)) {
    const std::optional<std::vector<IntersectionRecord>> records = polyline_collisions(inputs, p.a, p.b);
    EXPECT_TRUE(records) << p.a << " " << p.b;
    d.crossings += records ? records->size() : 0;
  }
  FaceMeshMap meshes;
  for (std::size_t k = 0; k < wa.size(); ++k) record_face_mesh(meshes, wa[k], ma[k]);
  for (std::size_t k = 0; k < wb.size(); ++k) record_face_mesh(meshes, wb[k], mb[k]);
  const auto held = [&](const std::vector<WorkingFace>& faces, const std::vector<MeshedFace>& other) {
    std::vector<bool> out;
    for (const WorkingFace& f : faces) {
      std::vector<WorkingFace> and_faces, or_faces;
      EXPECT_TRUE(classify_unknown_faces({f}, other, tessellation_is_inverted(other) ? 1 : 0, meshes, tol,
                                         std::nullopt, and_faces, or_faces));
      out.push_back(!and_faces.empty());
    }
    return out;
  };
  d.held_a = held(wa, mb);
  d.held_b = held(wb, ma);
  note_meshes(d, ma, mb);
  return d;
}

// Pairs apart decide on their coarse meshes as on meshes at the rung's
// tolerance: no crossing, every face held or not alike, both meshes facing
// the same way, and the pipeline keeps the faces that decision keeps.
TEST(OperandMesh, PairsApartDecideOnCoarseMeshesAsOnFineOnes) {
  constexpr double kTol = 1e-3;
  const struct {
    const char* name;
    std::vector<topology::Face> a, b;
  } cases[] = {
      {"ball minus a concentric ball", testing::sphere({0, 0, 0}, 5, 0.3),
       testing::turned_over(testing::sphere({0, 0, 0}, 2))},
      {"ball and a ball beside it", testing::sphere({0, 0, 0}, 1), testing::sphere({3, 0.5, 0}, 1, 0.3)},
      {"ball minus a box inside it", testing::sphere({0, 0, 0}, 3),
       testing::turned_over(testing::box({-1, -1, -1}, {1, 1, 1}))},
  };
  const auto volume = [](const std::vector<topology::Face>& faces) {
    return tessellation_volume(tessellate_operand(1e-3, faces));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double chord = decision_chord(kTol, c.a, c.b);
    EXPECT_GE(chord, 50.0 * kTol);
    const ApartDecisions want = apart_decisions(c.a, c.b, kTol, kTol);
    const ApartDecisions got = apart_decisions(c.a, c.b, kTol, chord);
    EXPECT_EQ(got, want);
    EXPECT_LT(got.polygons * 4, want.polygons);
    EXPECT_EQ(want.crossings, 0u);
    std::vector<topology::Face> kept_and, kept_or;
    for (std::size_t k = 0; k < c.a.size(); ++k) (want.held_a[k] ? kept_and : kept_or).push_back(c.a[k]);
    for (std::size_t k = 0; k < c.b.size(); ++k) (want.held_b[k] ? kept_and : kept_or).push_back(c.b[k]);
    const std::optional<PipelineResult> r = run_boolean_pipeline(c.a, c.b, kTol);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->and_faces.size(), kept_and.size());
    ASSERT_EQ(r->or_faces.size(), kept_or.size());
    EXPECT_NEAR(volume(r->and_faces), volume(kept_and), 1e-9 * std::abs(volume(c.a)));
    EXPECT_NEAR(volume(r->or_faces), volume(kept_or), 1e-9 * std::abs(volume(c.a)));
  }
}

}  // namespace
}  // namespace vantorel::kernel::solid

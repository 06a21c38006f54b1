#include "kernel/adapter/bodies/solid_validity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/solid_validity_impl.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/bodies/tessellation_driver_impl.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/adapter/queries/testing/turned_body_test_support.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {
namespace {

using testing::cube_shell;
using testing::cube_with_void;
using testing::inside_out;
using testing::solid_of;
using topology::Shell;
using topology::Solid;

constexpr double kPi = std::numbers::pi;

// The cylinder fixture's side surface faces inwards, against its wires; a
// solid has it reversed.
Shell outward_cylinder() {
  Shell shell{topology::testing::closed_cylinder(2, 5).faces};
  const topology::Shared<geometry::Surface> side(topology::inverted(shell.faces[2].surface()));
  shell.faces[2].set_surface_handle(side);
  shell.faces[3].set_surface_handle(side);
  return shell;
}

// The 10-cube with its top face left out.
Shell open_cube() {
  Shell shell = cube_shell({0, 0, 0}, 10);
  shell.faces.erase(shell.faces.begin() + 1);
  return shell;
}

struct ReportCase {
  const char* name;
  Solid solid;
  std::optional<std::string> message;
  std::uint64_t shells, faces, edges;
};

TEST(ValidityCheck, ReportsTopologyVolumeAndEveryShellsDirection) {
  std::vector<ReportCase> cases;
  cases.push_back({"cube", solid_of({cube_shell({0, 0, 0}, 10)}), std::nullopt, 1, 6, 12});
  cases.push_back({"cylinder with seams", solid_of({outward_cylinder()}), std::nullopt, 1, 4, 6});
  cases.push_back({"block with a hole", solid_of({{topology::testing::block_with_hole().faces}}),
                   std::nullopt, 1, 10, 24});
  cases.push_back({"cube with a void", cube_with_void(), std::nullopt, 2, 12, 24});
  cases.push_back({"island in a void",
                   solid_of({cube_shell({0, 0, 0}, 10), inside_out(cube_shell({1, 1, 1}, 8)),
                             cube_shell({4, 4, 4}, 2)}),
                   std::nullopt, 3, 18, 36});
  cases.push_back({"two separate cubes",
                   solid_of({cube_shell({0, 0, 0}, 10), cube_shell({20, 0, 0}, 2)}), std::nullopt,
                   2, 12, 24});
  // Pieces that touch: a point along the contact lies on both, and
  // neither is a void of the other.
  cases.push_back({"cubes touching along part of an edge",
                   solid_of({cube_shell({0, 0, 0}, 1), cube_shell({1, 1, 0.5}, 1)}), std::nullopt, 2,
                   12, 24});
  cases.push_back({"cube inside out", solid_of({inside_out(cube_shell({0, 0, 0}, 10))}),
                   "solid volume is not positive (-1000.0000)", 1, 6, 12});
  cases.push_back({"void facing outward",
                   solid_of({cube_shell({0, 0, 0}, 10), cube_shell({3, 3, 3}, 4)}),
                   "shell 1 is inside out (volume 64.0000, expected a negative volume for a void)",
                   2, 12, 24});
  cases.push_back({"second cube inside out",
                   solid_of({cube_shell({0, 0, 0}, 10), inside_out(cube_shell({20, 0, 0}, 2))}),
                   "shell 1 is inside out (volume -8.0000, expected a positive volume)", 2, 12, 24});
  cases.push_back({"island inside out",
                   solid_of({cube_shell({0, 0, 0}, 10), inside_out(cube_shell({1, 1, 1}, 8)),
                             inside_out(cube_shell({4, 4, 4}, 2))}),
                   "shell 2 is inside out (volume -8.0000, expected a positive volume)", 3, 18, 36});
  cases.push_back({"open second shell", solid_of({cube_shell({0, 0, 0}, 10), open_cube()}),
                   "shell 1 is not closed (Oriented)", 2, 11, 24});
  cases.push_back({"no shells", solid_of({}), "solid is empty", 0, 0, 0});
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ValidityReport r = validity_check(c.solid, {});
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.valid, !c.message.has_value());
    EXPECT_FALSE(r.warnings.has_value());
    EXPECT_EQ(r.shells, c.shells);
    EXPECT_EQ(r.faces, c.faces);
    EXPECT_EQ(r.edges, c.edges);
  }
}

struct OrientCase {
  const char* name;
  Solid solid;
  std::vector<bool> turned;  // per shell
};

// Each shell is turned by its own volume and its place: outer shells and
// islands outward, voids inward.
TEST(OrientSolidOutward, TurnsExactlyTheShellsThatFaceTheWrongWay) {
  std::vector<OrientCase> cases;
  cases.push_back({"outward cube", solid_of({cube_shell({0, 0, 0}, 10)}), {false}});
  cases.push_back({"cube inside out", solid_of({inside_out(cube_shell({0, 0, 0}, 10))}), {true}});
  cases.push_back({"outer inside out, void inward",
                   solid_of({inside_out(cube_shell({0, 0, 0}, 10)),
                             inside_out(cube_shell({3, 3, 3}, 4))}),
                   {true, false}});
  cases.push_back({"both inside out",
                   solid_of({inside_out(cube_shell({0, 0, 0}, 10)), cube_shell({3, 3, 3}, 4)}),
                   {true, true}});
  cases.push_back({"void listed first, facing outward",
                   solid_of({cube_shell({3, 3, 3}, 4), cube_shell({0, 0, 0}, 10)}),
                   {true, false}});
  cases.push_back({"one of two separate cubes inside out",
                   solid_of({cube_shell({0, 0, 0}, 10), inside_out(cube_shell({20, 0, 0}, 2))}),
                   {false, true}});
  cases.push_back({"cubes touching along part of an edge",
                   solid_of({cube_shell({0, 0, 0}, 1), cube_shell({1, 1, 0.5}, 1)}), {false, false}});
  // Far from the origin: the volume's sign is taken about the body itself.
  cases.push_back({"0.001 cube at 1000, inside out",
                   solid_of({inside_out(cube_shell({1000, 1000, 1000}, 0.001))}), {true}});
  cases.push_back({"0.001 cube at 1000", solid_of({cube_shell({1000, 1000, 1000}, 0.001)}), {false}});
  for (OrientCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::vector<bool>> before = testing::orientations(c.solid);
    const Solid oriented = orient_solid_outward(std::move(c.solid));
    const std::vector<std::vector<bool>> after = testing::orientations(oriented);
    ASSERT_EQ(after.size(), c.turned.size());
    for (std::size_t i = 0; i < after.size(); ++i)
      for (std::size_t k = 0; k < after[i].size(); ++k)
        EXPECT_EQ(after[i][k], before[i][k] != c.turned[i]) << "shell " << i << " face " << k;
    const ValidityReport r = validity_check(oriented, {});
    EXPECT_TRUE(r.valid) << r.message.value_or("");
  }
}

TEST(SolidSignedVolume, SumsTheMeshedFacesOfAllShells) {
  EXPECT_NEAR(solid_signed_volume(cube_with_void().boundaries(), 0.05), 1000.0 - 64.0, 1e-9);
  EXPECT_NEAR(solid_signed_volume(solid_of({outward_cylinder()}).boundaries(), 0.01),
              kPi * 4 * 5, 0.01 * (2 * kPi * 2 * 5 + 8 * kPi));
  const double none = solid_signed_volume({}, 0.05);
  EXPECT_EQ(none, 0.0);
  EXPECT_TRUE(std::signbit(none));
}

// A shell of many faces is measured face by face as it is meshed, a
// meshing a test gives from its whole shell: the volumes agree to the last
// bit, the orientation turns the same shells, with a void (whose meshes
// are kept for the nesting) and without, and the validity check says the
// same. A face the first pass leaves unmeshed has every face measured
// again by the retry.
TEST(SolidSignedVolume, ShellsOfManyFacesMeasureAsMeshedWhole) {
  const ShellTessellator whole = [](std::span<const topology::Face> faces, double tolerance) {
    return tessellate_shells(faces, tolerance);
  };
  const Shell torus{topology::testing::faceted_torus(128, 80).faces};
  ASSERT_GT(torus.faces.size(), 2 * meshing::kShellBlockFaces);
  // A plane without a boundary, which has no mesh, in the second block.
  Shell unmeshable = torus;
  topology::Face& odd = unmeshable.faces[meshing::kShellBlockFaces + 5];
  odd = topology::Face::new_unchecked({}, odd.surface_handle());
  struct Case {
    const char* name;
    Solid solid;
    double tolerance;
  };
  Case cases[] = {
      {"faceted torus", solid_of({torus}), 0.01},
      {"faceted torus turned inside out", solid_of({inside_out(torus)}), 0.05},
      {"faceted torus with a void in its tube",
       solid_of({torus, inside_out(cube_shell({9, -1, -1}, 2))}), 0.01},
      {"faceted torus and its void both inside out",
       solid_of({inside_out(torus), cube_shell({9, -1, -1}, 2)}), 0.01},
      {"faceted torus with a face left unmeshed", solid_of({unmeshable}), 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double read = solid_signed_volume(c.solid.boundaries(), c.tolerance);
    EXPECT_EQ(read, solid_signed_volume_with(c.solid.boundaries(), c.tolerance, whole));
    // A polyhedron inside the torus of its corners, 2π²Rr².
    EXPECT_NEAR(std::fabs(read), 2 * kPi * kPi * 10 * 9, 0.01 * 2 * kPi * kPi * 10 * 9 + 8);
    const std::vector<std::vector<bool>> turned =
        testing::orientations(orient_solid_outward(c.solid));
    EXPECT_EQ(turned, testing::orientations(orient_solid_outward_with(c.solid, whole)));
    EXPECT_GT(
        solid_signed_volume_with(orient_solid_outward(c.solid).boundaries(), c.tolerance, whole),
        0.0);
    const ValidityReport checked = validity_check(c.solid, {});
    const ValidityReport held = validity_check_with(c.solid, {}, whole);
    EXPECT_EQ(checked.valid, held.valid);
    EXPECT_EQ(checked.message, held.message);
  }
}

// The driver's meshes with the faces listed for a shell left without one.
ShellTessellator dropping(std::vector<std::set<std::size_t>> unmeshed) {
  auto shell = std::make_shared<std::size_t>(0);
  return [unmeshed, shell](std::span<const topology::Face> faces, double tolerance) {
    meshing::MeshShell meshed = tessellate_shells(faces, tolerance);
    const std::size_t i = (*shell)++;
    // A cell of its own: the meshed cell may be shared with the face-mesh
    // cache and every other face meshed alike.
    for (std::size_t k : unmeshed.at(i))
      meshed.faces[k].set_surface_handle(topology::Shared<topology::FaceMesh>(std::nullopt));
    return meshed;
  };
}

// Faces that fail to mesh are left out of the signed volume, but a solid
// with such a face is not valid: its volume would be judged without it (the
// 10-cube without its top face still encloses 833.33).
TEST(ValidityCheck, UnmeshedFacesAreLeftOutOfTheVolumeAndMakeTheSolidInvalid) {
  // Volumes are summed about the cube's centre, so each face adds a sixth
  // of the volume.
  const Solid cube = solid_of({cube_shell({0, 0, 0}, 10)});
  EXPECT_NEAR(solid_signed_volume_with(cube.boundaries(), 0.05, dropping({{0}})), 5000.0 / 6,
              1e-9);
  EXPECT_NEAR(solid_signed_volume_with(cube.boundaries(), 0.05, dropping({{1}})), 5000.0 / 6,
              1e-9);
  const ValidityReport top_missing = validity_check_with(cube, {}, dropping({{1}}));
  EXPECT_FALSE(top_missing.valid);
  EXPECT_EQ(top_missing.message, "face 1 did not mesh");

  const Solid void_outward = solid_of({cube_shell({0, 0, 0}, 10), cube_shell({3, 3, 3}, 4)});
  EXPECT_FALSE(validity_check_with(void_outward, {}, dropping({{}, {}})).valid);
  EXPECT_EQ(validity_check_with(void_outward, {}, dropping({{}, {0}})).message,
            "face 6 did not mesh");
}

// The 10-cube with its top face (index 1) on another plane.
Solid cube_with_top_on(geometry::Plane plane) {
  Shell shell = cube_shell({0, 0, 0}, 10);
  shell.faces[1].set_surface_handle(topology::Shared<geometry::Surface>(geometry::Surface(plane)));
  return solid_of({shell});
}

// A face must lie on its own edges, and its surface must evaluate: both
// passed before, with the volume of whatever meshed deciding alone.
TEST(ValidityCheck, FacesOffTheirEdgesOrOnBrokenSurfacesAreInvalid) {
  const geometry::Plane top = std::get<geometry::Plane>(
      cube_shell({0, 0, 0}, 10).faces[1].surface().kind);
  const core::Vector3 up(0, 0, 10);
  const ValidityReport lifted =
      validity_check(cube_with_top_on({top.o + up, top.p + up, top.q + up}), {});
  EXPECT_FALSE(lifted.valid);
  ASSERT_TRUE(lifted.message);
  EXPECT_EQ(lifted.message->rfind("face 1: wire 0 edge 0 lies off the face's surface near (", 0), 0u)
      << *lifted.message;
  EXPECT_NE(lifted.message->find("(distance 10.000)"), std::string::npos) << *lifted.message;

  const double nan = std::nan("");
  for (const geometry::Plane& broken :
       {geometry::Plane{top.o, top.o, top.o}, geometry::Plane{top.o, top.p, {nan, 0, 10}}}) {
    const ValidityReport report = validity_check(cube_with_top_on(broken), {});
    EXPECT_FALSE(report.valid);
    ASSERT_TRUE(report.message);
    EXPECT_EQ(report.message->rfind("face 1: its surface cannot be evaluated", 0), 0u)
        << *report.message;
  }
  // Slightly off stays within the tolerance of the coarse measurement.
  const core::Vector3 nudge(0, 0, 0.01);
  EXPECT_TRUE(validity_check(cube_with_top_on({top.o + nudge, top.p + nudge, top.q + nudge}), {}).valid);
}

struct WireCall {
  std::uint64_t face;
  double contact_tolerance;
  double vertex_radius;
};

WireIssue crossing(std::uint64_t face, std::uint64_t wire_b, bool in_uv) {
  return {std::nullopt, std::nullopt, face, 0, wire_b, 1, 2, core::Point3(1, 2, 3), in_uv};
}
WireIssue sliver(std::uint64_t face, double width) {
  return {std::nullopt, width, face, 0, 0, 0, 2, core::Point3(0.5, 0, 10), false};
}
WireIssue gap(std::uint64_t face, double distance) {
  return {distance, std::nullopt, face, 1, 1, 3, 3, core::Point3(-1, 0, 0.25), false};
}

TEST(ValidityCheck, RunsTheWireCheckOnEveryFaceAndWarnsOfCrossingsAndSlivers) {
  struct WarningCase {
    const char* name;
    std::vector<WireIssue> findings;
    std::optional<std::string> warnings;
  };
  const std::vector<WarningCase> cases{
      {"none", {}, std::nullopt},
      {"only gaps", {gap(4, 0.5), gap(7, 0.25)}, std::nullopt},
      {"one crossing",
       {gap(2, 0.5), crossing(5, 0, true)},
       "1 face boundary crosses itself; first: face 5: boundary wire 0 crosses itself near "
       "(1.000, 2.000, 3.000) (in UV, wire 0 edge 1 / wire 0 edge 2)"},
      {"two crossings and a sliver",
       {sliver(3, 2.5e-5), crossing(6, 1, false), crossing(9, 0, true)},
       "2 face boundaries cross themselves; first: face 6: boundary wires 0 and 1 cross each other "
       "near "
       "(1.000, 2.000, 3.000) (in 3D, wire 0 edge 1 / wire 1 edge 2); 1 face narrower than "
       "tolerance (sliver); first: face 3: sliver face about as narrow as the tolerance near "
       "(0.500, 0.000, 10.000) (wire 0 edge 0 / wire 0 edge 2 at most 2.5e-5 apart)"},
      {"two slivers",
       {sliver(1, 1e-4), sliver(8, 3e-5)},
       "2 faces narrower than tolerance (sliver); first: face 1: sliver face about as narrow as "
       "the tolerance near (0.500, 0.000, 10.000) (wire 0 edge 0 / wire 0 edge 2 at most 1.0e-4 "
       "apart)"},
  };
  const Solid solid = cube_with_void();
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WireCall> calls;
    const FaceWireCheck check = [&](std::uint64_t face, const topology::Face&, double tol_a,
                                    double tol_b, std::vector<WireIssue>& findings) {
      calls.push_back({face, tol_a, tol_b});
      for (const WireIssue& f : c.findings)
        if (f.face == face) findings.push_back(f);
    };
    const ValidityReport r = validity_check(solid, check);
    EXPECT_TRUE(r.valid);
    EXPECT_FALSE(r.message.has_value());
    EXPECT_EQ(r.warnings, c.warnings);
    ASSERT_EQ(calls.size(), 12u);
    // s = the box diagonal √300: contact max(1e-6·s, 1e-5), radius max(√(s·contact), 3·contact).
    const double s = std::sqrt(300.0);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].face, i);
      EXPECT_NEAR(calls[i].contact_tolerance, 1e-6 * s, 1e-18);
      EXPECT_NEAR(calls[i].vertex_radius, std::sqrt(s * 1e-6 * s), 1e-15);
    }
  }
}

TEST(ValidityCheck, TheWireCheckRunsOnlyOnClosedSolidsOfPositiveVolume) {
  int calls = 0;
  const FaceWireCheck check = [&](std::uint64_t, const topology::Face&, double, double,
                                  std::vector<WireIssue>&) { ++calls; };
  EXPECT_FALSE(validity_check(solid_of({open_cube()}), check).valid);
  EXPECT_FALSE(validity_check(solid_of({inside_out(cube_shell({0, 0, 0}, 1))}), check).valid);
  EXPECT_EQ(calls, 0);
}

TEST(WireIssue, DisplaysGapsSliversAndCrossings) {
  const std::pair<WireIssue, std::string> cases[] = {
      {gap(4, 0.1234),
       "face 4: wire 1 edge 3 does not end at its vertex (-1.000, 0.000, 0.250) (gap 0.12)"},
      {sliver(2, 0.00012),
       "face 2: sliver face about as narrow as the tolerance near (0.500, 0.000, 10.000) (wire 0 "
       "edge 0 / wire 0 edge 2 at most 1.2e-4 apart)"},
      {crossing(0, 0, false),
       "face 0: boundary wire 0 crosses itself near (1.000, 2.000, 3.000) (in 3D, wire 0 edge 1 / "
       "wire 0 edge 2)"},
      {crossing(7, 2, true),
       "face 7: boundary wires 0 and 2 cross each other near (1.000, 2.000, 3.000) (in UV, wire 0 "
       "edge 1 / wire 2 edge 2)"},
  };
  for (const auto& [issue, text] : cases) EXPECT_EQ(to_string(issue), text);
}

// A stop gives the crash text and a cancellation the cancelled text, both
// with zero counts; a flag raised while the check ran wins over its result.
TEST(ValidityCheck, ReportsStopsAndCancellationLikeTheAdaptersGuard) {
  const Solid solid = cube_with_void();
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  const FaceWireCheck stopping = [](std::uint64_t face, const topology::Face&, double, double,
                                    std::vector<WireIssue>&) {
    if (face == 7) base::panic("wire 2 of face 7 has no edges");
  };
  EXPECT_EQ(validity_check(solid, stopping),
            ValidityReport::failure("kernel crashed during validity check: wire 2 of face 7 has "
                                    "no edges"));

  // Cancelled while the second shell's first triangulation pass runs.
  std::size_t shells_meshed = 0;
  TriangulationPasses passes = shell_triangulation_passes();
  const TriangulationPass first = passes.first;
  passes.first = [&](std::span<const topology::Face> faces, const mesh::TessellationOptions& o) {
    if (++shells_meshed == 2) token.cancel();
    return first(faces, o);
  };
  const ShellTessellator cancelling = [&](std::span<const topology::Face> faces, double tol) {
    return tessellate_shells_with(faces, tol, passes);
  };
  EXPECT_EQ(validity_check_with(solid, {}, cancelling),
            ValidityReport::failure("the operation was cancelled"));
  EXPECT_EQ(shells_meshed, 2u);
}

TEST(ValidityCheck, ACancellationAfterTheChecksFinishedStillWins) {
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  const FaceWireCheck cancelling = [&](std::uint64_t face, const topology::Face&, double, double,
                                       std::vector<WireIssue>&) {
    if (face == 11) token.cancel();
  };
  EXPECT_EQ(validity_check(cube_with_void(), cancelling),
            ValidityReport::failure("the operation was cancelled"));
}

TEST(ValidityCheck, MeshOnlyBodiesAndShapesThatAreNoSolid) {
  meshing::DisplayMesh mesh;
  mesh.face_ranges = {{0, 0}, {0, 0}};
  mesh.edge_ranges = {{0, 2}, {2, 2}, {4, 2}};
  for (const std::size_t indices : {0u, 2u, 3u}) {
    SCOPED_TRACE(indices);
    mesh.indices.assign(indices, 0u);
    const ValidityReport r = mesh_only_validity(mesh);
    EXPECT_EQ(r.valid, indices >= 3);
    EXPECT_EQ(r.message, indices >= 3 ? std::nullopt
                                      : std::optional<std::string>("mesh-only body without triangles"));
    EXPECT_EQ(r.shells, 1u);
    EXPECT_EQ(r.faces, 2u);
    EXPECT_EQ(r.edges, 3u);
  }
  EXPECT_EQ(not_a_solid_validity(), ValidityReport::failure("not a solid"));
}

using testing::edgeless_ball;

// The driver's meshes, counting the calls and keeping the finest tolerance
// asked for. Faces are meshed no finer than `floor`, so that a tolerance
// that does not follow the body's size fails the test instead of meshing
// for minutes.
struct MeshRequests {
  std::size_t calls = 0;
  double finest = std::numeric_limits<double>::infinity();
};

ShellTessellator recording(std::shared_ptr<MeshRequests> requests, double floor) {
  return [requests, floor](std::span<const topology::Face> faces, double tolerance) {
    ++requests->calls;
    requests->finest = std::fmin(requests->finest, tolerance);
    return tessellate_shells(faces, std::fmax(tolerance, floor));
  };
}

// A shell without edges has no box of vertices and edge samples; its
// surface sizes it instead, so that a large ball is meshed as coarsely
// relative to its size as a small one (at an absolute tolerance, a ball of
// radius 1e5 took minutes and one of 1e8 ran out of memory).
TEST(ValidityCheck, ShellsWithoutEdgesAreMeasuredAtTheirOwnScale) {
  struct Case {
    const char* name;
    Solid solid;
    double radius;
  };
  const double r = 1e8;
  const Case cases[] = {
      {"unit ball", edgeless_ball({0, 0, 0}, 1), 1},
      {"ball of radius 1e5", edgeless_ball({0, 0, 0}, 1e5), 1e5},
      {"ball of radius 1e8 far from the origin", edgeless_ball({3 * r, -2 * r, r}, r), r},
      {"cube beside a ball of radius 1e8",
       solid_of(
           {cube_shell({0, 0, 0}, 10), Shell{edgeless_ball({3 * r, 0, 0}, r).boundaries()[0]}}),
       r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto requests = std::make_shared<MeshRequests>();
    const ValidityReport report =
        validity_check_with(c.solid, {}, recording(requests, 1e-3 * c.radius));
    EXPECT_TRUE(report.valid) << report.message.value_or("");
    EXPECT_GE(requests->finest, 1e-3 * c.radius);
  }
}

// The orientation meshes at the body's scale too, and turns a large ball
// that faces inwards; one whose size overflows is left for the check to
// refuse, without meshing.
TEST(OrientSolidOutward, ShellsWithoutEdgesAreTurnedAtTheirOwnScale) {
  struct Case {
    const char* name;
    Solid solid;
    double radius;
    bool turned;
    std::size_t calls;
  };
  const Case cases[] = {
      {"unit ball", edgeless_ball({0, 0, 0}, 1), 1, false, 1},
      {"ball of radius 1e8 inside out", edgeless_ball({0, 0, 1e8}, 1e8, true), 1e8, true, 1},
      {"ball whose size overflows, inside out", edgeless_ball({0, 0, 0}, 1e308, true), 1e308, false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool before = c.solid.boundaries()[0].faces[0].orientation();
    const auto requests = std::make_shared<MeshRequests>();
    const Solid oriented = orient_solid_outward_with(c.solid, recording(requests, 1e-3 * c.radius));
    EXPECT_EQ(oriented.boundaries()[0].faces[0].orientation() != before, c.turned);
    EXPECT_EQ(requests->calls, c.calls);
    EXPECT_GE(requests->finest, 1e-3 * c.radius);
  }
}

// Sizes and volumes that overflow leave a solid unjudged: it is refused with
// a sentence, never measured at a tolerance that is not a number.
// A dx x dy x dz box at the origin.
Shell box_shell(double dx, double dy, double dz) {
  std::vector<core::Point3> points = topology::testing::cube_points({0, 0, 0}, 1);
  for (core::Point3& p : points) p = core::Point3(p.x * dx, p.y * dy, p.z * dz);
  return Shell{topology::testing::build_shell(points, topology::testing::cube_loops()).faces};
}

// Their volumes are positive as measured, but far below what the rounding of
// their coordinates can resolve.
TEST(ValidityCheck, BodiesThinnerThanTheirCoordinatesRoundingAreFlat) {
  struct Case {
    const char* name;
    Shell shell;
    bool flat;
  };
  const Case cases[] = {
      {"plate 10 x 10 x 0.001", box_shell(10, 10, 1e-3), false},
      {"plate 1e6 x 1e6 x 1", box_shell(1e6, 1e6, 1), false},
      {"plate 10 x 10 x 1e-14", box_shell(10, 10, 1e-14), true},
      {"needle 1e-150 x 1e-150 x 1e150", box_shell(1e-150, 1e-150, 1e150), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GT(solid_signed_volume(std::span(&c.shell, 1), 0.01), 0.0);
    const ValidityReport report = validity_check(solid_of({c.shell}), {});
    EXPECT_EQ(report.valid, !c.flat) << report.message.value_or("");
    if (c.flat) {
      EXPECT_TRUE(report.message && report.message->starts_with("solid is flat: its volume ("));
    }
  }
}

TEST(ValidityCheck, SolidsTooLargeToMeasureAreRefused) {
  struct Case {
    const char* name;
    Solid solid;
    const char* message;
  };
  const Case cases[] = {
      {"ball of radius 1e103", edgeless_ball({0, 0, 0}, 1e103),
       "solid is too large to measure (its volume is not a finite number)"},
      {"ball of radius 5e303", edgeless_ball({0, 0, 0}, 5e303),
       "solid is too large to measure (its volume is not a finite number)"},
      {"ball of radius 1e308", edgeless_ball({0, 0, 0}, 1e308),
       "solid is too large to measure (its size is not a finite number)"},
      {"cube of side 1e103", solid_of({cube_shell({0, 0, 0}, 1e103)}),
       "solid is too large to measure (its volume is not a finite number)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ValidityReport report = validity_check(c.solid, {});
    EXPECT_FALSE(report.valid);
    EXPECT_EQ(report.message, c.message);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

namespace vantorel::kernel::adapter {
namespace {

// A ring whose tube is narrower than the chord its size would be meshed at
// for the volume's sign (0.005 of the diagonal: 0.71 for R 50) is a body
// like any other: valid, and measured to its closed form 2π²Rr².
TEST(SolidValidity, ThinRingsAreValidAndMeasureTheirClosedForm) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  struct Ring {
    double R, r;
  };
  for (const Ring c : {Ring{50, 0.5}, Ring{50, 0.3}, Ring{100, 0.5}, Ring{20, 0.2}, Ring{200, 0.1}}) {
    SCOPED_TRACE("R " + std::to_string(c.R) + " r " + std::to_string(c.r));
    const api::ShapeHandle ring = testing::turned_about_z(ops, api::skin::CircleLoop{{c.R, 0}, c.r});
    const ValidityReport report = validity_check(*solid_from_shape(ring).value(), {});
    EXPECT_TRUE(report.valid) << report.message.value_or("");
    const double whole = 2 * std::numbers::pi * std::numbers::pi * c.R * c.r * c.r;
    EXPECT_NEAR(mass_properties_operation(ring)->volume, whole, 1e-9 * whole);
  }
}

// A piece standing free in a block's hole, where the block uses some of its
// faces reversed (their surfaces facing in, as a boolean leaves a hole's
// sides): a ray from the piece crosses one reversed face and one not, which
// counted each surface's own way read as enclosing it.
TEST(ValidityCheck, FacesUsedReversedCountTheWayTheyAreUsed) {
  const auto reversed_use = [](Shell shell, std::initializer_list<std::size_t> faces) {
    // The same face walked the same way: its wires stored reversed, its
    // surface turned over and the face used reversed.
    for (const std::size_t i : faces) {
      topology::Face& face = shell.faces[i];
      std::vector<topology::Wire> wires;
      for (const topology::Wire& w : face.boundaries()) {
        std::vector<topology::Edge> edges;
        for (auto e = w.end(); e != w.begin();) edges.push_back((--e)->inverse());
        wires.emplace_back(std::move(edges));
      }
      face = topology::Face::new_unchecked(
                 std::move(wires), topology::Shared<geometry::Surface>(topology::inverted(face.surface())))
                 .inverse();
    }
    return shell;
  };
  const Shell block{topology::testing::block_with_hole().faces};
  struct Case {
    const char* name;
    Shell block;
  };
  const Case cases[] = {
      {"the hole's sides reversed", reversed_use(block, {6, 7, 8, 9})},
      {"the outer sides reversed", reversed_use(block, {2, 3, 4, 5})},
      {"top and bottom reversed", reversed_use(block, {0, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Solid solid = solid_of({c.block, cube_shell({1.25, 1.25, 0.25}, 0.5)});
    const ValidityReport report = validity_check(solid, {});
    EXPECT_TRUE(report.valid) << report.message.value_or("");
    const Solid outward = orient_solid_outward(solid);
    for (const Shell& shell : outward.boundaries()) EXPECT_GT(solid_signed_volume({&shell, 1}, 0.01), 0.0);
  }
}

// A thin ring is turned outward only when a mesh its tube allows faces
// inward: the outward turn read its volume's sign at 0.01 of the diagonal,
// where the spline patches a ring is read back as from its own STEP export
// mesh folded onto themselves and read negative, and turned a ring the
// right way out inside out. Read back, a ring R 20 r 0.75 (or R 50 r 0.5)
// then measured its volume negative, and one R 11 r 0.75 about an axis off
// the origin was kept as a mesh 0.74 % small ("solid volume is not
// positive").
TEST(SolidValidity, ThinRingsReadBackFromTheirStepExportStayOutward) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  struct Ring {
    double R, r;
    core::Point3 axis;
  };
  for (const Ring c : {Ring{50, 0.5, {0, 0, 0}}, Ring{20, 0.75, {0, 0, 0}}, Ring{20, 0.75, {3, -1, 2}},
                       Ring{11, 0.75, {3, 0, 0}}}) {
    SCOPED_TRACE("R " + std::to_string(c.R) + " r " + std::to_string(c.r) + " about an axis through x " +
                 std::to_string(c.axis.x));
    api::skin::PlanarProfile profile;
    profile.outer = api::skin::CircleLoop{{c.R, 0}, c.r};
    profile.plane.origin = c.axis;
    profile.plane.x_axis = {1, 0, 0};
    profile.plane.y_axis = {0, 0, 1};
    profile.plane.normal = {0, -1, 0};
    const api::ShapeHandle ring =
        testing::made(ops.revolve(testing::made(ops.sketch_profile(profile)), c.axis, {0, 0, 1}, 360));
    const double whole = 2 * std::numbers::pi * std::numbers::pi * c.R * c.r * c.r;
    const api::KernelResult<std::string> text = ops.step_export(std::span(&ring, 1), "ring");
    ASSERT_TRUE(text.has_value()) << text.error();
    const std::vector<std::uint8_t> bytes(text->begin(), text->end());
    const auto read = ops.direct_edit()->import_step(bytes);
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->bodies.size(), 1u);
    EXPECT_TRUE(read->warnings.empty()) << read->warnings.front();
    EXPECT_NEAR(ops.mass_properties(read->bodies.front().shape)->volume, whole, 1e-9 * whole);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

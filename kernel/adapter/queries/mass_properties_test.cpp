#include "kernel/adapter/queries/mass_properties.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/loft.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/revolve.hpp"
#include "kernel/adapter/modeling/sphere.hpp"
#include "kernel/adapter/modeling/testing/ball_in_block_test_support.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"
#include "kernel/adapter/queries/mass_properties_impl.hpp"
#include "kernel/adapter/queries/testing/turned_body_test_support.hpp"
#include "kernel/adapter/shared_caches.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using testing::cube_shell;
using testing::inside_out;
using testing::made;
using testing::solid_of;

void expect_near(const Point3& p, const Point3& q, double tolerance) {
  EXPECT_NEAR(p.x, q.x, tolerance);
  EXPECT_NEAR(p.y, q.y, tolerance);
  EXPECT_NEAR(p.z, q.z, tolerance);
}

ShapeHandle mesh_only(meshing::BoundingBox box) {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->reason = "open mesh";
  body->mass.bbox = box;
  body->mass.volume = 7.0;
  body->mass.area = 3.0;
  body->mass.centroid = Point3(1, 2, 3);
  return make_mesh_only_handle(body);
}

// Volume, area, centroid and box of exact solids, the signs of their shells
// applied: a reversed body measures negative around the same centroid, a
// void is taken off the volume and added to the area.
TEST(MassProperties, MeasuresExactSolidsWithSignedVolumes) {
  struct Case {
    const char* name;
    topology::Solid solid;
    double volume;
    double area;
    Point3 centroid;
    Point3 max;
  };
  const double pi = std::numbers::pi;
  const Case cases[] = {
      {"unit cube", solid_of({cube_shell({0, 0, 0}, 1)}), 1.0, 6.0, {0.5, 0.5, 0.5}, {1, 1, 1}},
      {"inside out", solid_of({inside_out(cube_shell({0, 0, 0}, 1))}), -1.0, 6.0,
       {0.5, 0.5, 0.5}, {1, 1, 1}},
      {"cube with void", testing::cube_with_void(), 1000.0 - 64.0, 600.0 + 96.0, {5, 5, 5},
       {10, 10, 10}},
      {"cylinder r 2 h 5", solid_of({{solid::testing::cylinder(0, 0, 2, 0, 5)}}), 20.0 * pi,
       8.0 * pi + 20.0 * pi, {0, 0, 2.5}, {2, 2, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelResult<MassProperties> answer =
        mass_properties_operation(make_solid_handle(c.solid));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const MassProperties& m = answer.value();
    // The chord error is extrapolated away on curved faces too.
    EXPECT_NEAR(m.volume, c.volume, 1e-6 * std::abs(c.volume));
    EXPECT_NEAR(m.area, c.area, 1e-6 * c.area);
    expect_near(m.centroid, c.centroid, 1e-6);
    expect_near(m.bbox.max, c.max, 1e-9);
  }
}

TEST(MassProperties, MeshOnlyBodiesAnswerFromTheirStoredRecordWithoutCancellationTest) {
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  token.cancel();
  const KernelResult<MassProperties> stored =
      mass_properties_operation(mesh_only({{0, 0, 0}, {1, 1, 1}}));
  ASSERT_TRUE(stored.has_value()) << stored.error();
  EXPECT_EQ(stored.value().volume, 7.0);
  EXPECT_EQ(stored.value().centroid, Point3(1, 2, 3));

  const KernelResult<MassProperties> empty = mass_properties_operation(mesh_only({}));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), KernelError::invalid("empty mesh-only body"));
}

TEST(MassProperties, RefusesShapesThatAreNoSolidAndSolidsWithoutBox) {
  const topology::Face face = cube_shell({0, 0, 0}, 1).faces[0];
  const KernelResult<MassProperties> of_face = mass_properties_operation(make_face_handle(face));
  ASSERT_FALSE(of_face.has_value());
  EXPECT_EQ(of_face.error().message, kFaceNotSolidMessage);
  EXPECT_EQ(of_face.error().kind, KernelErrorKind::Unsupported);

  const KernelResult<MassProperties> empty = mass_properties_operation(make_solid_handle(solid_of({})));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), KernelError::invalid("empty solid"));
}

// Figures that overflow are refused with a sentence instead of answered as
// NaN or infinite measures.
TEST(MassProperties, RefusesSolidsTooLargeToMeasure) {
  const topology::Solid ball = testing::edgeless_ball({0, 0, 0}, 1e200);
  const struct {
    const char* name;
    topology::Solid solid;
    const char* message;
  } cases[] = {
      {"cube of side 1e103", solid_of({cube_shell({0, 0, 0}, 1e103)}),
       "solid is too large to measure (its volume is not a finite number)"},
      {"ball of radius 1e200", ball, "solid is too large to measure (its volume is not a finite number)"},
      {"cube of side 1.7e308", solid_of({cube_shell({-1e308, -1e308, -1e308}, 1.7e308)}),
       "solid is too large to measure (its size is not a finite number)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelResult<MassProperties> answer = mass_properties_operation(make_solid_handle(c.solid));
    ASSERT_FALSE(answer.has_value()) << answer.value().volume;
    EXPECT_EQ(answer.error(), KernelError::invalid(c.message));
  }
}

// A body of many edges measures its two passes one after the other, a
// small one side by side: prisms over regular polygons of a few sides to
// thousands (24,000 edges) measure their closed forms either way.
TEST(MassProperties, PrismsOfFewAndManySidesMeasureTheirClosedForms) {
  const double pi = std::numbers::pi;
  for (const std::size_t n : {5u, 600u, 8000u}) {
    SCOPED_TRACE(n);
    const double r = 2.0;
    const double h = 3.0;
    const topology::Solid prism = solid_of({topology::Shell{
        topology::testing::polygon_prism(n, r, 1.0, 0.0, -h / 2.0, h / 2.0).faces}});
    const double base =
        0.5 * static_cast<double>(n) * r * r * std::sin(2.0 * pi / static_cast<double>(n));
    const double side = 2.0 * r * std::sin(pi / static_cast<double>(n));
    const KernelResult<MassProperties> answer = mass_properties_operation(make_solid_handle(prism));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_NEAR(answer.value().volume, base * h, 1e-9 * base * h);
    EXPECT_NEAR(answer.value().area, 2.0 * base + static_cast<double>(n) * side * h, 1e-9 * base);
    expect_near(answer.value().centroid, {1.0, 0.0, 0.0}, 1e-9);
  }
}

enum class Failing { Nothing, FinePass, CoarsePass, PlanarBoundaryLost, FirstPassStops, RetryStops, Cancels };

// The coarse pass decides failure: a face the fine pass cannot mesh leaves
// the coarse sums; a face the coarse pass cannot mesh is the error. A planar
// face whose boundary cannot be taken is meshed alone instead. A stop in a
// first pass is answered by meshing the shell again; a stop in that retry,
// or a cancellation after passes that finished, is the operation's answer.
// The first pass hands on the call its face jobs make, so the sums taken
// there come first, and a face it changes afterwards is summed as handed
// back.
TEST(MassProperties, CoarsePassDecidesFailureAndRetriesOnlyWhatFailed) {
  const topology::Solid cylinder = solid_of({{solid::testing::cylinder(0, 0, 2, 0, 5)}});
  const std::vector<topology::Face>& faces = cylinder.boundaries()[0].faces;
  const auto planar = [](const topology::Face& f) {
    return std::holds_alternative<geometry::Plane>(f.surface().kind);
  };
  const auto curved_face = static_cast<std::size_t>(
      std::find_if_not(faces.begin(), faces.end(), planar) - faces.begin());
  const auto planar_face =
      static_cast<std::size_t>(std::find_if(faces.begin(), faces.end(), planar) - faces.begin());
  ASSERT_LT(curved_face, faces.size());
  ASSERT_LT(planar_face, faces.size());
  // The diagonal puts the fine tolerance at 1.5e-4 and the coarse at 6e-4.
  auto is_fine = [](const mesh::TessellationOptions& o) { return o.tolerance < 3e-4; };
  struct Case {
    Failing failing;
    std::optional<KernelError> error;
    int whole_retries;
    int single_retries;
  };
  const Case cases[] = {
      {Failing::Nothing, std::nullopt, 0, 0},
      {Failing::FinePass, std::nullopt, 0, 1},
      {Failing::CoarsePass, KernelError::invalid(std::string(kUntessellatedFaceMessage)), 0, 1},
      {Failing::PlanarBoundaryLost, std::nullopt, 0, 2},
      {Failing::FirstPassStops, std::nullopt, 2, 0},
      {Failing::RetryStops, crash_error("mass properties", "retry stopped"), 2, 0},
      {Failing::Cancels, cancelled_error(), 0, 0},
  };
  std::optional<MassProperties> unfailed;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failing));
    const CancelToken token = CancelToken::make();
    const CancelScope scope(token);
    const TriangulationPasses real = measuring_triangulation_passes();
    std::atomic<int> whole_retries = 0;
    std::atomic<int> single_retries = 0;
    TriangulationPasses passes;
    passes.first = [&](std::span<const topology::Face> f, const mesh::TessellationOptions& o,
                       const meshing::PassAids& aids) {
      if (c.failing == Failing::FirstPassStops || c.failing == Failing::RetryStops)
        base::panic("first pass stopped");
      meshing::MeshShell meshed = real.first(f, o, aids);
      const bool drop = (c.failing == Failing::FinePass && is_fine(o)) ||
                        (c.failing == Failing::CoarsePass && !is_fine(o));
      if (drop)
        meshed.faces[curved_face].set_surface_handle(topology::Shared<topology::FaceMesh>(std::nullopt));
      // Wires gone: the face has no boundary to be summed over.
      if (c.failing == Failing::PlanarBoundaryLost)
        meshed.faces[planar_face] = topology::MeshedFace::new_unchecked(
            {}, topology::Shared<topology::FaceMesh>(std::nullopt));
      if (c.failing == Failing::Cancels) token.cancel();
      return meshed;
    };
    passes.retry = [&](std::span<const topology::Face> f, const mesh::TessellationOptions& o) {
      EXPECT_EQ(o.size_tolerance, 0.0);
      ++(f.size() == 1 ? single_retries : whole_retries);
      if (c.failing == Failing::RetryStops) base::panic("retry stopped");
      meshing::MeshShell meshed = real.retry(f, o);
      if (f.size() == 1 && c.failing != Failing::PlanarBoundaryLost)
        meshed.faces[0].set_surface_handle(topology::Shared<topology::FaceMesh>(std::nullopt));
      return meshed;
    };
    const KernelResult<MassProperties> answer =
        mass_properties_with(make_solid_handle(cylinder), passes, CurvedBodies::kPassesOnly);
    if (c.error) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), *c.error);
    } else {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      if (!unfailed) unfailed = answer.value();
      const double pi = std::numbers::pi;
      // Extrapolated sums agree with the unfailed ones in their last bits;
      // the coarse sums alone keep the coarse chord's error.
      const double near = c.failing == Failing::FinePass ? 1e-3 : 1e-12;
      EXPECT_NEAR(answer.value().volume, unfailed->volume, near * unfailed->volume);
      EXPECT_NEAR(answer.value().area, unfailed->area, near * unfailed->area);
      EXPECT_NEAR(answer.value().volume, 20.0 * pi, std::max(near, 1e-6) * 20.0 * pi);
      if (c.failing == Failing::FinePass) {
        EXPECT_GT(std::abs(answer.value().volume - unfailed->volume), 1e-9 * unfailed->volume);
      }
    }
    EXPECT_EQ(whole_retries.load(), c.whole_retries);
    EXPECT_EQ(single_retries.load(), c.single_retries);
  }
}

// A shell of many faces is summed a block at a time and its faces let go
// of as they are summed; the answer must be the whole shell's to the bit,
// with a face the first pass leaves unmeshed in a later block retried alone.
TEST(MassProperties, ShellsOfManyFacesSumInBlocksAsTheWholeShell) {
  const TriangulationPasses real = measuring_triangulation_passes();
  TriangulationPasses whole = real;
  whole.first = [&](std::span<const topology::Face> f, const mesh::TessellationOptions& o,
                    const meshing::PassAids& aids) {
    meshing::PassAids held = aids;
    held.block_meshed = nullptr;
    return real.first(f, o, held);
  };
  // A face whose first-pass mesh is taken away, in the second block.
  const std::size_t odd = meshing::kShellBlockFaces + 7;
  const auto dropping = [&](const TriangulationPasses& base) {
    TriangulationPasses passes = base;
    passes.first = [&, base](std::span<const topology::Face> f, const mesh::TessellationOptions& o,
                             const meshing::PassAids& aids) {
      meshing::PassAids dropped = aids;
      dropped.read_whole = [&](std::size_t i) { return i != odd && aids.read_whole(i); };
      if (aids.block_meshed)
        dropped.block_meshed = [&](std::size_t first, std::vector<topology::MeshedFace>& block) {
          if (odd >= first && odd < first + block.size())
            block[odd - first] = topology::MeshedFace::new_unchecked(
                {}, topology::Shared<topology::FaceMesh>(std::nullopt));
          aids.block_meshed(first, block);
        };
      meshing::MeshShell meshed = base.first(f, o, dropped);
      if (odd < meshed.faces.size())
        meshed.faces[odd] = topology::MeshedFace::new_unchecked(
            {}, topology::Shared<topology::FaceMesh>(std::nullopt));
      return meshed;
    };
    return passes;
  };
  const topology::Shell torus{topology::testing::faceted_torus(128, 80).faces};
  ASSERT_GT(torus.faces.size(), 2 * meshing::kShellBlockFaces);
  const topology::Shell small{topology::testing::faceted_torus(96, 48).faces};
  ASSERT_GT(small.faces.size(), meshing::kShellBlockFaces);
  const struct {
    const char* name;
    topology::Solid solid;
    bool drop;
  } cases[] = {
      {"faceted torus of three blocks", solid_of({torus}), false},
      {"faceted torus of two blocks", solid_of({small}), false},
      {"a face retried alone", solid_of({torus}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = make_solid_handle(c.solid);
    const KernelResult<MassProperties> blocked =
        mass_properties_with(body, c.drop ? dropping(real) : real, CurvedBodies::kPassesOnly);
    const KernelResult<MassProperties> held =
        mass_properties_with(body, c.drop ? dropping(whole) : whole, CurvedBodies::kPassesOnly);
    ASSERT_TRUE(blocked) << blocked.error();
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(blocked->volume, held->volume);
    EXPECT_EQ(blocked->area, held->area);
    EXPECT_EQ(blocked->centroid.x, held->centroid.x);
    EXPECT_EQ(blocked->centroid.y, held->centroid.y);
    EXPECT_EQ(blocked->centroid.z, held->centroid.z);
    EXPECT_GT(blocked->volume, 0.0);
  }
}

TEST(MassProperties, CentroidOfAZeroVolumeIsTheOrigin) {
  // Two coincident squares in the plane z = 0, facing apart, enclose nothing;
  // every tetrahedron against the origin is flat.
  const topology::Face square = cube_shell({0, 0, 0}, 1).faces[0];
  const KernelResult<MassProperties> answer =
      mass_properties_operation(make_solid_handle(solid_of({{{square, square.inverse()}}})));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer.value().volume, 0.0);
  EXPECT_NEAR(answer.value().area, 2.0, 1e-12);
  EXPECT_EQ(answer.value().centroid, Point3(0, 0, 0));
}

// Sums taken about the body's box centre: a small body far from the origin
// keeps its volume and centroid to the last digits.
TEST(MassProperties, SmallBodiesFarFromTheOriginKeepTheirVolume) {
  struct Case {
    Point3 corner;
    double size;
  };
  // 1e11 is near the largest distance from the origin that a body may have;
  // summed about the origin, a unit cube there loses every digit.
  const Case cases[] = {{{1000, 1000, 1000}, 0.001}, {{1000, 1000, 1000}, 0.01}, {{1e11, 0, 0}, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corner.x + c.size);
    const ShapeHandle body = made(box_operation(c.corner, c.corner + core::Vector3(c.size, c.size, c.size)));
    const KernelResult<MassProperties> m = mass_properties_operation(body);
    ASSERT_TRUE(m.has_value()) << m.error();
    const double volume = c.size * c.size * c.size;
    EXPECT_NEAR(m->volume, volume, 1e-9 * volume);
    EXPECT_NEAR(m->area, 6.0 * c.size * c.size, 1e-9 * c.size * c.size);
    const Point3 centre = c.corner + core::Vector3(c.size, c.size, c.size) / 2.0;
    expect_near(m->centroid, centre, 1e-9 * c.size);
  }
}

std::vector<std::uint8_t> step_fixture(const std::string& path) {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/kernel/adapter/" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A Ø4 through hole near a corner of a large plate.
ShapeHandle drilled_corner() {
  const ShapeHandle plate = made(box_operation({0, 0, 0}, {100, 100, 5}));
  return made(boolean_operation(plate, made(cylinder_operation({5, 5, -1}, {0, 0, 1}, 2, 7)),
                                api::BooleanKind::Cut));
}

// The one body of a STEP file, imported as an exact solid.
ShapeHandle imported(const std::string& path) {
  const auto kernel = make_kernel();
  auto answer = kernel->operations()->direct_edit()->import_step(step_fixture(path));
  if (!answer || answer->bodies.size() != 1) {
    ADD_FAILURE() << path << (answer ? "" : answer.error().message);
    return made(box_operation({0, 0, 0}, {1, 1, 1}));
  }
  EXPECT_FALSE(mesh_only_body(answer->bodies[0].shape)) << path;
  return answer->bodies[0].shape;
}

// The measuring tolerance follows the smallest curvature radius too (a
// body far smaller than the tessellation's finest chord is measured scaled
// up), so slender, small and non-circular curved bodies measure their
// closed forms as closely as the usual ones.
TEST(MassProperties, SlenderAndSmallCurvedBodiesMeasureTheirClosedForms) {
  struct Case {
    const char* name;
    std::function<ShapeHandle()> body;
    double volume;
    double area;
    double relative_error;
  };
  const double pi = std::numbers::pi;
  const auto ball = [](double r) {
    return [r] { return made(sphere_operation({1, -2, 3}, r)); };
  };
  const auto rod = [](double r, double h) {
    return [r, h] { return made(cylinder_operation({0, 0, 0}, {0, 0, 1}, r, h)); };
  };
  const auto ball_row = [&](const char* name, double r) {
    return Case{name, ball(r), 4.0 / 3.0 * pi * r * r * r, 4.0 * pi * r * r, 1e-4};
  };
  const auto rod_row = [&](const char* name, double r, double h) {
    return Case{name, rod(r, h), pi * r * r * h, 2.0 * pi * r * (r + h), 1e-6};
  };
  // The extruded profile: a uniform cubic periodic B-spline on the hexagon
  // of radius 5, its area and perimeter by quadrature, extruded by 10.
  const double spline_area = 54.30700969564927, spline_perimeter = 26.124531862897314;
  // Ramanujan's second perimeter of the ellipse a 20, b 10 (within 1e-10).
  const double h = 1.0 / 9.0;
  const double ellipse_perimeter = pi * 30.0 * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
  const Case cases[] = {
      ball_row("ball r 1", 1.0),
      ball_row("ball r 0.1", 0.1),
      ball_row("ball r 0.01", 0.01),
      ball_row("ball r 1e-4", 1e-4),
      ball_row("ball r 2e-6", 2e-6),
      rod_row("cylinder r 1 h 100", 1, 100),
      rod_row("cylinder r 1 h 1000", 1, 1000),
      rod_row("cylinder r 0.1 h 100", 0.1, 100),
      rod_row("cylinder r 5 h 20", 5, 20),
      // Boundary points placed within the body's size instead of the chord
      // left this hole 4e-4 of its own volume small.
      {"plate 100 x 100 x 5 with a hole r 2", [] { return drilled_corner(); }, 50000.0 - 20.0 * pi,
       2.0 * (10000.0 - 4.0 * pi) + 2000.0 + 20.0 * pi, 1e-9},
      {"elliptic prism a 20 b 10 h 10", [] { return imported("queries/testdata/elliptic_prism.step"); },
       pi * 200.0 * 10.0, 2.0 * pi * 200.0 + 10.0 * ellipse_perimeter, 1e-6},
      {"extruded periodic spline", [] { return imported("import/testdata/periodic_extrusion.step"); },
       10.0 * spline_area, 2.0 * spline_area + 10.0 * spline_perimeter, 1e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelResult<MassProperties> m = mass_properties_operation(c.body());
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_NEAR(m->volume, c.volume, c.relative_error * c.volume);
    EXPECT_NEAR(m->area, c.area, c.relative_error * c.area);
  }
  // Sums scaled back keep the centroid too.
  const KernelResult<MassProperties> tiny = mass_properties_operation(ball(2e-6)());
  ASSERT_TRUE(tiny.has_value()) << tiny.error();
  expect_near(tiny->centroid, {1, -2, 3}, 1e-4 * 2e-6);
}

// A revolved square, a ring and a quarter ring from side 1e-4 to 1e4, and
// cylinders from 10^3 to 10^6 radii long, within 1e-6 of their closed
// forms. A revolution's turn was cut in whole steps taken at each pass on
// their own (the two passes' steps then not in the ratio the extrapolation
// assumes) and with a chord that grew with the root of the radius (a
// square of side 100 came 1.2e-4 low); a slender cylinder's tolerance was
// held at 2e-7 of its length, where both passes gave nearly the same mesh
// (10 % low at 10^6 radii).
TEST(MassProperties, RevolvedAndSlenderBodiesMeasureTheirClosedFormsAtEverySize) {
  struct Case {
    std::string name;
    std::function<KernelResult<ShapeHandle>()> body;
    double volume;
    double area;
  };
  const double pi = std::numbers::pi;
  const auto rectangle = [](double x0, double x1, double z0, double z1) {
    const std::vector<Point3> points{{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
    return make_face_handle(topology::testing::build_shell(points, {{{0, 1, 2, 3}}}).faces.front());
  };
  std::vector<Case> cases;
  for (const double s : {1e-4, 1.0, 1e4}) {
    const std::string side = " side " + std::to_string(s);
    cases.push_back({"revolved square" + side,
                     [=] { return revolve_operation(rectangle(0, s, 0, s), {0, 0, 0}, {0, 0, 1}, 360); },
                     pi * s * s * s, 4.0 * pi * s * s});
    cases.push_back({"revolved ring" + side,
                     [=] { return revolve_operation(rectangle(s, 2 * s, 0, s), {0, 0, 0}, {0, 0, 1}, 360); },
                     3.0 * pi * s * s * s, 12.0 * pi * s * s});
    cases.push_back({"quarter ring" + side,
                     [=] { return revolve_operation(rectangle(s, 2 * s, 0, s), {0, 0, 0}, {0, 0, 1}, 90); },
                     0.75 * pi * s * s * s, 3.0 * pi * s * s + 2.0 * s * s});
  }
  const struct {
    double r, h;
  } rods[] = {{0.01, 1000}, {1, 1e4}, {1, 5e4}, {1, 1e5}, {0.001, 100}, {1, 1e6}};
  for (const auto& [r, h] : rods)
    cases.push_back({"cylinder r " + std::to_string(r) + " h " + std::to_string(h),
                     [=] { return cylinder_operation({0, 0, 0}, {0, 0, 1}, r, h); }, pi * r * r * h,
                     2.0 * pi * r * (r + h)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelResult<ShapeHandle> body = c.body();
    ASSERT_TRUE(body) << body.error().message;
    const KernelResult<MassProperties> m = mass_properties_operation(*body);
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_NEAR(m->volume, c.volume, 1e-6 * c.volume);
    EXPECT_NEAR(m->area, c.area, 1e-6 * c.area);
  }
}

// A profile's integrals over its region (∫dA, ∫u, ∫u², ∫uv, u across and
// v along the axis) and ∮u ds round its boundary: Pappus' theorems give a
// turned body's volume, area and centroid from them.
struct ProfileIntegrals {
  double area = 0.0, u = 0.0, uu = 0.0, uv = 0.0, boundary_u = 0.0;
};

ProfileIntegrals polygon_integrals(const std::vector<core::Point2>& p) {
  ProfileIntegrals m;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const core::Point2 a = p[i], b = p[(i + 1) % p.size()];
    const double c = a.x * b.y - b.x * a.y;
    m.area += c / 2;
    m.u += (a.x + b.x) * c / 6;
    m.uu += (a.x * a.x + a.x * b.x + b.x * b.x) * c / 12;
    m.uv += (a.x * b.y + 2 * a.x * a.y + 2 * b.x * b.y + b.x * a.y) * c / 24;
    m.boundary_u += std::hypot(b.x - a.x, b.y - a.y) * (a.x + b.x) / 2;
  }
  return m;
}

// Turned profiles measure their closed forms to 1e-9, however the profile's
// plane lies: a cone's or a torus's foot points on a profile drawn off the
// coordinate planes were placed up to 1.5e-8 round the axis from their edge
// points, at the profile's own angle and half a turn from it, and such a
// wedge turned 0.5° measured up to 1.1e-6 of its volume high, 90° to 360°
// about 2e-8 (its area up to 1.4e-8, its centroid 8e-7); squares, whose
// sides turn into planes and cylinders, and profiles drawn in the x–z
// plane were right. Read back from their STEP export they measured right
// already, up to 1.1e-6 apart from the bodies they were made from.
TEST(MassProperties, TurnedProfilesMeasurePappusClosedFormsInEveryPlacement) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const double pi = std::numbers::pi;
  struct Profile {
    std::string name;
    api::skin::ProfileLoop loop;
    ProfileIntegrals integrals;
  };
  std::vector<Profile> profiles;
  const auto polygon = [&](std::string name, std::vector<core::Point2> points) {
    std::vector<api::skin::LoopSegment2> segments;
    for (std::size_t i = 1; i <= points.size(); ++i) segments.push_back(api::skin::LineTo{points[i % points.size()]});
    profiles.push_back({std::move(name), testing::path_loop(points[0], segments), polygon_integrals(points)});
  };
  polygon("square (1, 1)-(2, 2)", {{1, 1}, {2, 1}, {2, 2}, {1, 2}});
  polygon("rectangle 1 x 2 at (3, -2.5)", {{3, -2.5}, {4, -2.5}, {4, -0.5}, {3, -0.5}});
  polygon("triangle from the axis", {{0, 0}, {2, 0}, {0.5, 1.5}});
  polygon("triangle at (1, 1)", {{1, 1}, {3, 1}, {1.5, 2.5}});
  {
    const core::Point2 c{4, 1};
    const double r = 0.75, area = pi * r * r;
    profiles.push_back({"circle r 0.75 at (4, 1)", api::skin::CircleLoop{c, r},
                        {area, area * c.x, area * (c.x * c.x + r * r / 4), area * c.x * c.y, 2 * pi * r * c.x}});
  }
  // The axis through `origin` along `along`, the profile drawn towards `across`.
  struct Axis {
    std::string name;
    Point3 origin;
    core::Vector3 across, along;
  };
  const core::Vector3 slanted = core::normalize(core::Vector3(1, 2, 2));
  const Axis axes[] = {
      {"z, drawn in x-z", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
      {"z, drawn towards (1, 1, 0)", {0, 0, 0}, core::normalize(core::Vector3(1, 1, 0)), {0, 0, 1}},
      {"slanted through (3, -1, 2)", {3, -1, 2}, core::normalize(core::cross(slanted, core::Vector3(0, 0, 1))), slanted},
  };
  for (const Axis& axis : axes)
    for (const Profile& profile : profiles)
      for (const double degrees : {0.5, 1.0, 10.0, 90.0, 360.0}) {
        SCOPED_TRACE(axis.name + ", " + profile.name + ", " + std::to_string(degrees) + "°");
        api::skin::PlanarProfile drawn;
        drawn.outer = profile.loop;
        drawn.plane.origin = axis.origin;
        drawn.plane.x_axis = axis.across;
        drawn.plane.y_axis = axis.along;
        drawn.plane.normal = core::cross(axis.across, axis.along);
        const ShapeHandle body = made(ops.revolve(made(ops.sketch_profile(drawn)), axis.origin, axis.along, degrees));
        const bool whole = degrees == 360.0;
        const double turn = whole ? 2 * pi : degrees * pi / 180;
        const ProfileIntegrals& p = profile.integrals;
        const double volume = turn * p.u, area = turn * p.boundary_u + (whole ? 0.0 : 2 * p.area);
        // ∫u cos φ and ∫u sin φ over the turn, towards `across` and the
        // way it turns; ∫v along the axis.
        const core::Vector3 sideways = core::cross(axis.along, axis.across);
        const Point3 centroid = axis.origin + axis.across * ((whole ? 0.0 : std::sin(turn)) * p.uu / volume) +
                                sideways * ((whole ? 0.0 : 1 - std::cos(turn)) * p.uu / volume) +
                                axis.along * (turn * p.uv / volume);
        const auto expect_closed_forms = [&](const ShapeHandle& shape) {
          const KernelResult<MassProperties> m = ops.mass_properties(shape);
          ASSERT_TRUE(m.has_value()) << m.error();
          EXPECT_NEAR(m->volume, volume, 1e-9 * volume);
          EXPECT_NEAR(m->area, area, 1e-9 * area);
          EXPECT_LE(core::distance(m->centroid, centroid), 1e-9 * std::max(1.0, core::distance(centroid, axis.origin)));
        };
        expect_closed_forms(body);
        // A wedge of 1° and a whole turn read back from their STEP export
        // too, whose faces come back as cones, cylinders and tori.
        if (degrees != 1.0 && !whole) continue;
        SCOPED_TRACE("read back");
        const KernelResult<std::string> text = ops.step_export(std::span(&body, 1), "part");
        ASSERT_TRUE(text.has_value()) << text.error();
        const std::vector<std::uint8_t> bytes(text->begin(), text->end());
        const auto read = ops.direct_edit()->import_step(bytes);
        ASSERT_TRUE(read.has_value()) << read.error();
        ASSERT_EQ(read->bodies.size(), 1u);
        expect_closed_forms(read->bodies.front().shape);
      }
}

// The five-point Gauss-Legendre rule on [-1, 1]: nodes and weights.
struct GaussRule {
  std::array<double, 5> nodes, weights;
};
const GaussRule& gauss_legendre_5() {
  static const GaussRule rule = [] {
    const double a = std::sqrt(5.0 - 2.0 * std::sqrt(10.0 / 7.0)) / 3.0;
    const double b = std::sqrt(5.0 + 2.0 * std::sqrt(10.0 / 7.0)) / 3.0;
    const double nodes[5] = {-b, -a, 0.0, a, b};
    const double weights[5] = {(322.0 - 13.0 * std::sqrt(70.0)) / 900.0,
                               (322.0 + 13.0 * std::sqrt(70.0)) / 900.0, 128.0 / 225.0,
                               (322.0 + 13.0 * std::sqrt(70.0)) / 900.0,
                               (322.0 - 13.0 * std::sqrt(70.0)) / 900.0};
    return GaussRule{{nodes[0], nodes[1], nodes[2], nodes[3], nodes[4]},
                     {weights[0], weights[1], weights[2], weights[3], weights[4]}};
  }();
  return rule;
}

// The exact figures of a loft whose side faces each span their surface's
// whole parameter rectangle and whose caps are a circle of radius `r` at
// height `h` over a rectangle of `rectangle_area` at height 0: the sides
// integrated over their own surfaces (Gauss-Legendre, five points on each
// of 32 × 32 panels), the caps in closed form. Volume (1/3)∮ p·n dA,
// first moments (1/2)∮ p_i² n_i dA, area ∮ dA.
struct ExactFigures {
  double volume = 0.0, area = 0.0;
  Point3 centroid;
};

ExactFigures loft_figures(const topology::Solid& solid, double r, double h, double rectangle_area) {
  const auto& [nodes, weights] = gauss_legendre_5();
  constexpr int kPanels = 32;
  const double pi = std::numbers::pi;
  double volume = pi * r * r * h / 3.0, area = pi * r * r + rectangle_area;
  core::Vector3 moment(0.0, 0.0, 0.5 * h * h * pi * r * r);
  for (const topology::Face& face : solid.boundaries().front().faces) {
    const geometry::Surface surface = face.surface();
    if (std::holds_alternative<geometry::Plane>(surface.kind)) continue;
    const auto [ur, vr] = surface.parameter_range();
    const double u0 = ur.first.value, u1 = ur.second.value, v0 = vr.first.value,
                 v1 = vr.second.value;
    const double du = (u1 - u0) / kPanels, dv = (v1 - v0) / kPanels,
                 sign = face.orientation() ? 1.0 : -1.0;
    for (int i = 0; i < kPanels; ++i)
      for (int j = 0; j < kPanels; ++j)
        for (int k = 0; k < 5; ++k)
          for (int l = 0; l < 5; ++l) {
            const double u = u0 + du * (i + 0.5 + 0.5 * nodes[k]),
                         v = v0 + dv * (j + 0.5 + 0.5 * nodes[l]);
            const double weight = weights[k] * weights[l] * 0.25 * du * dv;
            const Point3 p = surface.evaluate(u, v);
            const core::Vector3 n =
                core::cross(surface.u_derivative(u, v), surface.v_derivative(u, v)) * sign;
            volume += weight * (p.x * n.x + p.y * n.y + p.z * n.z) / 3.0;
            area += weight * core::magnitude(n);
            moment = moment + core::Vector3(p.x * p.x * n.x, p.y * p.y * n.y, p.z * p.z * n.z) *
                                  (0.5 * weight);
          }
  }
  return {volume, area, Point3(moment.x / volume, moment.y / volume, moment.z / volume)};
}

// A ruled loft from a rectangle (x −9.875…0, y −10…−8, at z 0) to a circle
// of radius 5 about (0, 6) at z 5, started from two of the rectangle's
// corners (which turns the rulings differently). Its side faces are ruled
// with skew rulings: their measuring meshes took two triangles per cell,
// both off the surface to one side by a quarter of the cell's twist, on
// rows that the length minimum keeps at every tolerance, and fanned from
// each straight edge's two ends across the whole side; the loft measured
// 2e-5 of its volume low or high whatever the tolerance.
TEST(MassProperties, RuledLoftsFromARectangleToACircleMeasureTheirOwnSurfaces) {
  const std::array<api::skin::Point2, 4> corners{{{-9.875, -10}, {0, -10}, {0, -8}, {-9.875, -8}}};
  for (const std::size_t start : {0u, 1u}) {
    SCOPED_TRACE(start);
    api::skin::PlanarProfile rectangle;
    api::skin::PathLoop path;
    path.start = corners[start];
    for (std::size_t k = 1; k <= 4; ++k)
      path.segments.push_back(api::skin::LineTo{corners[(start + k) % 4]});
    rectangle.outer = path;
    api::skin::PlanarProfile circle;
    circle.outer = api::skin::CircleLoop{{0, 6}, 5};
    circle.plane.origin = {0, 0, 5};
    const ShapeHandle body = made(loft_operation({rectangle, circle}, false, 1, kLoftConditionNone,
                                                 1, kLoftConditionNone, {}));
    const topology::Solid& solid = *solid_from_shape(body).value();
    const ExactFigures exact = loft_figures(solid, 5.0, 5.0, 9.875 * 2.0);
    const KernelResult<MassProperties> m = mass_properties_operation(body);
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_NEAR(m->volume, exact.volume, 1e-6 * exact.volume);
    EXPECT_NEAR(m->area, exact.area, 1e-6 * exact.area);
    expect_near(m->centroid, exact.centroid, 1e-6 * core::distance(m->bbox.min, m->bbox.max));
  }
}

// ---- smooth lofts against their own surfaces

// The integrals (1/3)∮ p·n dA and ∮ dA over the faces of `solid` that are
// not planes, by Gauss-Legendre (five points on each of `panels` × `panels`
// panels of every knot span, so that no panel straddles a section's crease;
// the area of a loft from a square 100 to a circle 10 is 3e-8 off with 8,
// within 1e-11 with 32).
struct SideIntegrals {
  double volume = 0.0, area = 0.0;
  core::Vector3 moment;  // (1/2)∮ p_i² n_i dA, about the origin
};

std::vector<double> knot_spans(const geometry::KnotVec& knots, double lo, double hi) {
  std::vector<double> out{lo};
  for (const double k : knots)
    if (k > out.back() && k < hi) out.push_back(k);
  out.push_back(hi);
  return out;
}

SideIntegrals side_integrals(const topology::Solid& solid, int panels = 8) {
  const auto& [nodes, weights] = gauss_legendre_5();
  SideIntegrals sums;
  for (const topology::Face& face : solid.boundaries().front().faces) {
    const geometry::Surface surface = face.surface();
    if (std::holds_alternative<geometry::Plane>(surface.kind)) continue;
    const auto* nurbs = std::get_if<geometry::NurbsSurface>(&surface.kind);
    if (!nurbs) {
      ADD_FAILURE() << "a loft side that is no rational surface";
      continue;
    }
    const auto [ur, vr] = surface.parameter_range();
    const std::vector<double> us = knot_spans(nurbs->knot_vecs().first, ur.first.value, ur.second.value);
    const std::vector<double> vs = knot_spans(nurbs->knot_vecs().second, vr.first.value, vr.second.value);
    const double sign = face.orientation() ? 1.0 : -1.0;
    const auto panel = [&](double u0, double u1, double v0, double v1) {
      for (int k = 0; k < 5; ++k)
        for (int l = 0; l < 5; ++l) {
          const double u = u0 + (u1 - u0) * 0.5 * (1.0 + nodes[k]);
          const double v = v0 + (v1 - v0) * 0.5 * (1.0 + nodes[l]);
          const double w = weights[k] * weights[l] * 0.25 * (u1 - u0) * (v1 - v0);
          const Point3 p = surface.evaluate(u, v);
          const core::Vector3 n =
              core::cross(surface.u_derivative(u, v), surface.v_derivative(u, v)) * sign;
          sums.volume += w * (p.x * n.x + p.y * n.y + p.z * n.z) / 3.0;
          sums.area += w * core::magnitude(n);
          sums.moment += core::Vector3(p.x * p.x * n.x, p.y * p.y * n.y, p.z * p.z * n.z) * (0.5 * w);
        }
    };
    for (std::size_t i = 0; i + 1 < us.size(); ++i)
      for (std::size_t j = 0; j + 1 < vs.size(); ++j)
        for (int pi = 0; pi < panels; ++pi)
          for (int pj = 0; pj < panels; ++pj) {
            const double du = (us[i + 1] - us[i]) / panels, dv = (vs[j + 1] - vs[j]) / panels;
            panel(us[i] + du * pi, us[i] + du * (pi + 1), vs[j] + dv * pj, vs[j] + dv * (pj + 1));
          }
  }
  return sums;
}

// A section of a loft: a circle of diameter `width`, or a rectangle
// `width` × `depth`, centred on the axis at `height`; its area.
struct Section {
  bool circle;
  double width, depth, height;
  double area() const {
    return circle ? std::numbers::pi * width * width / 4.0 : width * depth;
  }
};

// The sections' profiles, the stack turned by `tilt` about the x axis.
std::vector<api::skin::PlanarProfile> loft_profiles(std::span<const Section> sections, double tilt) {
  const double c = std::cos(tilt), s = std::sin(tilt);
  const auto turned = [&](const core::Vector3& v) {
    return core::Vector3(v.x, c * v.y - s * v.z, s * v.y + c * v.z);
  };
  std::vector<api::skin::PlanarProfile> out;
  for (const Section& section : sections) {
    api::skin::PlanarProfile p;
    const double hx = section.width / 2.0, hy = section.depth / 2.0;
    if (section.circle) {
      p.outer = api::skin::CircleLoop{{0, 0}, hx};
    } else {
      api::skin::PathLoop path;
      path.start = {-hx, -hy};
      path.segments = {api::skin::LineTo{{hx, -hy}}, api::skin::LineTo{{hx, hy}},
                       api::skin::LineTo{{-hx, hy}}, api::skin::LineTo{{-hx, -hy}}};
      p.outer = path;
    }
    p.plane.origin = Point3::origin() + turned({0, 0, section.height});
    p.plane.x_axis = turned({1, 0, 0});
    p.plane.y_axis = turned({0, 1, 0});
    p.plane.normal = turned({0, 0, 1});
    out.push_back(std::move(p));
  }
  return out;
}

Section square_section(double side, double z) { return Section{false, side, side, z}; }
Section circle_section(double d, double z) { return Section{true, d, d, z}; }

// A loft of a table: its sections, start and end conditions, and the turn of
// its stack about the x axis.
struct LoftCase {
  const char* name;
  std::vector<Section> sections;
  std::uint8_t start, end;
  double tilt;
};

ShapeHandle lofted(const LoftCase& c) {
  return made(loft_operation(loft_profiles(c.sections, c.tilt), false, 1, c.start, 1, c.end, {}));
}

// Smooth lofts through two to four sections, with normal conditions at
// either end or both: measured as their own side surfaces and plane caps
// give them. Through a square, a circle of the square's width and the same
// square again, both ends normal, each side's normals at its corners and
// centre are all one while it bulges between them: the sides were taken
// for planes, meshed by their loops alone, and the loft measured 17 % low.
TEST(MassProperties, SmoothLoftsMeasureAsTheirSidesAndCapsAre) {
  const std::uint8_t N = kLoftConditionNormal, O = kLoftConditionNone;
  constexpr double kTilt = std::numbers::pi / 6.0;
  const auto square = square_section;
  const auto circle = circle_section;
  const LoftCase cases[] = {
      {"square, circle, square 10 apart", {square(40, 0), circle(40, 10), square(40, 20)}, N, N, 0},
      {"square, circle, square 20 apart", {square(40, 0), circle(40, 20), square(40, 40)}, N, N, 0},
      {"to a rectangle 100 x 50",
       {square(40, 0), circle(40, 50), Section{false, 100, 50, 55}}, N, N, 0},
      {"larger, 15 apart", {square(60, 0), circle(60, 15), square(60, 30)}, N, N, 0},
      {"one more section",
       {square(40, 0), circle(40, 10), square(40, 20), circle(40, 30)}, N, N, 0},
      {"turned 30 degrees", {square(40, 0), circle(40, 10), square(40, 20)}, N, N, kTilt},
      {"one condition", {square(40, 0), circle(40, 10), square(40, 20)}, N, O, 0},
      {"circle, square, circle", {circle(40, 0), square(40, 10), circle(40, 20)}, N, N, 0},
      {"square 100 to circle 10, normal start", {square(100, 0), circle(10, 5)}, N, O, 0},
      {"rectangle 10 x 5, square 100, circle 10",
       {Section{false, 10, 5, 0}, square(100, 50), circle(10, 55)}, O, O, 0},
      {"rectangle 20 x 10, square 80, circle 20, turned",
       {Section{false, 20, 10, 0}, square(80, 40), circle(20, 46)}, O, O, kTilt},
  };
  for (const LoftCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = lofted(c);
    const topology::Solid& solid = *solid_from_shape(body).value();
    const SideIntegrals sides = side_integrals(solid);
    // The caps' share of (1/3)∮ p·n dA: a third of their area times their
    // planes' distance from the origin along the outward normal (the first
    // cap's plane runs through the origin).
    const Section& first = c.sections.front();
    const Section& last = c.sections.back();
    const double volume = sides.volume + (last.height * last.area() - first.height * first.area()) / 3.0;
    const double area = sides.area + first.area() + last.area();
    const KernelResult<MassProperties> m = mass_properties_operation(body);
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_NEAR(m->volume, volume, 1e-6 * volume);
    // The sides' area converges the more slowly: the loft to a rectangle
    // 100 x 50 measures 2e-6 of it high.
    EXPECT_NEAR(m->area, area, 5e-6 * area);
  }
}

// A body with spline faces is measured from its surfaces and edges where
// every face allows it, not from meshes: these lofts come out at their
// sides' own integrals, the volume and centroid to rounding (the meshes'
// extrapolation left up to 5e-9 of the volume), the area to a few 1e-9, in
// a few milliseconds where meshing them took 0.1-0.5 s and up to 190 MB;
// and a plate drilled by the modeling cylinder (rational sides) at its
// closed form.
TEST(MassProperties, SplineBodiesMeasureAsTheirOwnSurfacesToRounding) {
  const std::uint8_t N = kLoftConditionNormal, O = kLoftConditionNone;
  const auto square = square_section;
  const auto circle = circle_section;
  const LoftCase cases[] = {
      {"square, circle, square 10 apart", {square(40, 0), circle(40, 10), square(40, 20)}, N, N, 0},
      {"square 100 to circle 10, normal start", {square(100, 0), circle(10, 5)}, N, O, 0},
      {"rectangle 10 x 5, square 100, circle 10",
       {Section{false, 10, 5, 0}, square(100, 50), circle(10, 55)}, O, O, 0},
      {"one more section", {square(40, 0), circle(40, 10), square(40, 20), circle(40, 30)}, N, N, 0},
      {"circle, square, circle, turned", {circle(40, 0), square(40, 10), circle(40, 20)}, N, N,
       std::numbers::pi / 6.0},
  };
  for (const LoftCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = lofted(c);
    const topology::Solid& solid = *solid_from_shape(body).value();
    const SideIntegrals sides = side_integrals(solid, 32);
    const Section& first = c.sections.front();
    const Section& last = c.sections.back();
    const double volume = sides.volume + (last.height * last.area() - first.height * first.area()) / 3.0;
    const double area = sides.area + first.area() + last.area();
    meshing::clear_face_mesh_cache();
    clear_body_mass_memo();
    const KernelResult<MassProperties> m = mass_properties_operation(body);
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_EQ(meshing::face_mesh_cache_counts().meshed, 0u);
    EXPECT_NEAR(m->volume, volume, 1e-11 * volume);
    EXPECT_NEAR(m->area, area, 1e-8 * area);
    if (c.tilt == 0.0) {
      // The caps' share of the moment along z: ½ z² over the top cap (the
      // first lies at z = 0).
      const core::Vector3 moment = sides.moment + core::Vector3(0, 0, 0.5 * last.height * last.height * last.area());
      const double size = core::distance(m->bbox.min, m->bbox.max);
      expect_near(m->centroid, Point3::origin() + moment / volume, 1e-11 * size);
    }
  }
  const double pi = std::numbers::pi;
  ShapeHandle plate = made(box_operation({0, 0, 0}, {40, 30, 5}));
  for (const double x : {8.0, 20.0, 31.0})
    plate = made(boolean_operation(plate, made(cylinder_operation({x, 12, -1}, {0, 0, 1}, 3.0, 7.0)),
                                   api::BooleanKind::Cut));
  const KernelResult<MassProperties> m = mass_properties_operation(plate);
  ASSERT_TRUE(m.has_value()) << m.error();
  const double volume = 40.0 * 30.0 * 5.0 - 3.0 * pi * 9.0 * 5.0;
  EXPECT_NEAR(m->volume, volume, 1e-12 * volume);
  const double area = 2.0 * (40.0 * 30.0 + 40.0 * 5.0 + 30.0 * 5.0) - 6.0 * pi * 9.0 + 3.0 * 2.0 * pi * 3.0 * 5.0;
  EXPECT_NEAR(m->area, area, 1e-12 * area);
  // The holes lie on y = 12 about x = 59/3; the plate's middle is (20, 15).
  const double holes = 3.0 * pi * 9.0 * 5.0, block = 40.0 * 30.0 * 5.0;
  const Point3 centroid((block * 20.0 - holes * 59.0 / 3.0) / volume, (block * 15.0 - holes * 12.0) / volume, 2.5);
  expect_near(m->centroid, centroid, 1e-12 * 50.0);
}

// The two measuring passes at 4t and t, extrapolated, come out at the
// sides' own integrals even where t is the box's tolerance alone (2e-5 of
// the diagonal), far coarser than the sections' radii ask for. Their grids
// nest, so each coarse cell's error is four times its fine cells' together;
// refined each on its own (a probe hashed per cell), the ratio of the two
// passes' errors landed anywhere in 4.01-4.34 and these lofts measured
// 5e-7 to 1e-6 off their volume.
TEST(MassProperties, MeasuringPassesOfSmoothLoftsExtrapolateCleanlyAtTheBoxTolerance) {
  const std::uint8_t N = kLoftConditionNormal, O = kLoftConditionNone;
  const auto square = square_section;
  const auto circle = circle_section;
  const LoftCase cases[] = {
      {"square 100 to circle 10, normal start", {square(100, 0), circle(10, 5)}, N, O, 0},
      {"square 60 to circle 8, turned",
       {square(60, 0), circle(8, 4)},
       N,
       O,
       std::numbers::pi / 6.0},
      {"rectangle 10 x 5, square 100, circle 10",
       {Section{false, 10, 5, 0}, square(100, 50), circle(10, 55)},
       O,
       O,
       0},
      {"square, circle, square 10 apart", {square(40, 0), circle(40, 10), square(40, 20)}, N, N, 0},
      {"square, circle, square, circle",
       {square(30, 0), circle(30, 8), square(30, 16), circle(30, 24)},
       N,
       O,
       0},
  };
  for (const LoftCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = lofted(c);
    const topology::Solid& solid = *solid_from_shape(body).value();
    const std::optional<BoundingBox> box = shells_bounding_box(solid.boundaries());
    ASSERT_TRUE(box);
    const double t = 2e-5 * box->diagonal();
    const Point3 reference = box->min + (box->max - box->min) / 2.0;
    static const TriangulationPasses passes = measuring_triangulation_passes();
    meshing::clear_face_mesh_cache();
    const KernelResult<MassSums> coarse = solid_mass_sums_with(solid, 4.0 * t, reference, passes);
    const KernelResult<MassSums> fine =
        solid_mass_sums_with(solid, t, reference, passes, nullptr, MeasuringPass::kFineOfPair);
    ASSERT_TRUE(coarse.has_value() && fine.has_value());
    const double measured = fine->volume + (fine->volume - coarse->volume) / 3.0;
    // The sides' integrals and the caps' share, as in the test above (a
    // closed mesh's volume is the same about any reference point).
    const Section& first = c.sections.front();
    const Section& last = c.sections.back();
    const double volume = side_integrals(solid).volume +
                          (last.height * last.area() - first.height * first.area()) / 3.0;
    EXPECT_NEAR(measured, volume, 2.5e-7 * volume);
  }
}

// A face bent only across its length (a slender cylinder's side) gets a
// grid as fine as its bend needs across and no finer along: a grid refined
// towards square cells put 2.5e5 points on one quarter of the side of a
// cylinder r 0.1 h 100 and took 20 s.
TEST(MassProperties, MeasuringMeshesOfSlenderFacesStayBounded) {
  struct Case {
    double r, h, chord;
  };
  const Case cases[] = {{0.1, 100, 1e-5}, {1, 1000, 1e-4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    const ShapeHandle body = made(cylinder_operation({0, 0, 0}, {0, 0, 1}, c.r, c.h));
    const topology::Solid& solid = *solid_from_shape(body).value();
    std::size_t points = 0;
    for (const topology::Shell& shell : solid.boundaries())
      for (const topology::MeshedFace& face :
           meshing::triangulate_shells(shell.faces, adapter_tessellation_options(c.chord, 0.0)).faces)
        points += face.surface_handle().get()->positions.size();
    EXPECT_LT(points, 20000u);
  }
}

// A cylinder r 5 h 10 whose rim is rounded by nearly its radius: the
// fillet meets the top in a circle of 0.1 or 0.01, whose radius alone
// would have every face measured at 1e-4 of it. The tolerance the budget
// leaves measures the body as closely as its closed form asks (the removed
// ring by Pappus, the fillet's area by its profile's arc).
TEST(MassProperties, RimsRoundedNearlyToTheirCylindersRadiusMeasureTheirClosedForms) {
  constexpr double pi = std::numbers::pi, R = 5, h = 10;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const struct Case {
    double r;
    bool both;
  } cases[] = {{4.9, false}, {4.99, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.r) + (c.both ? " both rims" : " top rim"));
    const ShapeHandle cylinder = made(cylinder_operation({0, 0, 0}, {0, 0, 1}, R, h));
    const std::vector<topology::Edge> edges =
        solid_unique_edges(solid_from_shape(cylinder).value()->boundaries());
    std::vector<std::uint32_t> rims;
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
      const double z0 = edges[i].front().point().z, z1 = edges[i].back().point().z;
      if (z0 == z1 && (z0 == h || (c.both && z0 == 0))) rims.push_back(i);
    }
    ASSERT_FALSE(rims.empty());
    const ShapeHandle body = made(ops.fillet(cylinder, rims, c.r, api::EdgeBlend::Fillet));
    const double k = c.both ? 2 : 1, a = R - c.r;
    const double volume =
        pi * R * R * h - k * 2 * pi * (R * c.r * c.r * (1 - pi / 4) - c.r * c.r * c.r * (5.0 / 6 - pi / 4));
    const double area = pi * R * R * (2 - k) + 2 * pi * R * (h - k * c.r) +
                        k * (pi * a * a + 2 * pi * c.r * (a * pi / 2 + c.r));
    const KernelResult<MassProperties> m = mass_properties_operation(body);
    ASSERT_TRUE(m) << m.error();
    // Measured at a coarser tolerance than the small circle alone would set:
    // the fillet, an exact torus, then measures within about 1.5e-7.
    EXPECT_NEAR(m->volume, volume, 1e-6 * volume);
    EXPECT_NEAR(m->area, area, 1e-6 * area);
  }
}

// Balls, balls cut by a plane, cones to their apex, tori and blocks whose
// edges the fillet engine rounds, made through the kernel object as the
// part regeneration makes them, each measured by its surfaces to its closed
// form. The measure by surfaces refused collapsed sides (a ball's poles, a
// cone's apex), surfaces closed both ways (another kernel's NURBS torus)
// and the rounds, whose ends on a block's sides are polylines through the
// arc's points, off the round; their meshes left a ball r 50 5.7e-6 low, a
// cube with one edge rounded 1e-5 low in area, the NURBS torus 2.2e-8 high. A removed
// edge of length L takes (r² − πr²/4)·L off the volume and turns a strip of
// 2r into a quarter turn πr/2 (each side the round ends on losing the
// corner r² − πr²/4); a corner where three rounds meet is a ball's octant.
TEST(MassProperties, BallsConesToriAndRoundedBlocksMeasureTheirClosedForms) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  constexpr double pi = std::numbers::pi;
  struct Case {
    std::string name;
    std::function<ShapeHandle()> body;
    double volume, area;
  };
  const auto turned = [&](api::skin::ProfileLoop outer) { return testing::turned_about_z(ops, std::move(outer)); };
  const auto cone = [&](double r, double h) {
    return Case{"cone r " + std::to_string(r) + " h " + std::to_string(h),
                [=, &ops] {
                  api::skin::PathLoop path;
                  path.segments = {api::skin::LineTo{{r, 0}}, api::skin::LineTo{{0, h}},
                                   api::skin::LineTo{{0, 0}}};
                  return turned(path);
                },
                pi * r * r * h / 3, pi * r * r + pi * r * std::hypot(r, h)};
  };
  const auto torus = [&](double major, double minor) {
    return Case{"torus " + std::to_string(major) + " " + std::to_string(minor),
                [=, &ops] { return turned(api::skin::CircleLoop{{major, 0}, minor}); },
                2 * pi * pi * major * minor * minor, 4 * pi * pi * major * minor};
  };
  const auto ball = [&](Point3 c, double r) {
    return Case{"ball r " + std::to_string(r), [=, &ops] { return made(ops.sphere(c, r)); },
                4 * pi * r * r * r / 3, 4 * pi * r * r};
  };
  // The ball below the plane a along the axis `axis` from its centre (the
  // cap beyond, of height t = r − a, cut off by a box).
  const auto cut_ball = [&](Point3 c, double r, int axis, double a) {
    const double t = r - a;
    return Case{"ball r " + std::to_string(r) + " cut " + std::to_string(a) + " along axis " +
                    std::to_string(axis),
                [=, &ops] {
                  core::Vector3 lo(-2 * r, -2 * r, -2 * r);
                  lo[static_cast<std::size_t>(axis)] = a;
                  return made(ops.boolean(made(ops.sphere(c, r)),
                                          made(ops.box(c + lo, c + core::Vector3(2 * r, 2 * r, 2 * r))),
                                          api::BooleanKind::Cut));
                },
                4 * pi * r * r * r / 3 - pi * t * t * (3 * r - t) / 3,
                4 * pi * r * r - 2 * pi * r * t + pi * (r * r - a * a)};
  };
  const auto rounded = [&](Point3 size, double r, std::function<bool(const api::ListedEdge&)> pick) {
    const ShapeHandle box = made(ops.box({0, 0, 0}, size));
    std::vector<std::uint32_t> ids;
    for (const api::ListedEdge& e : ops.edge_listing(box).value())
      if (pick(e)) ids.push_back(e.index);
    return made(ops.fillet(box, ids, r, api::EdgeBlend::Fillet));
  };
  const auto corner_left = [](double r) { return r * r - pi * r * r / 4; };
  // The three edges at the origin rounded: a, b, c along x, y, z.
  const auto corner = [&](double a, double b, double c, double r) {
    const double run = a + b + c - 3 * r;
    return Case{"block " + std::to_string(a) + " three edges at a corner rounded " + std::to_string(r),
                [=, &ops] {
                  return rounded({a, b, c}, r, [](const api::ListedEdge& e) {
                    return e.start == Point3(0, 0, 0) || e.end == Point3(0, 0, 0);
                  });
                },
                a * b * c - corner_left(r) * run - (r * r * r - pi * r * r * r / 6),
                a * b + a * c + b * c - 3 * corner_left(r) + (a - r) * (b - r) + (a - r) * (c - r) +
                    (b - r) * (c - r) + pi * r / 2 * run + pi * r * r / 2};
  };
  // The cube's edge along x at y = z = 0 rounded.
  const auto one_edge = [&](double s, double r) {
    return Case{"cube " + std::to_string(s) + " one edge rounded " + std::to_string(r),
                [=, &ops] {
                  return rounded({s, s, s}, r, [](const api::ListedEdge& e) {
                    return e.start.y == 0 && e.end.y == 0 && e.start.z == 0 && e.end.z == 0;
                  });
                },
                s * s * s - corner_left(r) * s,
                6 * s * s - 2 * r * s + pi * r / 2 * s - 2 * corner_left(r)};
  };
  // The four edges along z rounded.
  const auto upright_edges = [&](double x, double y, double z, double r) {
    return Case{"block " + std::to_string(x) + " four upright edges rounded " + std::to_string(r),
                [=, &ops] {
                  return rounded({x, y, z}, r, [](const api::ListedEdge& e) {
                    return e.start.x == e.end.x && e.start.y == e.end.y;
                  });
                },
                x * y * z - 4 * corner_left(r) * z,
                2 * (x * y - 4 * corner_left(r)) + z * (2 * (x + y) - 8 * r + 2 * pi * r)};
  };
  // Every edge rounded: the block shrunk by r on every side, swept by the
  // ball of radius r (faces, quarter cylinders, a whole ball at the corners).
  const auto every_edge = [&](double x, double y, double z, double r) {
    const double a = x - 2 * r, b = y - 2 * r, c = z - 2 * r;
    return Case{"block " + std::to_string(x) + " every edge rounded " + std::to_string(r),
                [=] { return rounded({x, y, z}, r, [](const api::ListedEdge&) { return true; }); },
                a * b * c + 2 * r * (a * b + a * c + b * c) + pi * r * r * (a + b + c) +
                    4 * pi * r * r * r / 3,
                2 * (a * b + a * c + b * c) + 2 * pi * r * (a + b + c) + 4 * pi * r * r};
  };
  const Case cases[] = {
      ball({0, 0, 0}, 50),
      ball({1, -2, 3}, 1),
      cut_ball({0, 0, 0}, 10, 2, 4),
      cut_ball({1, 2, 3}, 7, 0, -3),
      cone(10, 20),
      cone(3, 4),
      torus(10, 2),
      torus(30, 5),
      corner(60, 40, 15, 5),
      corner(25, 20, 12, 2),
      one_edge(20, 3),
      upright_edges(30, 20, 10, 2),
      every_edge(40, 20, 10, 3),
      // Another kernel's torus R 40 r 10, its NURBS surface closed both ways.
      {"NURBS torus closed both ways", [] { return imported("import/testdata/foreign_nurbs_torus.step"); },
       2 * pi * pi * 40 * 100, 4 * pi * pi * 400},
      // Files' own balls and torus: the surfaces themselves, a void inside.
      {"imported ball", [] { return imported("import/testdata/sphere.step"); }, 4 * pi * 125 / 3,
       4 * pi * 25},
      {"imported box with a ball's void", [] { return imported("import/testdata/sphere_void.step"); },
       8000 - 4 * pi * 125 / 3, 2400 + 4 * pi * 25},
      {"imported torus", [] { return imported("import/testdata/torus.step"); }, 2 * pi * pi * 10 * 4,
       4 * pi * pi * 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = c.body();
    // Taken by the measure by surfaces, every shell.
    for (const topology::Shell& shell : solid_from_shape(body).value()->boundaries())
      EXPECT_TRUE(shell_flux_mass(shell, Point3::origin()));
    const KernelResult<MassProperties> m = mass_properties_operation(body);
    ASSERT_TRUE(m) << m.error();
    EXPECT_NEAR(m->volume, c.volume, 1e-9 * c.volume);
    EXPECT_NEAR(m->area, c.area, 1e-9 * c.area);
  }
}

// A ball poking a little way through every side of a block (and one off
// its centre) cut from it, intersected and united with it: the ball's faces
// are bounded by the sides' circles, some running round the poles, and with
// the ball 0.375 through each side the measure by surfaces refused the
// faces inside the block, leaving the bodies to their meshes, 2e-6 to 1e-5
// of their volumes off. A cap of height h has the volume π h² (3R − h)/3.
// The ball's frame tilts its poles so that about r 5.3689 they lie on the
// top and bottom sides: there the sides' circles pass the poles within the
// measure's foot tolerance, and the boolean merges a pole 1e-6 to 1e-4 off a
// side into the crossings beside it, whose bodies measured up to 1e-5 of
// their volumes off on their meshes (up to 40 % united).
TEST(MassProperties, BallsThroughEverySideOfABlockMeasureTheirClosedForms) {
  std::vector<testing::BallInBlock> balls = testing::balls_with_a_pole_beside_a_side();
  for (const double r : {5.125, 5.4375, 5.6}) balls.push_back({{5, 5, 5}, r});
  for (const testing::BallInBlock& b : balls) {
    for (const testing::BallBlockAnswer& op : testing::ball_block_answers(b)) {
      SCOPED_TRACE(std::string(op.name) + " ball r " + base::plain_number(b.r) + " at x " +
                   std::to_string(b.centre.x));
      const ShapeHandle body = made(boolean_operation(made(box_operation({0, 0, 0}, {10, 10, 10})),
                                                      made(sphere_operation(b.centre, b.r)), op.kind));
      for (const topology::Shell& shell : solid_from_shape(body).value()->boundaries())
        EXPECT_TRUE(shell_flux_mass(shell, Point3::origin()));
      const KernelResult<MassProperties> m = mass_properties_operation(body);
      ASSERT_TRUE(m) << m.error();
      EXPECT_NEAR(m->volume, op.volume, 1e-9 * op.volume);
    }
  }
}

// Simple curved bodies the measure by surfaces refused, left to the
// measuring meshes (1e-6 to 1e-8 off) while they were answered as exact: a
// ball as one face without edges (no vertex to size it by), and faces with
// a side shorter than the shell's foot tolerance but not collapsed (a rod's
// end circle 1e5 radii from its other end). Beside them the simple bodies
// it took: balls made other ways, slender rods, cones, a ring, rounded
// rods. Each within 1e-9 of its closed forms, centroid included (a slanted
// rod 1e5 radii long within 5e-9).
TEST(MassProperties, SimpleCurvedBodiesMeasureTheirClosedFormsByTheirSurfaces) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  constexpr double pi = std::numbers::pi;
  struct Case {
    std::string name;
    std::function<ShapeHandle()> body;
    double volume, area;
    Point3 centroid;
    double tolerance = 1e-9;
  };
  const auto turned = [&](api::skin::ProfileLoop outer) { return testing::turned_about_z(ops, std::move(outer)); };
  constexpr auto path = testing::path_loop;
  // A circle of radius r in the plane through the origin across `axis`,
  // extruded by h along it.
  const auto extruded = [&](double r, double h, core::Vector3 axis) {
    const core::Vector3 n = core::normalize(axis);
    const core::Vector3 x = core::normalize(
        core::cross(n, std::abs(n.x) < 0.9 ? core::Vector3(1, 0, 0) : core::Vector3(0, 1, 0)));
    api::skin::PlanarProfile profile;
    profile.outer = api::skin::CircleLoop{{0, 0}, r};
    profile.plane.x_axis = x;
    profile.plane.y_axis = core::cross(n, x);
    profile.plane.normal = n;
    return made(ops.extrude(made(ops.sketch_profile(profile)), n * h));
  };
  std::vector<Case> cases;
  const Point3 c(1, -2, 3);
  for (const double r : {0.5, 1.0, 50.0}) {
    const double v = 4 * pi * r * r * r / 3, a = 4 * pi * r * r;
    const std::string size = " r " + std::to_string(r);
    cases.push_back({"edgeless ball" + size,
                     [=] { return make_solid_handle(testing::edgeless_ball(c, r)); }, v, a, c});
    cases.push_back({"ball" + size, [=, &ops] { return made(ops.sphere(c, r)); }, v, a, c});
    cases.push_back({"turned half disc" + size,
                     [=] {
                       const double s = r * std::sqrt(0.5);
                       return turned(path({0, -r}, {api::skin::ArcTo{{s, -s}, {r, 0}},
                                                    api::skin::ArcTo{{s, s}, {0, r}},
                                                    api::skin::LineTo{{0, -r}}}));
                     },
                     v,
                     a,
                     {0, 0, 0}});
  }
  // A cube with a ball's void as one face without edges, turned inward.
  cases.push_back(
      {"box with an edgeless void",
       [] {
         const topology::Solid ball = testing::edgeless_ball({5, 4, 6}, 3, true);
         return make_solid_handle(solid_of({cube_shell({0, 0, 0}, 10), ball.boundaries()[0]}));
       },
       1000 - 36 * pi,
       600 + 36 * pi,
       {5, 5 + 36 * pi / (1000 - 36 * pi), 5 - 36 * pi / (1000 - 36 * pi)}});
  const auto rod = [&](std::string name, double r, double h, Point3 base, core::Vector3 axis,
                       std::function<ShapeHandle()> made_rod) {
    return Case{name + " r " + std::to_string(r) + " h " + std::to_string(h), std::move(made_rod),
                pi * r * r * h, 2 * pi * r * (r + h), base + core::normalize(axis) * (h / 2)};
  };
  const struct {
    double r, h;
  } rods[] = {{0.1, 100}, {0.5, 200}, {0.1, 200}, {0.01, 1000}, {0.001, 100}, {1, 1e5}};
  for (const auto& [r, h] : rods) {
    cases.push_back(rod("rod", r, h, {0, 0, 0}, {1, 0, 0}, [=, &ops] {
      return made(ops.cylinder({0, 0, 0}, {1, 0, 0}, r, h));
    }));
    cases.push_back(rod("turned rod", r, h, {0, 0, 0}, {0, 0, 1}, [=] {
      return turned(path({0, 0}, {api::skin::LineTo{{r, 0}}, api::skin::LineTo{{r, h}},
                                  api::skin::LineTo{{0, h}}, api::skin::LineTo{{0, 0}}}));
    }));
    // Along a slanted axis the lever's parts round each loop cancel to
    // r / h of themselves: at 1e5 radii rounding leaves a few 1e-9.
    Case slanted = rod("slanted extruded rod", r, h, {0, 0, 0}, {1, 2, 2}, [=] {
      return extruded(r, h, {1, 2, 2});
    });
    if (h / r >= 1e5) slanted.tolerance = 5e-9;
    cases.push_back(std::move(slanted));
  }
  for (const auto& [r, h] : {std::pair{0.5, 200.0}, std::pair{0.01, 1000.0}}) {
    const std::string size = " r " + std::to_string(r) + " h " + std::to_string(h);
    cases.push_back({"cone" + size,
                     [=] {
                       return turned(
                           path({0, 0}, {api::skin::LineTo{{r, 0}}, api::skin::LineTo{{0, h}},
                                         api::skin::LineTo{{0, 0}}}));
                     },
                     pi * r * r * h / 3,
                     pi * r * r + pi * r * std::hypot(r, h),
                     {0, 0, h / 4}});
    const double q = r / 2, sum = r * r + r * q + q * q;
    cases.push_back({"frustum" + size,
                     [=] {
                       return turned(
                           path({0, 0}, {api::skin::LineTo{{r, 0}}, api::skin::LineTo{{q, h}},
                                         api::skin::LineTo{{0, h}}, api::skin::LineTo{{0, 0}}}));
                     },
                     pi * h * sum / 3,
                     pi * (r * r + q * q) + pi * (r + q) * std::hypot(r - q, h),
                     {0, 0, h * (r * r + 2 * r * q + 3 * q * q) / (4 * sum)}});
    const double s = r * std::sqrt(0.5);
    cases.push_back(
        {"capsule" + size,
         [=] {
           return turned(path(
               {0, -r}, {api::skin::ArcTo{{s, -s}, {r, 0}}, api::skin::LineTo{{r, h}},
                         api::skin::ArcTo{{s, h + s}, {0, h + r}}, api::skin::LineTo{{0, -r}}}));
         },
         pi * r * r * h + 4 * pi * r * r * r / 3,
         2 * pi * r * h + 4 * pi * r * r,
         {0, 0, h / 2}});
    cases.push_back({"ring" + size,
                     [=] {
                       return turned(api::skin::CircleLoop{{h / 4, 0}, r});
                     },
                     2 * pi * pi * (h / 4) * r * r,
                     4 * pi * pi * (h / 4) * r,
                     {0, 0, 0}});
  }
  // A rod with both end circles rounded ρ: each round takes the corner
  // square less its quarter disc (area A, centroid x̄ from the axis) turned
  // about the axis, and turns the strips it replaces into a quarter of a
  // ring's tube.
  for (const auto& [big, h, rho] : {std::tuple{5.0, 40.0, 1.0}, std::tuple{0.5, 200.0, 0.2}}) {
    const double corner = rho * rho * (1 - pi / 4);
    const double x =
        (rho * rho * (big - rho / 2) - pi * rho * rho / 4 * (big - rho + 4 * rho / (3 * pi))) /
        corner;
    cases.push_back({"rod with rounded ends r " + std::to_string(big) + " h " + std::to_string(h),
                     [=, &ops] {
                       const ShapeHandle plain = made(ops.cylinder({0, 0, 0}, {0, 0, 1}, big, h));
                       std::vector<std::uint32_t> ends;
                       for (const api::ListedEdge& e : ops.edge_listing(plain).value())
                         if (e.start.z == e.end.z) ends.push_back(e.index);
                       return made(ops.fillet(plain, ends, rho, api::EdgeBlend::Fillet));
                     },
                     pi * big * big * h - 4 * pi * x * corner,
                     2 * pi * big * (big + h) -
                         2 * (pi * (2 * big * rho - rho * rho) + 2 * pi * big * rho) +
                         2 * pi * pi * rho * (big - rho + 2 * rho / pi),
                     {0, 0, h / 2}});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const ShapeHandle body = k.body();
    const topology::Solid& solid = *solid_from_shape(body).value();
    for (const topology::Shell& shell : solid.boundaries())
      EXPECT_TRUE(shell_flux_mass(shell, Point3::origin()));
    const KernelResult<MassProperties> m = mass_properties_operation(body);
    ASSERT_TRUE(m) << m.error();
    EXPECT_NEAR(m->volume, k.volume, k.tolerance * k.volume);
    EXPECT_NEAR(m->area, k.area, k.tolerance * k.area);
    const double size = core::distance(m->bbox.min, m->bbox.max);
    expect_near(m->centroid, k.centroid, k.tolerance * size);
  }
}

// Slanted rods centred on the origin, their small end circles far from it.
// Each cap's plane must hold its circle: a plane tilted by 1e-6 misses it by
// 1e-7 and turns the lever of the cap's area at half the rod's length (a
// cap 5e4 out on a circle of radius 1 would be refused as off one plane).
// Holding it, the rod is taken by the measure by surfaces, not left to the
// meshes (up to 1.4e-7 off). What rounding is left grows with the rod's
// slenderness, as for the slanted rods above: the lever's parts round each
// loop cancel to r / h of themselves, a few 1e-9 at 1e5 radii.
TEST(MassProperties, ASlenderRodFarFromTheOriginIsMeasuredByItsSurfaces) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  constexpr double pi = std::numbers::pi;
  const struct {
    double r, h;
    core::Vector3 axis;
  } rods[] = {{0.1, 1e4, {1, 1, 1}}, {0.05, 5e3, {1, 2, 2}}, {0.1, 2e4, {2, 1, 1}},
              {1, 3e4, {1, 2, 2}},   {1, 3e4, {1, 1, 1}},    {1, 1e5, {1, 2, 2}},
              {0.01, 1e3, {1, 2, 2}}};
  for (const auto& [r, h, axis] : rods) {
    SCOPED_TRACE(::testing::Message() << "r " << r << " h " << h);
    const Point3 base = Point3(0, 0, 0) + core::normalize(axis) * (-0.5 * h);
    const ShapeHandle body = made(ops.cylinder(base, axis, r, h));
    for (const topology::Shell& shell : solid_from_shape(body).value()->boundaries())
      EXPECT_TRUE(shell_flux_mass(shell, Point3::origin()));
    const KernelResult<MassProperties> m = mass_properties_operation(body);
    ASSERT_TRUE(m) << m.error();
    const double tolerance = std::max(1e-9, 1e-13 * h / r);
    EXPECT_NEAR(m->volume, pi * r * r * h, tolerance * pi * r * r * h);
    EXPECT_NEAR(m->area, 2 * pi * r * (r + h), tolerance * 2 * pi * r * (r + h));
    const double size = core::distance(m->bbox.min, m->bbox.max);
    expect_near(m->centroid, Point3::origin(), tolerance * size);
  }
}

// ---- answers remembered per body

bool same_bits(const MassProperties& a, const MassProperties& b) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  return bits(a.volume) == bits(b.volume) && bits(a.area) == bits(b.area) &&
         bits(a.centroid.x) == bits(b.centroid.x) && bits(a.centroid.y) == bits(b.centroid.y) &&
         bits(a.centroid.z) == bits(b.centroid.z) && a.bbox.min == b.bbox.min &&
         a.bbox.max == b.bbox.max;
}

ShapeHandle ball(double x, double y, double z, double radius) {
  return made(sphere_operation({x, y, z}, radius));
}

// A ring of one face without edges, about z: measured by its meshes (the
// measure by surfaces integrates a face closed both ways from a cut that
// none of its edges comes near, and this face has none to place it by).
ShapeHandle meshed_ring(double x, double y, double z, double radius) {
  const geometry::Surface ring(geometry::ToroidalSurface{
      geometry::Torus{{x, y, z}, 2 * radius, radius}, core::Matrix4::identity(), true});
  return make_solid_handle(solid_of({topology::Shell{
      {topology::Face::new_unchecked({}, topology::Shared<geometry::Surface>(ring))}}}));
}

// A body measured again (through any copy of its handle) is answered from
// memory without one face tessellated; an equal body made anew is a body of
// its own and is measured, to the same bits; a raised token is still
// answered as cancelled.
TEST(MassProperties, ABodyMeasuredAgainIsNotTessellatedAgain) {
  meshing::clear_face_mesh_cache();
  clear_body_mass_memo();
  const ShapeHandle body = meshed_ring(1, 2, 3, 5);
  const KernelResult<MassProperties> first = mass_properties_operation(body);
  ASSERT_TRUE(first.has_value()) << first.error();
  const meshing::FaceMeshCacheCounts meshed = meshing::face_mesh_cache_counts();
  EXPECT_GT(meshed.meshed, 0u);
  const ShapeHandle copy = body;
  for (const ShapeHandle* h : {&body, &copy}) {
    const KernelResult<MassProperties> again = mass_properties_operation(*h);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(same_bits(*again, *first));
  }
  EXPECT_EQ(meshing::face_mesh_cache_counts().meshed, meshed.meshed);
  EXPECT_EQ(meshing::face_mesh_cache_counts().reused, meshed.reused);
  EXPECT_EQ(body_mass_memo_counts().measured, 1u);
  EXPECT_EQ(body_mass_memo_counts().remembered, 2u);

  const ShapeHandle twin = meshed_ring(1, 2, 3, 5);
  const KernelResult<MassProperties> measured = mass_properties_operation(twin);
  ASSERT_TRUE(measured.has_value());
  EXPECT_TRUE(same_bits(*measured, *first));
  EXPECT_EQ(body_mass_memo_counts().measured, 2u);

  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  token.cancel();
  const KernelResult<MassProperties> cancelled = mass_properties_operation(body);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), cancelled_error());
}

// An equal body made anew finds its face meshes in the cache; after a
// pause has emptied it, the next one meshes every face again, to the same
// bits.
TEST(MassProperties, AfterAPauseAnEqualBodyIsMeshedAgainToTheSameBits) {
  meshing::clear_face_mesh_cache();
  clear_body_mass_memo();
  const KernelResult<MassProperties> first = mass_properties_operation(meshed_ring(1, 2, 3, 5));
  ASSERT_TRUE(first.has_value()) << first.error();
  const meshing::FaceMeshCacheCounts meshed = meshing::face_mesh_cache_counts();
  ASSERT_GT(meshed.meshed, 0u);
  const KernelResult<MassProperties> found = mass_properties_operation(meshed_ring(1, 2, 3, 5));
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(same_bits(*found, *first));
  EXPECT_EQ(meshing::face_mesh_cache_counts().meshed, meshed.meshed);
  const std::uint64_t reused = meshing::face_mesh_cache_counts().reused;
  EXPECT_GT(reused, meshed.reused);

  rest_shared_caches();
  const KernelResult<MassProperties> again = mass_properties_operation(meshed_ring(1, 2, 3, 5));
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(same_bits(*again, *first));
  EXPECT_EQ(meshing::face_mesh_cache_counts().meshed, 2 * meshed.meshed);
  EXPECT_EQ(meshing::face_mesh_cache_counts().reused, reused);
}

// Once no model is open the memo lets go of the bodies it measured: a body
// asked about again is measured again, to the same bits.
TEST(MassProperties, ReleasingTheSharedCachesForgetsTheMeasuredBodies) {
  clear_body_mass_memo();
  const ShapeHandle body = meshed_ring(1, 2, 3, 5);
  const KernelResult<MassProperties> first = mass_properties_operation(body);
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(mass_properties_operation(body).has_value());
  EXPECT_EQ(body_mass_memo_counts().remembered, 1u);
  release_shared_caches();
  const KernelResult<MassProperties> again = mass_properties_operation(body);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(same_bits(*again, *first));
  EXPECT_EQ(body_mass_memo_counts().measured, 1u);
  EXPECT_EQ(body_mass_memo_counts().remembered, 0u);
}

// Threads measuring the same bodies at once, first and again, all get the
// answers one thread gets alone.
TEST(MassProperties, ThreadsMeasuringTheSameBodiesGetEqualAnswers) {
  const std::vector<ShapeHandle> bodies{made(cylinder_operation({0, 0, 0}, {0, 0, 1}, 2, 5)),
                                        made(sphere_operation({1, 1, 1}, 3)),
                                        made(box_operation({0, 0, 0}, {3, 4, 5}))};
  std::vector<MassProperties> alone;
  clear_body_mass_memo();
  meshing::clear_face_mesh_cache();
  for (const ShapeHandle& b : bodies) alone.push_back(mass_properties_operation(b).value());
  clear_body_mass_memo();
  meshing::clear_face_mesh_cache();
  std::atomic<int> differing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < bodies.size(); ++k) {
          const std::size_t i = (k + static_cast<std::size_t>(t)) % bodies.size();
          const KernelResult<MassProperties> m = mass_properties_operation(bodies[i]);
          if (!m || !same_bits(*m, alone[i])) ++differing;
        }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(differing.load(), 0);
  const BodyMassMemoCounts counts = body_mass_memo_counts();
  EXPECT_LE(counts.measured, 6u * bodies.size());
  EXPECT_EQ(counts.measured + counts.remembered, 18u * bodies.size());
}

// One call measures every curved face once per pass and no more, its face
// work spread over the pool, and answers the same bits on one thread and
// on all of them (bodies measured by their meshes alone).
TEST(MassProperties, OneCallMeshesEachCurvedFaceOncePerPassAndAnswersAlikeOnAnyThreadCount) {
  // A plate with four dimples, each a bowl round its pole.
  ShapeHandle plate = made(box_operation({0, 0, 0}, {40, 20, 5}));
  for (int k = 0; k < 4; ++k)
    plate = made(boolean_operation(plate, ball(5.0 + 10.0 * k, 10, 5, 2), api::BooleanKind::Cut));
  const std::vector<ShapeHandle> bodies{ball(0, 0, 5, 4), ball(1, 1, 1, 3), plate};
  const TriangulationPasses passes = measuring_triangulation_passes();
  const auto by_meshes = [&](const ShapeHandle& body) {
    return mass_properties_with(body, passes, CurvedBodies::kPassesOnly).value();
  };
  for (const ShapeHandle& body : bodies) {
    std::size_t curved = 0;
    for (const topology::Shell& shell : solid_from_shape(body).value()->boundaries())
      for (const topology::Face& face : shell.faces)
        curved += std::holds_alternative<geometry::Plane>(face.surface().kind) ? 0 : 1;
    std::optional<MassProperties> one;
    {
      clear_body_mass_memo();
      meshing::clear_face_mesh_cache();
      tbb::task_arena arena(1);
      arena.execute([&] { one = by_meshes(body); });
      EXPECT_EQ(meshing::face_mesh_cache_counts().meshed, 2 * curved);
    }
    clear_body_mass_memo();
    meshing::clear_face_mesh_cache();
    const MassProperties all = by_meshes(body);
    EXPECT_EQ(meshing::face_mesh_cache_counts().meshed, 2 * curved);
    EXPECT_TRUE(same_bits(*one, all)) << one->volume << " on one thread, " << all.volume << " on all";
  }
}

// A box with every edge rounded (spline faces meeting at every corner) and
// a drilled plate answer the same bits on any number of threads, whether
// each face's mesh is made on the spot or found remembered by a pass that
// ran on another thread count.
TEST(MassProperties, FilletedAndDrilledBodiesAnswerAlikeOnEveryThreadCount) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  std::vector<std::uint32_t> every_edge(12);
  for (std::uint32_t k = 0; k < 12; ++k) every_edge[k] = k;
  const ShapeHandle rounded =
      made(ops.fillet(made(ops.box({0, 0, 0}, {40, 20, 10})), every_edge, 3, api::EdgeBlend::Fillet));
  ShapeHandle plate = made(box_operation({0, 0, 0}, {40, 20, 5}));
  for (int k = 0; k < 3; ++k)
    plate = made(boolean_operation(plate, made(cylinder_operation({8.0 + 12.0 * k, 10, -1}, {0, 0, 1}, 2, 7)),
                                   api::BooleanKind::Cut));
  const int all = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
  for (const ShapeHandle& body : {rounded, plate}) {
    std::optional<MassProperties> first;
    for (const bool cold : {true, false})
      for (const int threads : {1, 2, all}) {
        SCOPED_TRACE(std::to_string(threads) + (cold ? " threads, cold" : " threads, remembered meshes"));
        clear_body_mass_memo();
        if (cold) meshing::clear_face_mesh_cache();
        MassProperties measured;
        tbb::task_arena arena(threads);
        arena.execute([&] { measured = mass_properties_operation(body).value(); });
        if (!first) first = measured;
        EXPECT_TRUE(same_bits(measured, *first)) << measured.volume << " against " << first->volume;
      }
  }
}

// ---- recorded figures

std::string hex(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

// FNV-1a over the bits of every face mesh's positions and corner indices
// and every edge polyline's points, faces in order.
std::uint64_t mesh_fingerprint(const topology::Solid& solid, double chord) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto add = [&h](std::uint64_t x) { h = (h ^ x) * 0x100000001b3ULL; };
  const auto add_point = [&add](const Point3& p) {
    add(std::bit_cast<std::uint64_t>(p.x));
    add(std::bit_cast<std::uint64_t>(p.y));
    add(std::bit_cast<std::uint64_t>(p.z));
  };
  for (const topology::Shell& shell : solid.boundaries()) {
    const meshing::MeshShell meshed =
        meshing::triangulate_shells(shell.faces, adapter_tessellation_options(chord, 0.0));
    for (const topology::MeshedFace& face : meshed.faces) {
      const topology::FaceMesh mesh = face.surface_handle().get();
      add(mesh.has_value());
      if (mesh) {
        for (const Point3& p : mesh->positions) add_point(p);
        for (const auto& t : mesh->tri_faces)
          for (const auto& c : t) add(c.pos);
      }
      for (const topology::MeshedWire& wire : face.boundaries())
        for (const topology::MeshedEdge& edge : wire)
          for (const Point3& p : edge.curve().points) add_point(p);
    }
  }
  return h;
}

ShapeHandle drilled_plate(int holes) {
  ShapeHandle plate = made(box_operation({0, 0, 0}, {40, 20, 4}));
  for (int k = 0; k < holes; ++k)
    plate = made(boolean_operation(
        plate, made(cylinder_operation({6.0 + 10.0 * k, 10, -1}, {0, 0, 1}, 1.5 + 0.25 * k, 6)),
        api::BooleanKind::Cut));
  return plate;
}

// Recorded figures: mass properties within 1e-9 of the recorded ones
// (relative, the centroid's relative to the box diagonal) or no farther
// from their closed forms, where one exists, than the recorded ones; the
// boolean ladder's coarse mesh volume and a fingerprint of the measuring
// meshes to the bit. Measuring meshes of faces whose loop runs once around
// their parameter box are built on their grids directly and planar faces
// bounded by one convex loop as strips of their loop points: the
// cylinders' figures moved in their last digits (at most 1e-14 relative;
// the volumes came nearer their closed forms, the areas 1e-14 farther)
// and the box's and the drilled plate's fingerprints changed with their
// faces' triangles.
// Planar faces summed over their boundary loops instead of their triangles
// moved the cylinders' and the plate's figures by at most 6e-16 relative
// (the cylinder's and the tilted cylinder's volumes, areas and centroids,
// the plate's area and centroid; the box and the ball kept theirs).
// Measuring meshes that keep only the first and last rows of the segment
// minimum along a cylinder's straight height moved the two cylinders'
// figures by at most 5e-15 relative: the cylinder's volume, area and
// centroid came nearer their closed forms, the tilted cylinder's volume
// went 26 ulps lower (5e-15 farther), its area nearer, two centroid
// coordinates one ulp either way; the box, the ball and the plate kept
// theirs. The fingerprints are of the adapter's own meshes, which
// keep every row.
// The fine measuring pass on the coarse pass's grids halved moved the
// plate's figures by up to 5e-8 relative, all nearer their closed forms
// (its centroid's x, which has one too, 12 times nearer).
// The boolean's decision meshes of cylinder sides that no other curved face
// can meet, cut only across their bend, moved the drilled plate's points
// in their last bits: the fingerprint of its meshes changed and its
// decision mesh volume moved 2 ulps; its mass properties kept every bit.
// Crossing points the boolean's search took as they stood, within 1e-6 of
// both surfaces, carried onto both: the drilled plate's holes start on
// their cylinders, its volume came from 1.3e-4 mm³ over its closed form to
// 2e-12, its area from 1.2e-4 mm² under to 5e-13, its centroid onto its
// closed form; its decision mesh volume moved 5e-7 relative and its
// fingerprint changed with its edges.
// A model edge's crossing with the other operand's face carried onto both
// to rounding, where it had been taken within 1e-6 of both: the drilled
// plate's hole rims meet its faces in the last bits elsewhere, its
// decision mesh volume moved 1 ulp and its fingerprint changed; its mass
// properties kept every bit.
// Earlier: the mass properties are those of sums about the box centre,
// with the tolerance bounded by 1e-4 of the smallest radius (at 0.002 of it
// the drilled plate's volume came 1.5e-5 high), and measuring grids cut
// cylinder sides only across their bend.
TEST(MassProperties, KeepsTheRecordedFiguresOfATableOfBodies) {
  struct Case {
    const char* name;
    std::function<ShapeHandle()> body;
    const char* volume;
    const char* area;
    const char* centroid[3];
    const char* mesh_volume;
    std::uint64_t fingerprint;
    // Closed forms; NaN where none is used.
    double exact_volume;
    double exact_area;
    std::array<double, 3> exact_centroid;
  };
  const double pi = std::numbers::pi;
  double plate_volume = 40.0 * 20.0 * 4.0, plate_area = 2.0 * 800.0 + 2.0 * 60.0 * 4.0;
  double plate_moment_x = plate_volume * 20.0;
  for (int k = 0; k < 3; ++k) {
    const double r = 1.5 + 0.25 * k;
    plate_volume -= pi * r * r * 4.0;
    plate_area += -2.0 * pi * r * r + 2.0 * pi * r * 4.0;
    plate_moment_x -= pi * r * r * 4.0 * (6.0 + 10.0 * k);
  }
  const Case cases[] = {
      {"box", [] { return made(box_operation({-1, 2, 3}, {9, 22, 33})); }, "0x1.77p+12", "0x1.13p+11",
       {"0x1p+2", "0x1.8p+3", "0x1.2p+4"}, "0x1.77p+12", 14643359155673523951ULL, 3000.0, 2200.0,
       {4.0, 12.0, 18.0}},
      {"cylinder", [] { return made(cylinder_operation({1, 2, 3}, {0, 0, 1}, 5, 20)); },
       "0x1.88b2f6a09034p+10", "0x1.88b2f6e8d4fdfp+9",
       {"0x1.0000000000001p+0", "0x1.ffffffffffffdp+0", "0x1.ap+3"}, "0x1.881082153cb3cp+10",
       3961367460475952406ULL, pi * 25.0 * 20.0, 2.0 * pi * 5.0 * 25.0, {1.0, 2.0, 13.0}},
      {"tilted cylinder", [] { return made(cylinder_operation({0, 0, 0}, {1, 1, 1}, 0.5, 3)); },
       "0x1.2d97c7a65213bp+1", "0x1.5fdbbe876b2c3p+3",
       {"0x1.bb67ae8584cadp-1", "0x1.bb67ae8584cadp-1", "0x1.bb67ae8584cacp-1"}, "0x1.2919c8c70fa94p+1",
       12437992608178995130ULL, pi * 0.25 * 3.0, 2.0 * pi * 0.5 * 3.5,
       {1.5 / std::sqrt(3.0), 1.5 / std::sqrt(3.0), 1.5 / std::sqrt(3.0)}},
      {"ball", [] { return made(sphere_operation({1, 2, 3}, 5)); }, "0x1.05cc4320eba29p+9",
       "0x1.3a288decb63a1p+8", {"0x1.00002383bf603p+0", "0x1.fffff91f19f5cp+0", "0x1.7ffffdf12385dp+1"},
       "0x1.04f5c5cf06caep+9", 14173582465398505703ULL, 4.0 / 3.0 * pi * 125.0, 4.0 * pi * 25.0,
       {1.0, 2.0, 3.0}},
      {"plate with 3 holes", [] { return drilled_plate(3); }, "0x1.815f38b7f4518p+11",
       "0x1.0d2de94b46e67p+11", {"0x1.4149bc80d3a28p+4", "0x1.4p+3", "0x1p+1"},
       "0x1.8173092f1a5b8p+11", 1157611477527221180ULL, plate_volume, plate_area,
       {plate_moment_x / plate_volume, 10.0, 2.0}},
  };
  const auto recorded = [](const char* text) { return std::strtod(text, nullptr); };
  // Within 1e-9 of `scale` of the recorded value, or no farther from the
  // closed form (where one is given) than the recorded value.
  const auto kept = [&](double measured, const char* text, double scale, double exact) {
    if (std::abs(measured - recorded(text)) <= 1e-9 * scale) return true;
    return !std::isnan(exact) && std::abs(measured - exact) <= std::abs(recorded(text) - exact);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = c.body();
    const KernelResult<MassProperties> m = mass_properties_operation(body);
    ASSERT_TRUE(m.has_value()) << m.error();
    const topology::Solid& solid = *solid_from_shape(body).value();
    const double decision_volume = solids_mesh_volume(solid.boundaries(), 1e-2);
    const std::string mesh_volume = hex(decision_volume);
    const std::uint64_t fingerprint = mesh_fingerprint(solid, 1e-2);
    const double diagonal = core::distance(m->bbox.min, m->bbox.max);
    const bool near = kept(m->volume, c.volume, std::abs(recorded(c.volume)), c.exact_volume) &&
                      kept(m->area, c.area, std::abs(recorded(c.area)), c.exact_area) &&
                      kept(m->centroid.x, c.centroid[0], diagonal, c.exact_centroid[0]) &&
                      kept(m->centroid.y, c.centroid[1], diagonal, c.exact_centroid[1]) &&
                      kept(m->centroid.z, c.centroid[2], diagonal, c.exact_centroid[2]);
    // The boolean's decision mesh may take other cell diagonals than when
    // it was recorded; its volume stays within 1e-9 of the record.
    const double mesh_recorded = recorded(c.mesh_volume);
    const bool same = std::abs(decision_volume - mesh_recorded) <=
                          1e-9 * std::abs(mesh_recorded) &&
                      fingerprint == c.fingerprint;
    EXPECT_TRUE(near && same) << "measured: \"" << hex(m->volume) << "\", \"" << hex(m->area)
                              << "\", {\"" << hex(m->centroid.x) << "\", \"" << hex(m->centroid.y)
                              << "\", \"" << hex(m->centroid.z) << "\"}, \"" << mesh_volume << "\", "
                              << fingerprint << "ULL";
  }
}

// ---- planar faces summed over their boundaries

// A copy of the body turned about an oblique axis through the origin.
topology::Solid tilted(const topology::Solid& solid) {
  const core::Matrix3 r = geometry::rotation_matrix(core::Vector3(1, 2, 3) / std::sqrt(14.0), 0.7);
  const core::Matrix4 m = core::Matrix4::from_cols(
      {r.cols[0].x, r.cols[0].y, r.cols[0].z, 0}, {r.cols[1].x, r.cols[1].y, r.cols[1].z, 0},
      {r.cols[2].x, r.cols[2].y, r.cols[2].z, 0}, {0, 0, 0, 1});
  std::vector<topology::Shell> shells(solid.boundaries().size());
  for (std::size_t i = 0; i < shells.size(); ++i) {
    solid::TransformMaps maps;
    solid::transform_shell_faces(solid.boundaries()[i].faces, m, maps, shells[i].faces);
  }
  return topology::Solid::new_unchecked(std::move(shells));
}

// Planar faces summed over their boundary loops give the figures of their
// triangles to the last bits, through holes, blind holes, concave loops,
// tilted planes and turned-over faces alike.
TEST(MassProperties, PlanarFacesSummedOverTheirLoopsAgreeWithTheirTriangles) {
  const auto cut = [](ShapeHandle body, const Point3& base, double r, double h) {
    return made(boolean_operation(body, made(cylinder_operation(base, {0, 0, 1}, r, h)),
                                  api::BooleanKind::Cut));
  };
  const auto holed_box = [&] {
    const ShapeHandle box = made(box_operation({0, 0, 0}, {30, 20, 10}));
    return cut(cut(box, {8, 10, -1}, 3, 12), {20, 10, 4}, 2.5, 7);  // through, then blind
  };
  // An L whose top and bottom are concave loops, each with two holes.
  const auto holed_ell = [&] {
    const ShapeHandle ell = made(boolean_operation(made(box_operation({0, 0, 0}, {30, 10, 5})),
                                                   made(box_operation({0, 0, 0}, {10, 30, 5})),
                                                   api::BooleanKind::Union));
    return cut(cut(ell, {5, 20, -1}, 2, 7), {20, 5, -1}, 3, 7);
  };
  const auto solid_of_handle = [](const ShapeHandle& h) { return *solid_from_shape(h).value(); };
  struct Case {
    const char* name;
    std::function<topology::Solid()> body;
  };
  const Case cases[] = {
      {"box", [&] { return solid_of_handle(made(box_operation({-1, 2, 3}, {9, 22, 33}))); }},
      {"plate with 3 holes", [&] { return solid_of_handle(drilled_plate(3)); }},
      {"plate with a corner hole", [&] { return solid_of_handle(drilled_corner()); }},
      {"box with a through and a blind hole", [&] { return solid_of_handle(holed_box()); }},
      {"tilted box with holes", [&] { return tilted(solid_of_handle(holed_box())); }},
      {"concave loops with two holes", [&] { return solid_of_handle(holed_ell()); }},
      {"inside out", [] { return solid_of({inside_out(cube_shell({1, 2, 3}, 2))}); }},
      {"cube with void", [] { return testing::cube_with_void(); }},
  };
  const TriangulationPasses triangles = shell_triangulation_passes();
  TriangulationPasses loops = measuring_triangulation_passes();
  // Every planar face is summed over its loops, none meshed as a fallback.
  std::atomic<int> retried = 0;
  loops.retry = [&retried, retry = loops.retry](std::span<const topology::Face> f,
                                                const mesh::TessellationOptions& o) {
    ++retried;
    return retry(f, o);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const topology::Solid solid = c.body();
    const std::optional<BoundingBox> box = shells_bounding_box(solid.boundaries());
    ASSERT_TRUE(box);
    const Point3 reference = box->min + (box->max - box->min) / 2.0;
    const double diagonal = box->diagonal();
    for (const double chord : {4e-3, 1e-3}) {
      SCOPED_TRACE(chord);
      const KernelResult<MassSums> meshed = solid_mass_sums_with(solid, chord, reference, triangles);
      const KernelResult<MassSums> summed = solid_mass_sums_with(solid, chord, reference, loops);
      ASSERT_TRUE(meshed.has_value()) << meshed.error();
      ASSERT_TRUE(summed.has_value()) << summed.error();
      const MassSums& m = meshed.value();
      const MassSums& f = summed.value();
      EXPECT_NEAR(f.volume, m.volume, 1e-12 * std::abs(m.volume));
      EXPECT_NEAR(f.area, m.area, 1e-12 * m.area);
      EXPECT_NEAR(f.mx / f.volume, m.mx / m.volume, 1e-12 * diagonal);
      EXPECT_NEAR(f.my / f.volume, m.my / m.volume, 1e-12 * diagonal);
      EXPECT_NEAR(f.mz / f.volume, m.mz / m.volume, 1e-12 * diagonal);
    }
  }
  EXPECT_EQ(retried.load(), 0);
}


// ---- lean measuring meshes

// Measuring passes whose meshes keep every row of the segment minimum, and
// the triangles of the curved faces they meshed.
TriangulationPasses full_grid_passes(std::atomic<std::size_t>& triangles) {
  const auto counted = [&triangles](meshing::MeshShell shell) {
    for (const topology::MeshedFace& face : shell.faces)
      triangles += face.surface_handle().read([](const std::optional<mesh::PolygonMesh>& m) {
        return m ? m->tri_faces.size() : std::size_t{0};
      });
    return shell;
  };
  return {[counted](std::span<const topology::Face> faces, mesh::TessellationOptions options) {
            options.ruled_strips = false;
            return counted(meshing::triangulate_shells(faces, options, meshing::PlanarFaces::kBoundaryOnly));
          },
          [](std::span<const topology::Face> faces, mesh::TessellationOptions options) {
            options.ruled_strips = false;
            return meshing::triangulate_shells_retry(faces, options);
          }};
}

// The measuring passes, counting the triangles of their first pass.
TriangulationPasses counted_passes(std::atomic<std::size_t>& triangles) {
  TriangulationPasses passes = measuring_triangulation_passes();
  passes.first = [&triangles, first = passes.first](std::span<const topology::Face> faces,
                                                     const mesh::TessellationOptions& options) {
    meshing::MeshShell shell = first(faces, options);
    for (const topology::MeshedFace& face : shell.faces)
      triangles += face.surface_handle().read([](const std::optional<mesh::PolygonMesh>& m) {
        return m ? m->tri_faces.size() : std::size_t{0};
      });
    return shell;
  };
  return passes;
}

// The measuring meshes leave out the rows a cylinder's straight height gets
// only from the display minimum; the sums agree with those of the full
// grids to rounding on cylinder sides, the plate's hole sides and the sides
// of a cylinder cut by a tilted plane (left full), and a ball keeps its
// meshes, while the sides cost far fewer triangles.
TEST(MassProperties, LeanMeasuringMeshesSumAsTheFullGridsWithFarFewerTriangles) {
  const auto tilted_cut = [] {
    const ShapeHandle tilted = made(cylinder_operation({0, 0, 0}, {1, 1, 1}, 0.5, 3));
    return made(boolean_operation(tilted, made(box_operation({-2, -2, 1.2}, {4, 4, 4})),
                                  api::BooleanKind::Cut));
  };
  const struct {
    const char* name;
    std::function<ShapeHandle()> body;
    bool lean;
  } cases[] = {
      {"cylinder", [] { return made(cylinder_operation({1, 2, 3}, {0, 0, 1}, 5, 20)); }, true},
      {"plate with 3 holes", [] { return drilled_plate(3); }, true},
      {"tilted cylinder cut by a plane", tilted_cut, false},
      {"ball", [] { return made(sphere_operation({1, 2, 3}, 5)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = c.body();
    const topology::Solid& solid = *solid_from_shape(body).value();
    const std::optional<BoundingBox> box = shells_bounding_box(solid.boundaries());
    ASSERT_TRUE(box);
    const Point3 reference = box->min + (box->max - box->min) / 2.0;
    const double diagonal = box->diagonal();
    std::atomic<std::size_t> full_triangles = 0, lean_triangles = 0;
    meshing::clear_face_mesh_cache();
    const KernelResult<MassSums> full =
        solid_mass_sums_with(solid, 1e-3, reference, full_grid_passes(full_triangles));
    meshing::clear_face_mesh_cache();
    const KernelResult<MassSums> lean =
        solid_mass_sums_with(solid, 1e-3, reference, counted_passes(lean_triangles));
    ASSERT_TRUE(full.has_value()) << full.error();
    ASSERT_TRUE(lean.has_value()) << lean.error();
    const MassSums& f = full.value();
    const MassSums& l = lean.value();
    EXPECT_NEAR(l.volume, f.volume, 1e-12 * std::abs(f.volume));
    EXPECT_NEAR(l.area, f.area, 1e-12 * f.area);
    EXPECT_NEAR(l.mx, f.mx, 1e-12 * std::abs(f.volume) * diagonal);
    EXPECT_NEAR(l.my, f.my, 1e-12 * std::abs(f.volume) * diagonal);
    EXPECT_NEAR(l.mz, f.mz, 1e-12 * std::abs(f.volume) * diagonal);
    if (c.lean)
      EXPECT_LT(lean_triangles.load() * 4, full_triangles.load());
    else
      EXPECT_EQ(lean_triangles.load(), full_triangles.load());
  }
}

// The rectangle x0 … x0 + width, y −14.5 … −10 swept along a helix of no
// radius about z, six turns of `pitch`.
ShapeHandle twisted_sweep(const api::Kernel& kernel, double x0, double width, double pitch) {
  const double x1 = x0 + width, y0 = -10, y1 = -14.5;
  api::skin::PlanarProfile rectangle;
  rectangle.outer = testing::path_loop({x0, y0}, {api::skin::LineTo{{x1, y0}}, api::skin::LineTo{{x1, y1}},
                                         api::skin::LineTo{{x0, y1}}, api::skin::LineTo{{x0, y0}}});
  api::skin::SweepHelix helix;
  helix.radius = 1e-100;
  helix.pitch = pitch;
  helix.turns = 6;
  return made(kernel.operations()->sweep_along_path(rectangle, helix, api::skin::SweepOrientation::Frenet));
}

// A rectangle x −9…1, y −14.5…−10 (or narrower) swept along a helix of no
// radius about z, so that it turns about that axis as it rises (60° a
// millimetre at pitch 6), intersected with the block (0,0,0)–(10,10,10) and
// cut by it. The crossings of its twisted sides with the block have tight
// bends, which ask for a measuring tolerance a hundred times finer than the
// box's. The middle lines saw 115,000 cells there, while the cut's sides'
// grids, refined across the twist of their rulings, took 35 million, and its
// measurement ran to 18.8 GB. Within the ceiling of about 4 million spline
// grid cells, at up to four triangles a cell, the cut takes 9.5 to 9.7
// million triangles; the intersection, whose faces keep a small part of
// their grids, is measured at its radius's tolerance as before (7.4 to 10.9
// million). The two bodies still add up to the swept body.
TEST(MassProperties, TwistedSweepsCutByABlockAreMeasuredWithinTheirGridCeiling) {
  const struct {
    double x0, width, pitch;
#if defined(__SANITIZE_ADDRESS__)
    // Each row measures some ten million triangles, which the sanitizers make
    // minutes long: they take the first sweep alone.
  } sweeps[] = {{1, -10, 6}};
#else
  } sweeps[] = {{1, -10, 6}, {1, -10, 5}, {1, -9, 6}};
#endif
  constexpr std::size_t kMostTriangles = 16'000'000;
  const auto kernel = make_kernel();
  const ShapeHandle block = made(box_operation({0, 0, 0}, {10, 10, 10}));
  for (const auto& c : sweeps) {
    SCOPED_TRACE("x0 " + std::to_string(c.x0) + " width " + std::to_string(c.width) + " pitch " +
                 std::to_string(c.pitch));
    const ShapeHandle sweep = twisted_sweep(*kernel, c.x0, c.width, c.pitch);
    const KernelResult<MassProperties> whole = mass_properties_operation(sweep);
    ASSERT_TRUE(whole) << whole.error().message;
    double sum = 0.0;
    for (const api::BooleanKind kind : {api::BooleanKind::Intersect, api::BooleanKind::Cut}) {
      SCOPED_TRACE(api::boolean_label(kind));
      const ShapeHandle part = made(kind == api::BooleanKind::Cut ? boolean_operation(sweep, block, kind)
                                                                  : boolean_operation(block, sweep, kind));
      std::atomic<std::size_t> triangles = 0;
      const KernelResult<MassProperties> mass = mass_properties_with(part, counted_passes(triangles));
      ASSERT_TRUE(mass) << mass.error().message;
      EXPECT_LE(triangles.load(), kMostTriangles);
      sum += mass->volume;
    }
    EXPECT_NEAR(sum, whole->volume, 1e-6 * whole->volume);
  }
}

// A rectangle swept along a helix of no radius, as above, intersected with
// a block on the decision meshes and on the reference ones. The sweep's
// sides are Bézier pieces, one each quarter turn, that meet with their
// tangent planes but not their parameter rates, so that the feet along a
// crossing of a side, and the primitives fitted through them, kink where
// the crossing passes from one piece to the next. Fitted across the kinks,
// the sides missed their loops by 1e-6 to 9e-5 of their areas, every body
// fell back to its meshes, and the two answers lay up to 1.2e-5 apart
// (15.768449 and 15.768640 for the fifth row). In the last rows a ruling of
// a side lies in the block's face x = 10, where the side touches the face
// at one point: the crossing runs along the ruling to it and turns back
// along a second branch 8° off, inside one edge, and the decision meshes'
// leader cuts that corner. The first of them measured 21.263846 on the
// decision meshes and 21.263123 on the reference ones, where slicing the
// sweep's own sides gives 21.2631062. Every shell is now taken by the
// surface measure on both meshes, the two within the crossing curves' own
// tolerance of each other.
TEST(MassProperties, TwistedSweepsCrossingABlockAreMeasuredByTheirSurfaces) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  const struct {
    double x0, width, pitch, block;
    double sliced;  // the volume from slicing the sweep's own sides, where it is recorded
#if defined(__SANITIZE_ADDRESS__)
    // The eight rows take some two minutes under the sanitizers: they take
    // one row of each kind.
  } sweeps[] = {{1, -10, 6, 10.2, 0}, {1, -10, 6, 10, 21.2631062}};
#else
  } sweeps[] = {{1, -10, 6, 10.2, 0},  {1, -10, 5, 10.2, 0}, {1, -9, 6, 10.2, 0},       {1, -10, 6, 9.7, 0},
                {-0.5, -10, 6, 10, 0}, {1, -10, 6, 10, 21.2631062}, {1, -10, 5, 10, 0}, {1, -9, 6, 10, 0}};
#endif
  const auto kernel = make_kernel();
  for (const auto& c : sweeps) {
    SCOPED_TRACE("x0 " + std::to_string(c.x0) + " width " + std::to_string(c.width) + " pitch " +
                 std::to_string(c.pitch) + " block " + std::to_string(c.block));
    const ShapeHandle sweep = twisted_sweep(*kernel, c.x0, c.width, c.pitch);
    const ShapeHandle block = made(box_operation({0, 0, 0}, {c.block, c.block, 10}));
    std::array<double, 2> volumes{std::nan(""), std::nan("")};
    for (const bool reference : {false, true}) {
      SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
      solid::set_reference_decision_meshes(reference);
      const ShapeHandle part = made(boolean_operation(block, sweep, api::BooleanKind::Intersect));
      solid::set_reference_decision_meshes(false);
      const KernelResult<MassProperties> mass = mass_properties_operation(part);
      ASSERT_TRUE(mass) << mass.error().message;
      double by_surfaces = 0.0;
      for (const topology::Shell& shell : solid_from_shape(part).value()->boundaries()) {
        const std::optional<FluxMass> flux = shell_flux_mass(shell, Point3(0, 0, 0));
        EXPECT_TRUE(flux) << "a shell of " << shell.faces.size() << " faces is not taken by the surface measure";
        by_surfaces += flux ? flux->volume : std::nan("");
      }
      EXPECT_NEAR(mass->volume, by_surfaces, 1e-8 * by_surfaces);
      if (c.sliced > 0) {
        EXPECT_NEAR(mass->volume, c.sliced, 1e-8 * c.sliced);
      }
      volumes[reference ? 1 : 0] = mass->volume;
    }
    EXPECT_NEAR(volumes[0], volumes[1], 1.5e-8 * volumes[1]);
  }
}

// The side of a loft from a square 100 to a circle 10 only 5 above it,
// leaving the square upright, bends only across its wide straight bottom
// edge: its measuring grid splits the cells there across, not along, that
// edge. Split along it until they came out square, its four sides took
// 1.9 million triangles at 0.0025 (and 1.3 GB to measure), the same loft
// without the condition 8,192.
TEST(MassProperties, MeasuringMeshesOfWideLoftSidesFollowTheirBend) {
  const std::uint8_t N = kLoftConditionNormal, O = kLoftConditionNone;
  const auto square = square_section;
  const auto circle = circle_section;
  const LoftCase cases[] = {
      {"square 100 to circle 10, normal start", {square(100, 0), circle(10, 5)}, N, O, 0},
      {"circle 10 to square 100, normal end", {circle(10, 0), square(100, 5)}, O, N, 0},
      {"square 60 to circle 6, turned", {square(60, 0), circle(6, 3)}, N, O, std::numbers::pi / 6.0},
  };
  for (const LoftCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = lofted(c);
    const topology::Solid& solid = *solid_from_shape(body).value();
    const std::optional<BoundingBox> box = shells_bounding_box(solid.boundaries());
    ASSERT_TRUE(box);
    std::atomic<std::size_t> triangles = 0;
    meshing::clear_face_mesh_cache();
    const KernelResult<MassSums> sums =
        solid_mass_sums_with(solid, 0.0025, box->min + (box->max - box->min) / 2.0, counted_passes(triangles));
    ASSERT_TRUE(sums.has_value()) << sums.error();
    EXPECT_LT(triangles.load(), 200000u);
  }
}

// The polylines remembered before the passes run are those a pass at each
// chord samples and remembers itself, bit for bit, for every curved edge of
// a drilled plate (arcs, seams), and the tables answered for the passes
// hold the cache's own; a straight edge's (its two ends) is left to the
// passes, neither in the tables nor remembered. A chord the sampling
// refuses leaves the curved edges to the passes and stops nothing.
TEST(MassProperties, RemembersTheEdgePolylinesThePassesWouldSample) {
  const ShapeHandle body = drilled_plate(2);
  const topology::Solid& solid = *solid_from_shape(body).value();
  const std::vector<topology::Edge> edges = solid_unique_edges(solid.boundaries());
  const std::array<double, 2> chords{3e-4, 1.2e-3};
  meshing::clear_face_mesh_cache();
  const std::vector<meshing::KnownPolylines> tables = remember_edge_polylines(solid, chords);
  ASSERT_EQ(tables.size(), chords.size());
  std::vector<std::vector<std::vector<Point3>>> remembered(chords.size());
  const std::size_t straight = static_cast<std::size_t>(
      std::count_if(edges.begin(), edges.end(), [](const topology::Edge& edge) {
        return std::holds_alternative<geometry::Line<Point3>>(edge.curve().kind);
      }));
  ASSERT_GT(straight, 0u);
  for (std::size_t k = 0; k < chords.size(); ++k) {
    EXPECT_EQ(tables[k].size(), edges.size() - straight);
    for (const topology::Edge& edge : edges) {
      const auto* given = tables[k].find(edge.id());
      const auto points = meshing::find_edge_polyline(edge, chords[k], std::nullopt);
      if (std::holds_alternative<geometry::Line<Point3>>(edge.curve().kind)) {
        EXPECT_FALSE(given);
        EXPECT_FALSE(points);
        remembered[k].emplace_back();
        continue;
      }
      ASSERT_TRUE(given);
      ASSERT_TRUE(points) << "chord " << chords[k];
      remembered[k].push_back(*points);
      EXPECT_EQ(*given, points);
    }
  }
  std::size_t curved = 0;
  for (std::size_t k = 0; k < chords.size(); ++k) {
    meshing::clear_face_mesh_cache();
    for (const topology::Shell& shell : solid.boundaries())
      (void)meshing::triangulate_shells(shell.faces, adapter_tessellation_options(chords[k], 0.0));
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (std::holds_alternative<geometry::Line<Point3>>(edges[i].curve().kind)) continue;
      const auto points = meshing::find_edge_polyline(edges[i], chords[k], std::nullopt);
      ASSERT_TRUE(points);
      EXPECT_EQ(remembered[k][i], *points) << "edge " << i << " at chord " << chords[k];
      if (k == 0 && points->size() > 2) ++curved;
    }
  }
  EXPECT_GT(curved, 0u);
  meshing::clear_face_mesh_cache();
  const std::array<double, 1> refused{5e-7};
  std::vector<meshing::KnownPolylines> refused_tables;
  EXPECT_NO_THROW(refused_tables = remember_edge_polylines(solid, refused));
  ASSERT_EQ(refused_tables.size(), 1u);
  for (const topology::Edge& edge : edges) {
    if (!std::holds_alternative<geometry::Line<Point3>>(edge.curve().kind)) {
      EXPECT_FALSE(meshing::find_edge_polyline(edge, refused[0], std::nullopt));
      EXPECT_FALSE(refused_tables[0].find(edge.id()));
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

#include "kernel/adapter/queries/mass_properties.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/adapter_test_solids.hpp"
#include "kernel/adapter/queries/mass_properties_impl.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/solid/pipeline/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using testing::cube_shell;
using testing::inside_out;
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

enum class Failing { Nothing, FinePass, CoarsePass, FirstPassStops, RetryStops, Cancels };

// The coarse pass decides failure: a face the fine pass cannot mesh leaves
// the coarse sums; a face the coarse pass cannot mesh is the error. A stop in
// a first pass is answered by meshing the shell again; a stop in that retry,
// or a cancellation after passes that finished, is the operation's answer.
TEST(MassProperties, CoarsePassDecidesFailureAndRetriesOnlyWhatFailed) {
  const topology::Solid cube = solid_of({cube_shell({0, 0, 0}, 1)});
  // The cube's diagonal puts the fine tolerance at 1e-4 and the coarse at 4e-4.
  auto is_fine = [](const mesh::TessellationOptions& o) { return o.tolerance < 2e-4; };
  struct Case {
    Failing failing;
    std::optional<KernelError> error;
    int whole_retries;
  };
  const Case cases[] = {
      {Failing::Nothing, std::nullopt, 0},
      {Failing::FinePass, std::nullopt, 0},
      {Failing::CoarsePass, KernelError::invalid(std::string(kUntessellatedFaceMessage)), 0},
      {Failing::FirstPassStops, std::nullopt, 2},
      {Failing::RetryStops, crash_error("mass properties", "retry stopped"), 2},
      {Failing::Cancels, cancelled_error(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failing));
    const CancelToken token = CancelToken::make();
    const CancelScope scope(token);
    const TriangulationPasses real = shell_triangulation_passes();
    std::atomic<int> whole_retries = 0;
    std::atomic<int> single_retries = 0;
    TriangulationPasses passes;
    passes.first = [&](std::span<const topology::Face> f, const mesh::TessellationOptions& o) {
      if (c.failing == Failing::FirstPassStops || c.failing == Failing::RetryStops)
        base::panic("first pass stopped");
      meshing::MeshShell meshed = real.first(f, o);
      const bool drop = (c.failing == Failing::FinePass && is_fine(o)) ||
                        (c.failing == Failing::CoarsePass && !is_fine(o));
      if (drop) meshed.faces[2].set_surface_handle(topology::Shared<topology::FaceMesh>(std::nullopt));
      if (c.failing == Failing::Cancels) token.cancel();
      return meshed;
    };
    passes.retry = [&](std::span<const topology::Face> f, const mesh::TessellationOptions& o) {
      EXPECT_EQ(o.size_tolerance, 0.0);
      ++(f.size() == 1 ? single_retries : whole_retries);
      if (c.failing == Failing::RetryStops) base::panic("retry stopped");
      if (f.size() == 1) {
        meshing::MeshShell unmeshed = real.retry(f, o);
        unmeshed.faces[0].set_surface_handle(topology::Shared<topology::FaceMesh>(std::nullopt));
        return unmeshed;
      }
      return real.retry(f, o);
    };
    const KernelResult<MassProperties> answer = mass_properties_with(make_solid_handle(cube), passes);
    if (c.error) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), *c.error);
    } else {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_NEAR(answer.value().volume, 1.0, 1e-12);
      EXPECT_NEAR(answer.value().area, 6.0, 1e-12);
    }
    EXPECT_EQ(whole_retries.load(), c.whole_retries);
    const bool face_retried = c.failing == Failing::FinePass || c.failing == Failing::CoarsePass;
    EXPECT_EQ(single_retries.load(), face_retried ? 1 : 0);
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

}  // namespace
}  // namespace vantorel::kernel::adapter

/*
 * Pins the rungs of the tolerance ladder, and the trace text and line order of a face whose only
 * wire names an edge that does not exist. The second test runs tessellate_step_face down its
 * failure path and reads what it wrote to standard error, so the trace switch must be set before
 * that call.
 */
#include "kernel/meshing/imported_face_job.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vantorel::kernel::meshing {
namespace {

namespace sg = geometry::step_geometry;

TEST(ImportedFaceJob, HalvingLadder) {
  // Halving these doubles is exact, so the rungs can be compared with the literals without a
  // tolerance.
  EXPECT_EQ(halving_ladder(0.01), (std::vector<double>{0.01, 0.005, 0.0025, 0.00125, 0.000625}));
  EXPECT_EQ(halving_ladder(1e-5), (std::vector<double>{1e-5, 5e-6, 2.5e-6, 1.25e-6}));
  // Half of 2e-6 is 1e-6, which is not above the limit, so only the start remains.
  EXPECT_EQ(halving_ladder(2e-6), (std::vector<double>{2e-6}));
}

// A face whose wire cannot be projected: "preboundary failed", then the
// "face" line with surface=false, then the FACE_DROP line.
TEST(ImportedFaceJob, FailedBoundaryIsTraced) {
  const StepFace face{sg::Surface(sg::ElementarySurface(geometry::Plane{
                          Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)})),
                      {{{7, true}}},
                      true};
  // The curve table stays empty, so edge 7 lies beyond it and the exact-boundary line must read
  // edges=0/1.
  const StepBodyGeometry geometry;
  mesh::TessellationOptions options;
  options.tolerance = 0.01;
  const SurfaceSearches<StepSurface> searches = step_surface_searches();
  StepJobContext context;
  context.tolerance = 0.01;
  context.options = &options;
  context.geometry = &geometry;
  context.search = {PointSearchKind::kStrict, 100, 0};
  context.searches = &searches;
  setenv("MT_MESH_TRACE", "", 1);
  ::testing::internal::CaptureStderr();
  const StepFaceResult result = tessellate_step_face(face, 3, context);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_MESH_TRACE");
  EXPECT_FALSE(result.mesh.has_value());
  EXPECT_EQ(result.wires, face.wires);
  // The elapsed time differs from run to run, so the text before it and after it is matched
  // separately.
  const std::size_t pre = trace.find("mesh_trace face=3 stage=preboundary elapsed_ms=");
  const std::size_t fin = trace.find("mesh_trace face=3 stage=face elapsed_ms=");
  const std::size_t drop = trace.find(
      "FACE_DROP face=3 reason=boundary-projection-failed "
      "surface=vantorel_kernel_io::step::load::step_geometry::Surface loops=1 edges=1 "
      "periodic_u=false periodic_v=false\n");
  ASSERT_NE(pre, std::string::npos) << trace;
  EXPECT_NE(trace.find(" failed\n", pre), std::string::npos);
  ASSERT_NE(fin, std::string::npos);
  EXPECT_NE(trace.find(" surface=false\n", fin), std::string::npos);
  ASSERT_NE(drop, std::string::npos);
  EXPECT_LT(pre, fin);
  EXPECT_LT(fin, drop);
  EXPECT_NE(trace.find("stage=exact-boundary edges=0/1 success=false\n"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::kernel::meshing

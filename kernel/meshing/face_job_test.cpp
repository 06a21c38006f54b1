/*
 * Pins down how a face left without a usable mesh is classified, how its FACE_DROP line reads and
 * when that line is written. The first two tests call the reason and line functions directly,
 * while the last drives tessellate_face on a plane and captures stderr. That last test changes
 * process-wide environment variables, so it unsets them before it ends.
 */
#include "kernel/meshing/face_job.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kernel/meshing/testing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

TEST(FaceJob, DropReasons) {
  EXPECT_EQ(face_drop_reason(std::nullopt, true), FaceDropReason::kUnboundedDomain);
  EXPECT_EQ(face_drop_reason(std::nullopt, false), FaceDropReason::kBoundaryProjectionFailed);
  EXPECT_EQ(face_drop_reason(mesh::PolygonMesh{}, false), FaceDropReason::kEmptyTessellation);
  mesh::PolygonMesh one;
  // Three positions back the indices 0 to 2 of one triangle, enough for the mesh to count as
  // having faces.
  one.positions.assign(3, Point3());
  one.tri_faces.push_back({mesh::StandardVertex{0, 0, 0}, mesh::StandardVertex{1, 1, 1},
                           mesh::StandardVertex{2, 2, 2}});
  EXPECT_EQ(face_drop_reason(one, false), std::nullopt);
}

TEST(FaceJob, DropLineNamesSurfaceAndPeriodicDirections) {
  // Compared whole, so field order and spacing are fixed here; the cases below search for a part
  // only.
  EXPECT_EQ(face_drop_line(testing::xy_plane(), 3, FaceDropReason::kUnboundedDomain, 0, 0),
            "FACE_DROP face=3 reason=unbounded-domain "
            "surface=vantorel_kernel_modeling::geometry::surface::Surface loops=0 edges=0 "
            "periodic_u=false periodic_v=false");
  EXPECT_NE(face_drop_line(testing::torus(), 0, FaceDropReason::kEmptyTessellation, 2, 5)
                .find("reason=empty-tessellation surface=vantorel_kernel_modeling::geometry::"
                      "surface::Surface loops=2 edges=5 periodic_u=true periodic_v=true"),
            std::string::npos);
  EXPECT_NE(face_drop_line(testing::sphere(), 0, FaceDropReason::kEmptyTessellation, 0, 0)
                .find("periodic_u=false periodic_v=true"),
            std::string::npos);
}

// MT_FACE_DROP (even empty), or MT_MESH_TRACE without it, switches the line
// on for a face left without a mesh.
TEST(FaceJob, DropLineFollowsItsSwitches) {
  // With no wires the edge-use count is 0, which selects the untrimmed path, and a plane's open
  // domain then yields no mesh.
  const topology::Face plane = topology::Face::try_new({}, testing::xy_plane()).value();
  mesh::TessellationOptions options;
  options.tolerance = 0.01;
  const EdgeMap edges;
  const SurfaceSearches<ModelSurface> searches = model_surface_searches();
  // Both flags stay false: planar_faces_unmeshed would skip the meshing branch, and the trace call
  // with it.
  const FaceJobContext context{options, edges, PointSearchSettings{}, searches};
  const auto run = [&] {
    ::testing::internal::CaptureStderr();
    const topology::MeshedFace f = tessellate_face(plane, 4, context);
    EXPECT_FALSE(f.surface_handle().get().has_value());
    return ::testing::internal::GetCapturedStderr();
  };
  // Clears values inherited from the caller's environment, which would break the silent first run.
  unsetenv("MT_FACE_DROP");
  unsetenv("MT_MESH_TRACE");
  EXPECT_EQ(run(), "");
  setenv("MT_FACE_DROP", "", 1);
  EXPECT_NE(run().find("FACE_DROP face=4 reason=unbounded-domain "), std::string::npos);
  // Unset first, so that the next line can only come from MT_MESH_TRACE.
  unsetenv("MT_FACE_DROP");
  setenv("MT_MESH_TRACE", "1", 1);
  EXPECT_NE(run().find("FACE_DROP face=4 "), std::string::npos);
  unsetenv("MT_MESH_TRACE");
}

}  // namespace
}  // namespace vantorel::kernel::meshing

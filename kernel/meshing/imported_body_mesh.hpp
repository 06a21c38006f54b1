#pragma once
// Display meshes of bodies that stay meshes (imported bodies that could not
// become exact solids), and the display-mesh conversions they need.
//
// mesh_imported_bodies tries the body's exact faces first (the shell
// tessellation with its retry pass); when there are none, or one of them
// ends without a mesh, or anything in that attempt stops, it meshes the
// body's STEP-side geometry instead: every curve divided, every face checked
// (the services' face_check) and meshed by the imported face job with the
// strict boundary search; faces whose job stopped are meshed once more with
// the lenient one (noted once: "<name>: fast tessellation crashed, retried
// robust mode"). Faces are independent: a face refused by its check, using
// a curve whose division stopped, or stopping in both runs is dropped alone
// with the notice "<name>: face <k> dropped (<reason>)"; only when no face
// meshed and some face stopped in both runs is the body skipped, "<name>:
// skipped (tessellation crashed)". Dropped faces, and faces whose mesh ends
// without a triangle, count in dropped_faces and leave the body open.
// A user's cancellation is not such a stop: it unwinds as Cancelled through
// both attempts and both runs, without notices and without a retry.
//
// The chord tolerance is tied to the body's size: clamped into
// [1e-4, 0.005] × its bounding-box diagonal (max(tolerance, 0.001) when the
// diagonal is unusable). A body so small that this falls below the bound of
// 1e-6 is meshed in a copy scaled by a power of two (with the services'
// transform); a NaN tolerance, or one still below the bound, skips the body
// up front with "<name>: skipped (tolerance must be no less than
// 0.000001)", and a body whose diagonal lies outside [1e-30, 1e38] (what f32
// display positions can hold) with "<name>: skipped (its size <d> lies
// outside what a display mesh can hold)".
#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/meshing/display_mesh.hpp"
#include "kernel/meshing/import_issue.hpp"
#include "kernel/meshing/imported_face_job.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::meshing {

// Appends a face mesh's triangles (quads as (a, b, c), (a, c, d), polygons
// as fans). Triangles whose facet normal is shorter than 1e-12 are dropped,
// except slivers between three distinct corner points that all have their
// own normals: their edges are their neighbours' edges, kept closed.
// Each distinct corner (position and normal index) becomes one vertex with
// its own normal, or the unit facet normal of the first triangle using it;
// a face used against its surface gets negated normals and (a, c, b)
// windings. A corner index beyond the mesh's lists, or more than 2^32
// vertices, stops the operation.
void append_face_mesh(DisplayMesh& display, const mesh::PolygonMesh& face, bool orientation);

// Every undirected triangle edge (endpoints keyed by their f32 bits) used as
// often in one direction as in the other, and at least one such edge.
bool closed_mesh_test(const DisplayMesh& mesh);

// Every entry within 1e-12 of the identity's (NaN never is).
bool is_identity(const core::Matrix4& m);

// A placed copy: points mapped homogeneously, normals by the inverse
// transpose of the linear part (normalised), windings swapped for a
// mirroring matrix. A singular linear part maps normals by itself.
DisplayMesh transformed(const DisplayMesh& mesh, const core::Matrix4& m);

// In place, every whole (x, y, z) triple becomes M·(x, y, z, 1) divided by
// its fourth component, computed in f64.
void transform_points_homogeneous(std::vector<float>& points, const core::Matrix4& m);

// 1e-4 × the diagonal of the box of the faces' boundary vertices; 0 when
// that is not a positive normal number.
double shells_size_tolerance(std::span<const topology::Face> faces);

// The display tessellation of one shell: the first pass with the 12° limit
// under a stop guard, then a cancellation checkpoint, then the retry pass
// when the first stopped or left a face without a mesh.
MeshShell tessellate_shells_with_angle_limit(std::span<const topology::Face> faces,
                                             double tolerance);

// The same passes with the faces handed to `take` a block at a time as they
// are meshed (PassAids::block_meshed), each block with polyline edges of its
// own: a block that starts at face 0 starts a pass, and what the last pass
// hands out stands.
void tessellate_shells_with_angle_limit(std::span<const topology::Face> faces, double tolerance,
                                        const MeshedBlock& take);

// The face meshes of a tessellated shell (face id = position in the shell)
// with its distinct polyline edges; none when a face has no mesh.
std::optional<DisplayMesh> meshed_faces_to_display_mesh(const MeshShell& shell);

struct MeshOnlyBody {
  DisplayMesh mesh;
  std::string reason;
  std::optional<std::any> source;
  MeshMassProperties mass;
  bool closed = false;
};

struct ImportedBodyMesh {
  std::string name;
  // Not yet shared: its maker may still give it its source.
  std::shared_ptr<MeshOnlyBody> body;
  bool exact = false;  // always false: the body is a mesh, not an exact solid
  DisplayMesh mesh;
  std::size_t dropped_faces = 0;
};

// The services of imported geometry the STEP path uses; the searches default
// to the imported surfaces' own.
struct ImportedMeshingServices {
  SurfaceSearches<StepSurface> searches = step_surface_searches();
  EdgeUvPolyline edge_uv;
  // The sentence that refuses face `face` of the geometry before it is meshed
  // (its surface or one of its edges' curves is malformed); none accepts it.
  // Empty: every face is meshed.
  std::function<std::optional<std::string>(const StepBodyGeometry&, std::size_t face)> face_check;
  // Moves every curve and surface of the geometry by the matrix (its points
  // are moved by the caller). Empty: bodies too small for the chord
  // tolerance's lower bound are refused instead of meshed in a scaled copy.
  std::function<void(StepBodyGeometry&, const core::Matrix4&)> transform;
};

// The size (box diagonal) an imported body's display chord is clamped by:
// the body's points, five samples and the control net of each curve, and
// what bounds each face's surface beyond its edges (a spline's control net,
// an extrusion's curve at both ends of the sweep); with exact faces, also
// their vertices and their curves' and surfaces' control nets. −inf when
// nothing bounds the body.
double imported_body_size(
    const StepBodyGeometry& geometry,
    std::optional<std::span<const topology::Face>> exact_faces = std::nullopt);

void mesh_imported_bodies(std::optional<ImportedBodyMesh>& result, std::string_view name,
                          std::optional<std::span<const topology::Face>> exact_faces,
                          const StepBodyGeometry& geometry, std::optional<std::any> source,
                          double tolerance, std::string_view reason,
                          std::vector<ImportIssue>& notices,
                          const ImportedMeshingServices& services = {});

// The same, with the geometry made by `geometry_of` where it is read: once
// for the body's box, dropped while exact faces are meshed, and made again
// only when they leave the body to its own meshing. For a caller that keeps
// the body in a smaller form, so that the geometry is not held beside a
// shell of many exact faces and its meshes.
void mesh_imported_bodies(std::optional<ImportedBodyMesh>& result, std::string_view name,
                          std::optional<std::span<const topology::Face>> exact_faces,
                          const std::function<StepBodyGeometry()>& geometry_of,
                          std::optional<std::any> source, double tolerance, std::string_view reason,
                          std::vector<ImportIssue>& notices,
                          const ImportedMeshingServices& services = {});

}  // namespace vantorel::kernel::meshing

#pragma once
// Faces prepared for repeated surface queries. Sampling a face copies its
// surface (so later queries need no lock), re-expresses its tessellation in
// the surface's (u, v), and takes an 11 × 11 grid of surface points; every
// locate, differential and curvature evaluation afterwards reads only this
// record, never the topology.
//
// Notation: S(u, v) the face's surface, S_u, S_v its first partials, S_uu,
// S_uv, S_vv the second ones; E, F, G = S_u·S_u, S_u·S_v, S_v·S_v (first
// fundamental form); L, M, N = −S_uu·n, −S_uv·n, −S_vv·n with n the face's
// oriented unit normal (second form, signed so that a sphere facing outward
// curves positively). "Usable domain": the surface's parameter rectangle
// when both directions are bounded; a revolution's unbounded direction taken
// as [0, 2π]; none otherwise.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

using api::CurvatureSample;

struct UvBox {
  double u_min = 0.0;
  double u_max = 0.0;
  double v_min = 0.0;
  double v_max = 0.0;
  friend bool operator==(const UvBox&, const UvBox&) = default;
};

struct GridSample {
  double u = 0.0;
  double v = 0.0;
  core::Point3 point;
};

struct SampledFace {
  explicit SampledFace(geometry::Surface s) : surface(std::move(s)) {}

  std::optional<UvBox> mesh_uv_box;    // box of `uvs` (NaN ignored)
  std::optional<UvBox> parameter_box;  // where parameters are wrapped or clamped
  geometry::Surface surface;           // a private copy
  std::vector<core::Point2> uvs;       // per surviving mesh vertex
  std::vector<std::array<std::size_t, 3>> triangles;  // index uvs and points
  std::vector<core::Point3> points;    // parallel to uvs
  std::vector<GridSample> grid;        // at most 121 finite samples
  double median_area_element = 0.0;    // of |S_u × S_v| over the grid
  bool closed_u = false;
  bool closed_v = false;
  bool same_sense = true;  // the face runs with its surface's normal
  bool is_plane = false;
};

struct SampledBody {
  EdgeFaceIncidence incidence;
  // One per incidence face; none where not requested or where sampling stopped.
  std::vector<std::optional<SampledFace>> faces;
  double model_size = kSmallestLength;  // box diagonal, at least kSmallestLength
};

// The surface of `face` copied under its lock; `mesh`, when given, converted
// to (u, v) triangles: only mesh corners with a uv survive, one vertex per
// distinct (position, uv) pair, a triangle kept only when all three corners
// survived (quads as (0, 1, 2), (0, 2, 3), polygons as fans from corner 0).
SampledFace sample_face(const topology::Face& face, bool same_sense,
                        const std::optional<mesh::PolygonMesh>& mesh);

// The exact solid of `body` with each requested face sampled (none: every
// face), meshed per shell at a chord tolerance of 0.001 of the box diagonal
// (kept within [0.001, 0.5]). Failed tessellations leave faces without mesh;
// a stop while sampling one face leaves that face out. Refuses what
// solid_from_shape refuses, and a body without a box ("empty solid").
KernelResult<SampledBody> sample_body(const api::ShapeHandle& body,
                                      const std::optional<std::vector<std::uint32_t>>& face_indices);
KernelResult<SampledBody> sample_solid(const topology::Solid& solid,
                                       const std::optional<std::vector<std::uint32_t>>& face_indices);

// The usable domain of a surface (see the notation above).
std::optional<UvBox> usable_domain(const geometry::Surface& surface);

// ---- probes on a sampled face (read-only; safe from several threads)

struct SurfaceDifferential {
  core::Point3 point;
  core::Vector3 normal;  // unit, oriented by same_sense
  core::Vector3 su;
  core::Vector3 sv;
  double e = 0.0, f = 0.0, g = 0.0;
  double l = 0.0, m = 0.0, n = 0.0;
  double sin_angle = 0.0;  // |S_u × S_v| / (|S_u|·|S_v|), 0 where degenerate
};

// (u, v) brought into the parameter box: wrapped in closed directions,
// clamped in the others; a non-finite value goes to the lower end.
core::Point2 clamp_parameter(const SampledFace& face, core::Point2 uv);

// Damped Newton descent on |S(u, v) − p|² from `start`: the distance and
// (u, v) it ends at, or none when the start's distance is not finite.
std::optional<std::pair<double, core::Point2>> project_point(const SampledFace& face,
                                                             const core::Point3& p,
                                                             core::Point2 start);

// The (u, v) of the face's surface point nearest to `p`: cheap answers first
// (analytic search, the hint within `tolerance`), then the nearest mesh
// vertex and grid sample, then a general search. The answer can lie farther
// than `tolerance` from p; callers that need the distance measure it.
std::optional<core::Point2> locate_point_on_sampled_face(const SampledFace& face,
                                                         const core::Point3& p,
                                                         std::optional<core::Point2> hint,
                                                         double tolerance);

// None when a first or second partial is not finite or no normal exists.
std::optional<SurfaceDifferential> surface_differential_at(const SampledFace& face, double u,
                                                           double v);

// Principal and directional curvatures at (u, v); the curvatures are NaN
// where the parameter directions degenerate. None when the point is not
// finite or the differential does not exist.
std::optional<CurvatureSample> curvature_sample_at(const SampledFace& face, double u, double v);

}  // namespace vantorel::kernel::adapter

#pragma once
// Triangle soups of shells at a chord tolerance tied to their size, sample
// points of a shell, and the ray-cast test of a point against a soup: the
// pieces of "does this closed shell lie inside that solid" (cavities of
// imported solids, the STEP writer's shell test), which samples up to 15
// points of the inner shell, tests each with 3 rays and calls the shell
// inside when strictly more than half of its samples are.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Triangles without shared corners or face information, wound the way their
// face faces.
using TriangleSoup = std::vector<Triangle>;

// The chord tolerance of the soups: 0.002 of the box diagonal (the diagonal
// taken as at least 0.001), never below 0.001; 0.002 without a box.
double model_mesh_tolerance(std::span<const topology::Shell> shells);

// Every meshed face of every shell, shell by shell and face by face;
// triangles as they are, quadrangles split along (c0, c2), other polygons as
// fans from c0, the second and third corners swapped for a face used from
// its back. Faces that did not mesh are left out. Faults of the meshing (a
// corner beyond its positions too) and a cancellation unwind to the caller.
TriangleSoup mesh_solids_at_model_tolerance(std::span<const topology::Shell> shells);

// A walk over the oriented edge uses of one shell: faces in order, their
// wires in order, each wire as its face walks it. Shared edges are met once
// per use. `remaining` bounds how many samples the walk still gives.
class ShellSampleWalk {
 public:
  static constexpr std::size_t kDefaultSamples = 15;
  explicit ShellSampleWalk(const topology::Shell& shell, std::size_t samples = kDefaultSamples);

  // The next oriented edge use, or none at the end (not bounded by
  // `remaining`).
  std::optional<topology::Edge> next_shell_edge();
  // The start point of the next edge use, at most `remaining` times.
  std::optional<core::Point3> next_sample_point();
  // How many samples are still to come at most: a capacity hint.
  std::size_t size_estimate() const;

 private:
  const topology::Shell* shell_;
  std::size_t remaining_;
  std::size_t uses_left_ = 0;
  std::size_t face_ = 0;
  std::size_t wire_ = 0;
  std::optional<topology::WireEdgeIter<topology::Curve>> iter_;
};

// Up to `samples` start points of the shell's edge uses, repeats included.
std::vector<core::Point3> shell_sample_points(
    const topology::Shell& shell, std::size_t samples = ShellSampleWalk::kDefaultSamples);

// The fixed ray directions of the inside test, not axis-aligned.
inline constexpr std::size_t kInsideRayCount = 7;
extern const std::array<core::Vector3, kInsideRayCount> kInsideRays;

// Möller–Trumbore: whether the ray from p along d crosses the triangle at a
// positive distance. Corners and edges of the triangle count as inside;
// a determinant below 1e-14 in magnitude is no crossing.
bool ray_hits(const core::Point3& p, const core::Vector3& d, const Triangle& t);

// Whether `point` lies inside `soup`: each of the first `rays` directions
// casts a ray and votes "inside" on an odd number of crossings (hits at the
// ray's origin do not count; hits on a shared edge count once per triangle);
// inside on a strict majority. An empty soup, or no ray at all, is outside;
// more rays than the table holds use the whole table.
bool point_inside_mesh(std::span<const Triangle> soup, const core::Point3& point,
                       std::size_t rays);

// The callers' decision: strictly more than half of the samples inside, each
// tested with 3 rays; no sample is not inside.
bool samples_inside_mesh(std::span<const Triangle> soup, std::span<const core::Point3> samples);

}  // namespace vantorel::kernel::adapter

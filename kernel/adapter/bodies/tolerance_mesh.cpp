/*
 * Decides by sampling whether one shell lies inside others. The enclosing shells become one
 * triangle soup, meshed at a tolerance taken from their common box, while a walk over the inner
 * shell's edge uses yields the sample points. Two votes then follow: rays vote on each point by
 * the parity of their crossings, and the points vote on the shell.
 */
#include "kernel/adapter/bodies/tolerance_mesh.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;

// Close to unit length on purpose, and away from the axes, so that rays
// rarely graze the edges of axis-aligned models.
const std::array<Vector3, kInsideRayCount> kInsideRays{{
    {0.5773503, 0.577407, 0.577177},
    {-0.6123724, 0.7, 0.3674235},
    {0.2672612, -0.5345225, 0.8017837},
    {-0.3162278, -0.6324555, -0.7071067811865476},
    {0.8137335, -0.3487429, -0.4653238},
    {-0.1924501, 0.9622504, -0.1924501},
    {-0.8715761, -0.217894, 0.4399412},
}};

// The outer floor decides for diagonals under 0.5: 0.25 gives 0.0005, raised to 0.001, while 100
// gives 0.2.
double model_mesh_tolerance(std::span<const topology::Shell> shells) {
  const std::optional<BoundingBox> box = shells_bounding_box(shells);
  if (!box) return 0.002;
  return std::max(0.002 * std::max(box->diagonal(), 0.001), 0.001);
}

TriangleSoup mesh_solids_at_model_tolerance(std::span<const topology::Shell> shells) {
  const double tolerance = model_mesh_tolerance(shells);
  TriangleSoup soup;
  for (const topology::Shell& shell : shells) {
    const meshing::MeshShell meshed = tessellate_shells(shell.faces, tolerance);
    for (const topology::MeshedFace& face : meshed.faces) {
      const topology::FaceMesh mesh = face.surface();
      if (!mesh) continue;
      // Marks where this face's triangles begin, so that the swap below leaves those of earlier
      // faces alone. Winding matters to signed volumes; ray_hits takes either side.
      const std::size_t first = soup.size();
      append_mesh_triangles(*mesh, soup);
      if (!face.orientation())
        for (std::size_t k = first; k < soup.size(); ++k) std::swap(soup[k][1], soup[k][2]);
    }
  }
  return soup;
}

// Keeps a pointer to the shell, which must outlive the walk. Uses are counted up front for
// size_estimate(): a cube has 6 × 4 = 24.
ShellSampleWalk::ShellSampleWalk(const topology::Shell& shell, std::size_t samples)
    : shell_(&shell), remaining_(samples) {
  for (const topology::Face& face : shell.faces)
    for (const topology::Wire& wire : face.boundaries()) uses_left_ += wire.size();
}

// An unset iter_ means no wire is open. The loop goes on until a wire yields an edge, so empty
// wires and faces without wires are passed over.
std::optional<topology::Edge> ShellSampleWalk::next_shell_edge() {
  while (face_ < shell_->faces.size()) {
    const topology::Face& face = shell_->faces[face_];
    if (iter_) {
      if (std::optional<topology::Edge> edge = iter_->next()) {
        if (uses_left_ > 0) --uses_left_;
        return edge;
      }
      iter_.reset();
      ++wire_;
    }
    if (wire_ < face.boundaries().size()) {
      iter_.emplace(face.boundaries()[wire_], face.orientation());
      continue;
    }
    ++face_;
    wire_ = 0;
  }
  return std::nullopt;
}

std::optional<Point3> ShellSampleWalk::next_sample_point() {
  if (remaining_ == 0) return std::nullopt;
  // Spent before the walk is asked, so a call that finds no edge costs one too. Both next
  // functions advance the same position.
  --remaining_;
  const std::optional<topology::Edge> edge = next_shell_edge();
  if (!edge) return std::nullopt;
  // front() is already the start in walking direction.
  return edge->front().point();
}

std::size_t ShellSampleWalk::size_estimate() const { return std::min(remaining_, uses_left_); }

std::vector<Point3> shell_sample_points(const topology::Shell& shell, std::size_t samples) {
  ShellSampleWalk walk(shell, samples);
  std::vector<Point3> points;
  points.reserve(std::max<std::size_t>(walk.size_estimate(), 4));
  while (std::optional<Point3> p = walk.next_sample_point()) points.push_back(*p);
  return points;
}

// Solves p + t·d = t[0] + u·e1 + v·e2 by Cramer's rule, with a as the determinant.
bool ray_hits(const Point3& p, const Vector3& d, const Triangle& t) {
  const Vector3 e1 = t[1] - t[0];
  const Vector3 e2 = t[2] - t[0];
  const Vector3 h = core::cross(d, e2);
  const double a = core::dot(e1, h);
  if (std::abs(a) < kRayParallelDeterminant) return false;
  const double f = 1.0 / a;
  const Vector3 s = p - t[0];
  const double u = f * core::dot(s, h);
  // Written as a negated range so that a NaN is rejected too.
  if (!(u >= 0.0 && u <= 1.0)) return false;
  const Vector3 q = core::cross(s, e1);
  const double v = f * core::dot(d, q);
  if (!(v >= 0.0 && u + v <= 1.0)) return false;
  return f * core::dot(e2, q) > 0.0;
}

bool point_inside_mesh(std::span<const Triangle> soup, const Point3& point, std::size_t rays) {
  if (soup.empty()) return false;
  const std::size_t used = std::min(rays, kInsideRayCount);
  std::size_t votes = 0;
  for (std::size_t r = 0; r < used; ++r) {
    std::size_t hits = 0;
    for (const Triangle& t : soup)
      if (ray_hits(point, kInsideRays[r], t)) ++hits;
    if (hits % 2 == 1) ++votes;
  }
  // With 3 rays, two odd counts give 4 > 3, inside; with 2 rays, one gives 2 > 2, outside.
  return 2 * votes > used;
}

bool samples_inside_mesh(std::span<const Triangle> soup, std::span<const Point3> samples) {
  std::size_t inside = 0;
  for (const Point3& p : samples)
    if (point_inside_mesh(soup, p, 3)) ++inside;
  // Of 15 samples 8 must be inside; 2 of 4 are not enough.
  return 2 * inside > samples.size();
}

}  // namespace vantorel::kernel::adapter

/*
 * Reduces faces to plane records, pairs up the records of two bodies that share a plane, and
 * flattens triangles into plane coordinates. The records keep face order, so the indices in a pair
 * lead back to the faces. The pair walk holds its position between calls and does no work until
 * next() is called.
 */
#include "kernel/adapter/booleans/face_planes.hpp"

#include <cmath>
#include <variant>

#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

std::vector<FacePlane> face_planes(std::span<const topology::Shell> shells) {
  std::vector<FacePlane> planes;
  for (const topology::Shell& shell : shells)
    for (const topology::Face& face : shell.faces) {
      const topology::Surface stored = face.surface();
      const topology::Surface used = face.orientation() ? stored : topology::inverted(stored);
      const auto* plane = std::get_if<geometry::Plane>(&used.kind);
      if (plane == nullptr) {
        // The empty record keeps later faces at their own index.
        planes.push_back({});
        continue;
      }
      // The cross product's length depends on how far p and q lie from o, so it is divided out.
      // Reversing the surface beforehand is what turns the normal for a face used from its back.
      const core::Vector3 n = core::cross(plane->p - plane->o, plane->q - plane->o);
      planes.push_back({true, plane->o, n / core::magnitude(n)});
    }
  return planes;
}

CoplanarFacePairs::CoplanarFacePairs(std::span<const FacePlane> first,
                                     std::span<const FacePlane> second, const double& tolerance)
    : first_(first), second_(second), tolerance_ref_(tolerance) {}

std::optional<std::pair<std::size_t, std::size_t>> CoplanarFacePairs::next() {
  while (i_ < first_.size()) {
    const FacePlane& a = first_[i_];
    if (!a.plane) {
      ++i_;
      continue;
    }
    if (!started_) {
      tolerance_ = tolerance_ref_;
      started_ = true;
      j_ = 0;
    }
    while (j_ < second_.size()) {
      // Moving j_ on before the tests lets the next call resume behind a returned pair, with i_
      // unchanged.
      const std::size_t j = j_++;
      const FacePlane& b = second_[j];
      if (!b.plane) continue;
      // Both tests are negated comparisons, so a NaN fails them and the pair is skipped.
      if (!(std::abs(core::dot(a.normal, b.normal)) > kParallelPlaneCosine)) continue;
      if (!(std::abs(core::dot(b.point - a.point, a.normal)) <= tolerance_)) continue;
      return std::pair{i_, j};
    }
    ++i_;
    // Clearing the flag makes the next plane face restart j_ at 0 and take a fresh tolerance.
    started_ = false;
  }
  return std::nullopt;
}

CoplanarFacePairs coplanar_face_pairs(std::span<const FacePlane> first,
                                      std::span<const FacePlane> second, const double& tolerance) {
  return CoplanarFacePairs(first, second, tolerance);
}

std::vector<Triangle2> project_triangles_to_plane(std::span<const Triangle> triangles,
                                                  const PlaneFrame& frame) {
  std::vector<Triangle2> out;
  out.reserve(triangles.size());
  for (const Triangle& t : triangles) {
    Triangle2 p;
    for (std::size_t k = 0; k < 3; ++k) {
      const core::Vector3 d = t[k] - frame.origin;
      p[k] = core::Point2(core::dot(d, frame.u), core::dot(d, frame.v));
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace vantorel::kernel::adapter

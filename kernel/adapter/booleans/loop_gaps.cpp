/*
 * Measures the start point of each boundary edge of the plane faces against the face's plane and
 * keeps the largest distance.
 */
#include "kernel/adapter/booleans/loop_gaps.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/adapter/booleans/face_planes.hpp"

namespace vantorel::kernel::adapter {

double plane_loop_gap(std::span<const topology::Shell> shells) {
  const std::vector<FacePlane> planes = face_planes(shells);
  double gap = 0.0;
  std::size_t index = 0;
  for (const topology::Shell& shell : shells)
    for (const topology::Face& face : shell.faces) {
      // The index advances before the skip, so faces that are not plane still use up their entry.
      const FacePlane& p = planes[index++];
      if (!p.plane) continue;
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire)
          gap = std::max(gap, std::abs(core::dot(edge.front().point() - p.point, p.normal)));
    }
  return gap;
}

}  // namespace vantorel::kernel::adapter

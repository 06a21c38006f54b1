/*
 * Explains a failed boolean by finding a body face and a tool face that lie in one plane and
 * overlap there. Plane data alone yields the candidate pairs, and the operands are meshed when
 * there is at least one. The triangles of a pair are then projected into the body face's plane,
 * where centroids are tested against triangles. The first pair that overlaps is turned into the
 * sentence.
 */
#include "kernel/adapter/booleans/coplanar_report.hpp"

#include <algorithm>
#include <cmath>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/coincident_faces.hpp"
#include "kernel/adapter/booleans/face_planes.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"

namespace vantorel::kernel::adapter {

using core::Point2;
using core::Vector3;

namespace {

// The two fallbacks differ: no box at all gives 1, while a box whose minimum exceeds its maximum,
// one that encloses nothing, gives 0 and so leaves the size to the other operand or the floor.
double model_diagonal(std::span<const topology::Shell> shells) {
  const std::optional<BoundingBox> box = shells_bounding_box(shells);
  if (!box) return 1.0;
  if (box->min.x > box->max.x) return 0.0;
  return box->diagonal();
}

// Strictly inside by more than e on every edge, for either winding.
bool strictly_inside(const Point2& q, const Triangle2& t, double e) {
  // Each value is an edge's length times the distance of q from it, signed by side. For (0,0),
  // (2,0), (0,2) and q = (0.5,0.5) they are 1, 2 and 1, adding up to twice the area. A triangle
  // without area therefore contains no point.
  const double c0 = core::cross(t[1] - t[0], q - t[0]);
  const double c1 = core::cross(t[2] - t[1], q - t[1]);
  const double c2 = core::cross(t[0] - t[2], q - t[2]);
  return (c0 > e && c1 > e && c2 > e) || (c0 < -e && c1 < -e && c2 < -e);
}

Point2 centroid(const Triangle2& t) {
  return Point2((t[0].x + t[1].x + t[2].x) / 3.0, (t[0].y + t[1].y + t[2].y) / 3.0);
}

bool centroid_inside_any(std::span<const Triangle2> from, std::span<const Triangle2> into, double e) {
  for (const Triangle2& a : from) {
    const Point2 c = centroid(a);
    for (const Triangle2& b : into)
      if (strictly_inside(c, b, e)) return true;
  }
  return false;
}

PlaneFrame frame_of(const FacePlane& plane) {
  const Vector3& n = plane.normal;
  // The helper axis must not run along n, or the cross product would vanish. For n = (1,0,0) the y
  // axis is taken, giving u = (0,0,-1) and a second axis of (0,1,0).
  const Vector3 axis = std::abs(n.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  const Vector3 u = core::normalize(core::cross(axis, n));
  return {plane.point, u, core::cross(n, u)};
}

// Four decimals, halves away from zero, and never a negative zero.
std::string four_decimals(double value) {
  // 12.34567 becomes 123456.7, then 123457, then 12.3457. Adding 0.0 looks idle but turns -0.0
  // into 0.0, so it must stay.
  return base::plain_number(std::round(value * 10000.0) / 10000.0 + 0.0);
}

}  // namespace

std::optional<std::string> coplanar_face_report(std::span<const topology::Shell> body,
                                                std::span<const topology::Shell> tool) {
  const double size = std::max({model_diagonal(body), model_diagonal(tool), kOperandSizeFloor});
  const double e = kRelativeLength * size;
  const std::vector<FacePlane> planes_a = face_planes(body);
  const std::vector<FacePlane> planes_b = face_planes(tool);
  std::vector<std::pair<std::size_t, std::size_t>> candidates;
  CoplanarFacePairs pairs = coplanar_face_pairs(planes_a, planes_b, e);
  while (auto pair = pairs.next()) candidates.push_back(*pair);
  if (candidates.empty()) return std::nullopt;

  // For a size of 2 this is 0.004; below a size of 0.5 the floor of 0.001 applies.
  const double mesh_tol = std::max(0.002 * size, 0.001);
  const std::vector<FaceMesh> fa = mesh_body_faces(body, mesh_tol);
  const std::vector<FaceMesh> fb = mesh_body_faces(tool, mesh_tol);
  for (const auto& [i, j] : candidates) {
    if (i >= fa.size() || j >= fb.size()) continue;
    const FacePlane& pa = planes_a[i];
    // Both faces are projected into the body face's frame, as coordinates from two frames could
    // not be compared.
    const PlaneFrame frame = frame_of(pa);
    const std::vector<Triangle2> ta = project_triangles_to_plane(fa[i].triangles, frame);
    const std::vector<Triangle2> tb = project_triangles_to_plane(fb[j].triangles, frame);
    // Both directions are needed: the centroids of a large face can all miss a small one that lies
    // within it.
    if (!centroid_inside_any(ta, tb, e) && !centroid_inside_any(tb, ta, e)) continue;
    const char* relation = core::dot(pa.normal, planes_b[j].normal) > 0.0
                               ? "flush, facing the same way"
                               : "touching face to face";
    return "face " + std::to_string(i) + " of the body and face " + std::to_string(j) +
           " of the tool lie in the same plane (" + relation + "; normal (" +
           four_decimals(pa.normal.x) + ", " + four_decimals(pa.normal.y) + ", " +
           four_decimals(pa.normal.z) + "), offset " +
           four_decimals(core::dot(pa.point - core::Point3(), pa.normal)) +
           " mm), which leaves no clean intersection";
  }
  return std::nullopt;
}

}  // namespace vantorel::kernel::adapter

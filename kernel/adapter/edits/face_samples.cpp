/*
 * Samples a face as points paired with outward normals. face_samples prefers a grid over the
 * face's parameter box, falls back to the surface's own range, and walks the boundary edges when
 * that range is open in u. Both samplers append to the same FaceSamples, adding a point and its
 * normal together or neither, so the two lists stay aligned by index.
 */
#include "kernel/adapter/edits/face_samples.hpp"

#include <cmath>
#include <numbers>
#include <optional>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using geometry::Surface;

constexpr double kFullTurn = 2.0 * std::numbers::pi;
constexpr std::size_t kSearchTrials = 100;
constexpr std::size_t kEdgeSampleCount = 8;

// A normal that cannot be formed, as where a derivative vanishes, shows up as a non-finite
// component; one such component rejects the vector.
template <class V>
bool finite(const V& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The copy carries the surface as stored, without the face's orientation flag, so callers have to
// apply that themselves.
Surface copy_surface(const topology::Face& face) {
  return face.surface_handle().read([](const Surface& s) { return geometry::clone(s); });
}

void grid_samples(const Surface& plain, bool orientation, const ParameterBox& box, std::size_t n,
                  FaceSamples& out) {
  const double du = box.u_hi - box.u_lo;
  const double dv = box.v_hi - box.v_lo;
  const double count = static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The half step centres each sample in its cell and keeps it off the box border: 3 cells over
    // 0 to 3 give 0.5, 1.5 and 2.5. With n = 0 the loop body never runs, so nothing is divided by
    // zero.
    const double u = (static_cast<double>(i) + 0.5) * du / count + box.u_lo;
    for (std::size_t j = 0; j < n; ++j) {
      const double v = (static_cast<double>(j) + 0.5) * dv / count + box.v_lo;
      const Point3 p = plain.evaluate(u, v);
      const Vector3 normal = geometry::normal(plain, u, v);
      if (!finite(normal) || !finite(p)) continue;
      out.points.push_back(p);
      out.normals.push_back(orientation ? normal : -normal);
    }
  }
}

void boundary_samples(const topology::Face& face, const Surface& oriented, FaceSamples& out) {
  face.for_each_walked_edge([&](const topology::Edge& edge) {
    for (const Point3& q : sample_edge_points(edge, kEdgeSampleCount)) {
      // Each point is searched afresh, with no starting guess from its neighbour. A point without
      // a result is dropped.
      const std::optional<core::Point2> uv =
          geometry::nearest_parameter(oriented, q, std::nullopt, kSearchTrials);
      if (!uv) continue;
      const Vector3 normal = geometry::normal(oriented, uv->x, uv->y);
      if (!finite(normal)) continue;
      // The edge's own point is stored, not the surface point found for it. A corner appears
      // twice, once for each edge that meets there.
      out.points.push_back(q);
      out.normals.push_back(normal);
    }
  });
}

}  // namespace

FaceSamples face_samples(const topology::Face& face, std::size_t n) {
  const Surface plain = copy_surface(face);
  FaceSamples out;
  std::optional<ParameterBox> box = face_parameter_box(face);
  if (!box) {
    const auto [u, v] = edit_parameter_range(plain);
    if (!u.first.is_bounded() || !u.second.is_bounded()) {
      // The orientation is built into this copy, so boundary_samples takes its normals as they
      // are; grid_samples gets the plain surface and flips the sign itself.
      const Surface oriented =
          face.orientation() ? copy_surface(face) : topology::inverted(copy_surface(face));
      boundary_samples(face, oriented, out);
      return out;
    }
    // Here u is bounded. If either end of v is open, both ends are replaced, by 0 and a full turn.
    const bool v_bounded = v.first.is_bounded() && v.second.is_bounded();
    box = ParameterBox{u.first.value, u.second.value, v_bounded ? v.first.value : 0.0,
                       v_bounded ? v.second.value : kFullTurn};
  }
  grid_samples(plain, face.orientation(), *box, n, out);
  return out;
}

}  // namespace vantorel::kernel::adapter

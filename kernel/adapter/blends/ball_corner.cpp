/*
 * Builds the face that fills a three-fillet corner in two halves: topology first, then geometry.
 * The stored arcs are picked by blend index and chained end to end by vertex identity, turning an
 * arc where it runs the wrong way. The corner points then give a middle direction as seen from the
 * ball centre, and from it a right-handed frame for the sphere. Wire, sphere, a probe point and
 * the wanted facing go to oriented_blend_face, which makes the face. Arcs that fail to chain or
 * close come back as errors, while an empty set of corner points panics.
 */
#include "kernel/adapter/blends/ball_corner.hpp"

#include <algorithm>
#include <utility>

#include "kernel/adapter/blends/edge_chains.hpp"
#include "kernel/adapter/blends/oriented_face.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

using core::Vector4;

// Rotation with local axes x = −a, y = f, z = e, then the move to K.
core::Matrix4 sphere_placement(const Point3& k, const Vector3& a, const Vector3& e,
                               const Vector3& f) {
  // The columns form a right-handed frame, since (−a) × f = e when f = a × e, so this is a pure
  // rotation and does not mirror the sphere.
  const core::Matrix4 rotation = core::Matrix4::from_cols(
      Vector4(-a.x, -a.y, -a.z, 0.0), Vector4(f.x, f.y, f.z, 0.0), Vector4(e.x, e.y, e.z, 0.0),
      Vector4(0.0, 0.0, 0.0, 1.0));
  // The translation is the left factor of the product, so the sphere is turned about its own
  // centre before it moves to k.
  const core::Matrix4 translation = core::Matrix4::from_translation(k - Point3(0.0, 0.0, 0.0));
  return core::Matrix4::mul(core::Matrix4::mul(translation, rotation), core::Matrix4::identity());
}

}  // namespace

base::Result<Face, BlendError> ball_corner_face(double radius, const Vertex& v,
                                                const Point3& ball_centre,
                                                const std::array<std::uint64_t, 3>& blends,
                                                const std::vector<EdgeBlend>& edge_blends,
                                                const BlendMap<VertexFace, Vertex>& corner_points,
                                                const BlendMap<BlendVertex, Edge>& corner_arcs) {
  Wire wire;
  // The first arc is taken as stored, so its direction sets the direction of the whole wire.
  wire.push_back(entry(corner_arcs, BlendVertex{blends[0], v.id()}));
  std::vector<std::uint64_t> used{blends[0]};
  Vertex cur = wire.at(0).back();
  // Two steps place the two remaining arcs. With arcs 1→2, 0→2 and 0→1 between corner points, the
  // chain starts at 1→2, takes the second turned as 2→0 and ends with 0→1.
  for (int step = 0; step < 2; ++step) {
    bool taken = false;
    for (std::uint64_t index : blends) {
      if (std::find(used.begin(), used.end(), index) != used.end()) continue;
      const Edge& arc = entry(corner_arcs, BlendVertex{index, v.id()});
      // Ends are compared by vertex id, so an arc that merely ends at the same coordinates does
      // not count as a neighbour.
      if (arc.front().id() != cur.id() && arc.back().id() != cur.id()) continue;
      auto turned = edge_starting_at(arc, cur);
      if (!turned.has_value()) return base::Err(std::move(turned).error());
      wire.push_back(std::move(turned).value());
      used.push_back(index);
      cur = wire.at(wire.size() - 1).back();
      taken = true;
      break;
    }
    if (!taken) return base::Err(failed_blend_error("internal: corner arcs do not chain"));
  }
  // The loop links each arc to the one before it; that the third arc returns to the start of the
  // first is checked here.
  if (!wire.is_closed()) return base::Err(failed_blend_error("internal: corner patch is not closed"));

  const std::vector<Point3> points =
      corner_face_points(corner_points, v, std::span<const std::uint64_t>(blends), edge_blends);
  if (points.empty()) throw base::KernelPanic("ball corner without corner points");
  Vector3 sum(0.0, 0.0, 0.0);
  for (const Point3& p : points) sum += p - ball_centre;
  // For K = (2, 2, 2) and corner points (0, 2, 2), (2, 0, 2), (2, 2, 0) the mean offset is −2/3 in
  // each coordinate, so a = −(1, 1, 1)/√3.
  const Vector3 w = sum / static_cast<double>(points.size());
  const Vector3 a = w / core::magnitude(w);
  const Vector3 d0 = points.front() - ball_centre;
  const Vector3 ad = core::cross(a, d0);
  // The first corner point must not lie along a from the centre, or the cross product has no
  // length to divide by.
  const Vector3 e = ad / core::magnitude(ad);
  const Vector3 f = core::cross(a, e);

  geometry::SphericalSurface sphere;
  sphere.entity = geometry::Sphere{Point3(0.0, 0.0, 0.0), radius};
  sphere.transform = sphere_placement(ball_centre, a, e, f);
  sphere.orientation = true;
  const double convexity = at(edge_blends, blends[0]).convexity;
  // The probe lies on the sphere in the middle of the triangle; multiplying a by the convexity
  // reverses the wanted facing at a concave corner.
  return oriented_blend_face(std::move(wire), geometry::Surface(std::move(sphere)),
                             ball_centre + radius * a, convexity * a);
}

}  // namespace vantorel::kernel::adapter::blend

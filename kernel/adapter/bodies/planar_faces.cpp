/*
 * Builds a planar face from closed wires and reads the normal of a planar face back. Each wire is
 * checked alone, then the wires are checked against each other for shared vertices; only then are
 * they sampled into polygons, and one plane is fitted to all polygons together. The order of the
 * plane's three points carries the direction of the normal from the fit to the face.
 */
#include "kernel/adapter/bodies/planar_faces.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_set>
#include <variant>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/geometry/geometry_clone.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;
using modeling::ProfileBuildError;
using topology::TopologyError;

namespace {

// Each edge's first vertex as walked, then its curve at mid-range.
std::vector<Point3> sample_polygon(const topology::Wire& wire) {
  // Vertices alone would miss the bulge of curved edges: a circle of two half arcs has two
  // vertices, which enclose no area, but four sample points, which do.
  std::vector<Point3> points;
  points.reserve(2 * wire.size());
  for (const topology::Edge& e : wire) {
    points.push_back(e.front().point());
    const geometry::Curve curve =
        e.curve_handle().read([](const geometry::Curve& c) { return geometry::clone(c); });
    // The middle of the range is the same point whichever way the edge is walked, so the flag of
    // the edge does not matter here.
    const auto [t0, t1] = curve.parameter_range();
    points.push_back(curve.evaluate((t0 + t1) / 2.0));
  }
  return points;
}

// The plane through closed point loops: its normal the loops' summed vector
// area, its points three corners of the loops' bounding rectangle in a frame
// around that normal; none for loops without area or off one plane by more
// than 1e-6. The vector area is taken about the points' centroid: about a
// point far from a small wire, the cross products cancel to the wire's size
// and keep only its rounding, which tilts the normal.
std::optional<geometry::Plane> fit_wire_plane(std::span<const std::vector<Point3>> loops) {
  Vector3 sum_of_points;
  std::size_t point_count = 0;
  for (const auto& loop : loops) {
    for (const Point3& p : loop) sum_of_points += p.to_vec();
    point_count += loop.size();
  }
  // Without wires this divides by zero points, but then no loop uses r, the area stays zero and
  // the answer is none.
  const Point3 r = Point3::from_vec(sum_of_points / static_cast<double>(point_count));
  // Sums to twice the vector area: a unit square gives length 2. A hole wound against its outer
  // wire subtracts and leaves the direction to the larger one.
  Vector3 area;
  for (const auto& loop : loops)
    for (std::size_t i = 0; i < loop.size(); ++i)
      area += core::cross(loop[i] - r, loop[(i + 1) % loop.size()] - r);
  if (std::abs(area.x) <= kSmallestArea && std::abs(area.y) <= kSmallestArea &&
      std::abs(area.z) <= kSmallestArea)
    return std::nullopt;
  const Vector3 n = core::normalize(area);
  // The axis on which n is smallest is far from parallel to n, so taking its part along n away
  // below leaves a vector long enough to normalize. For n = (0, 0, 1) the tie goes to x, and e1,
  // e2 become the x and y axes.
  const std::size_t least = std::abs(n.x) <= std::abs(n.y) && std::abs(n.x) <= std::abs(n.z) ? 0
                            : std::abs(n.y) <= std::abs(n.z)                                  ? 1
                                                                                              : 2;
  Vector3 seed;
  seed[least] = 1.0;
  const Vector3 e1 = core::normalize(seed - core::dot(seed, n) * n);
  const Vector3 e2 = core::cross(n, e1);
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (const auto& loop : loops)
    for (const Point3& p : loop) {
      const double c[3] = {core::dot(p.to_vec(), e1), core::dot(p.to_vec(), e2),
                           core::dot(p.to_vec(), n)};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
    }
  // The spread along the normal is the thickness of the point set; the plane is then laid through
  // its lowest point.
  if (!(hi[2] - lo[2] <= kSmallestLength)) return std::nullopt;
  auto at = [&](double a, double b) { return Point3::from_vec(a * e1 + b * e2 + lo[2] * n); };
  // p lies along e1 from o and q along e2, so (p − o) × (q − o) points along n. A 3 by 1 wire at
  // height 2, counter-clockwise about +z, gives (0, 0, 2), (3, 0, 2) and (0, 1, 2).
  return geometry::Plane{at(lo[0], lo[1]), at(hi[0], lo[1]), at(lo[0], hi[1])};
}

std::optional<TopologyError> wire_refusal(const topology::Wire& wire) {
  if (wire.empty()) return TopologyError::EmptyWire;
  // Compares vertex ids, not points, so equal places do not join edges. The join from the last
  // edge to the first is left to is_closed.
  for (std::size_t i = 0; i + 1 < wire.size(); ++i)
    if (wire.at(i).back().id() != wire.at(i + 1).front().id()) return TopologyError::NotClosedWire;
  if (!wire.is_closed()) return TopologyError::NotClosedWire;
  if (!wire.is_simple()) return TopologyError::NotSimpleWire;
  return std::nullopt;
}

}  // namespace

base::Result<topology::Face, ProfileBuildError> planar_face_from_wires(
    std::vector<topology::Wire> wires) {
  for (const topology::Wire& w : wires)
    if (std::optional<TopologyError> refusal = wire_refusal(w))
      return base::Err(ProfileBuildError::from(*refusal));
  // Each wire is already simple here, so an id that is in the set before its wire is added belongs
  // to an earlier wire.
  std::unordered_set<topology::VertexId> seen;
  for (const topology::Wire& w : wires) {
    std::unordered_set<topology::VertexId> own;
    for (const topology::Edge& e : w) own.insert(e.front().id());
    for (topology::VertexId id : own)
      if (!seen.insert(id).second) return base::Err(ProfileBuildError::from(TopologyError::NotSimpleWire));
  }
  std::vector<std::vector<Point3>> loops;
  loops.reserve(wires.size());
  for (const topology::Wire& w : wires) loops.push_back(sample_polygon(w));
  std::optional<geometry::Plane> plane = fit_wire_plane(loops);
  if (!plane) return base::Err(ProfileBuildError::of(ProfileBuildError::Kind::NotOnOnePlane));
  return topology::Face::new_unchecked(std::move(wires),
                                       topology::Shared<geometry::Surface>(geometry::Surface(*plane)));
}

std::optional<Vector3> planar_face_normal(const topology::Face& face) {
  std::optional<geometry::Plane> plane = face.surface_handle().read(
      [](const geometry::Surface& s) -> std::optional<geometry::Plane> {
        if (const auto* p = std::get_if<geometry::Plane>(&s.kind)) return *p;
        return std::nullopt;
      });
  if (!plane) return std::nullopt;
  // Exchanging the factors negates the cross product; only the local copy of the plane changes,
  // not the shared surface.
  if (!face.orientation()) std::swap(plane->p, plane->q);
  return core::normalize(core::cross(plane->p - plane->o, plane->q - plane->o));
}

}  // namespace vantorel::kernel::adapter

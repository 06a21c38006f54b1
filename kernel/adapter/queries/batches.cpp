/*
 * Turns shape handles into solids, builds one proxy per solid through parallel_map, then
 * partitions the input positions by comparing proxies pairwise. After the proxies are built, only
 * they are consulted, so the grouping pass never touches the solids again. Doubt falls on one side
 * throughout: a missing proxy, a NaN or an undecided pair keeps bodies in different batches.
 */
#include "kernel/adapter/queries/batches.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/queries/batches_impl.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;

// Bounds the projections per pair. A normal dropped here only loses a chance to prove a gap; it
// cannot create one.
constexpr std::size_t kMaxAxes = 64;
// Compared with the absolute cosine, so opposite normals count as one axis and a cube's six faces
// leave three. The cutoff is an angle of about 1.4e-6 radians.
constexpr double kParallel = 0.999999999999;

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void add_plane_axis(std::vector<Vector3>& axes, const geometry::Plane& plane) {
  const Vector3 c = core::cross(plane.p - plane.o, plane.q - plane.o);
  const Vector3 n = c / core::magnitude(c);
  // Collinear plane points give a zero cross product and a NaN normal; the negated comparison
  // rejects that as well as zero.
  if (!(core::magnitude2(n) > 0.0) || axes.size() >= kMaxAxes) return;
  for (const Vector3& e : axes)
    if (std::abs(core::dot(n, e)) > kParallel) return;
  axes.push_back(n);
}

// Starts inverted, so a range that received no value reports empty.
struct Range {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  bool empty() const { return !(lo <= hi); }
};

Range projected(const std::vector<Point3>& points, const Vector3& u) {
  Range r;
  for (const Point3& p : points) {
    const double s = core::dot(p.to_vec(), u);
    if (std::isnan(s)) continue;
    r.lo = std::min(r.lo, s);
    r.hi = std::max(r.hi, s);
  }
  return r;
}

bool axis_separates(const SeparationProxy& a, const SeparationProxy& b, const Vector3& u, double k) {
  const Range ra = projected(a.points, u), rb = projected(b.points, u);
  // An empty range has infinite ends that would pass as a huge gap, so it must be refused first.
  if (ra.empty() || rb.empty()) return false;
  return rb.lo - ra.hi > k || ra.lo - rb.hi > k;
}

bool boxes_apart(const BoundingBox& a, const BoundingBox& b, double k) {
  return a.min.x - b.max.x > k || b.min.x - a.max.x > k || a.min.y - b.max.y > k ||
         b.min.y - a.max.y > k || a.min.z - b.max.z > k || b.min.z - a.max.z > k;
}

api::BodyGroups one_batch_each(std::size_t count) {
  api::BodyGroups groups;
  for (std::size_t i = 0; i < count; ++i) groups.groups.push_back({i});
  return groups;
}

// Being apart is not transitive, so a candidate is checked against every member. Unit cubes at x =
// 0, 0.5 and 3: the second overlaps the first and opens a batch, the third clears the first and
// joins it, giving {0, 2} and {1}.
api::BodyGroups grouped(const std::vector<std::optional<SeparationProxy>>& proxies) {
  api::BodyGroups batches;
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    // Points into batches.groups, so nothing may be appended there until it has been used.
    std::vector<std::size_t>* joined = nullptr;
    if (proxies[i]) {
      for (std::vector<std::size_t>& batch : batches.groups) {
        bool refuses = false;
        for (std::size_t member : batch)
          if (!proxies[member] || !proxies_separated(*proxies[i], *proxies[member])) {
            refuses = true;
            break;
          }
        if (!refuses) {
          joined = &batch;
          break;
        }
      }
    }
    if (joined)
      joined->push_back(i);
    else
      batches.groups.push_back({i});
  }
  return batches;
}

}  // namespace

std::optional<SeparationProxy> separation_proxy(const topology::Solid* solid,
                                                const std::optional<CancelToken>& token) {
  if (token && token->is_raised()) throw Cancelled{};
  if (solid == nullptr) return std::nullopt;
  const std::optional<BoundingBox> box =
      with_edgeless_shells(shells_bounding_box(solid->boundaries()), solid->boundaries());
  if (!box) return std::nullopt;
  const double diagonal = box->diagonal();
  // The floors also catch a NaN diagonal, since the comparison is then false. A diagonal of 3
  // gives c = 0.006.
  const double d = diagonal > 0.001 ? diagonal : 0.001;
  const double c = 0.002 * d > 0.001 ? 0.002 * d : 0.001;
  SeparationProxy proxy;
  bool curved = false;
  for (const topology::Shell& shell : solid->boundaries()) {
    const meshing::MeshShell meshed = tessellate_shells(shell.faces, c);
    const std::size_t pairs = std::min(meshed.faces.size(), shell.faces.size());
    for (std::size_t i = 0; i < pairs; ++i) {
      const std::optional<mesh::PolygonMesh> mesh = meshed.faces[i].surface_handle().get();
      // One unmeshed face drops the whole body, because the remaining points could show a gap
      // where that face lies.
      if (!mesh) return std::nullopt;
      proxy.points.insert(proxy.points.end(), mesh->positions.begin(), mesh->positions.end());
      const geometry::Surface surface = shell.faces[i].surface();
      if (const auto* plane = std::get_if<geometry::Plane>(&surface.kind))
        add_plane_axis(proxy.axes, *plane);
      else
        curved = true;
    }
  }
  if (proxy.points.empty()) return std::nullopt;
  Vector3 sum;
  proxy.bbox = BoundingBox{proxy.points.front(), proxy.points.front()};
  for (const Point3& p : proxy.points) {
    if (!finite(p)) return std::nullopt;
    sum += p.to_vec();
    proxy.bbox.min = Point3(std::min(proxy.bbox.min.x, p.x), std::min(proxy.bbox.min.y, p.y),
                            std::min(proxy.bbox.min.z, p.z));
    proxy.bbox.max = Point3(std::max(proxy.bbox.max.x, p.x), std::max(proxy.bbox.max.y, p.y),
                            std::max(proxy.bbox.max.z, p.z));
  }
  // The mean of the mesh vertices, not a centre of mass. It only picks a direction to test, so a
  // skewed mean cannot cause a false separation.
  proxy.centroid = Point3::from_vec(sum / static_cast<double>(proxy.points.size()));
  proxy.margin = curved ? 2.0 * c : kRelativeLength * d;
  return proxy;
}

// True proves a gap; false only means none of the tried directions showed one. Two cylinders of
// radius 1 and height 1 have margins of 0.012, so k = 0.048; with centres 1.6 apart in x and y
// their boxes overlap, but the centroid line shows a gap of at least 0.26.
bool proxies_separated(const SeparationProxy& a, const SeparationProxy& b) {
  const double k = 2.0 * (a.margin + b.margin);
  if (boxes_apart(a.bbox, b.bbox, k)) return true;
  for (const Vector3& u : a.axes)
    if (axis_separates(a, b, u, k)) return true;
  for (const Vector3& u : b.axes)
    if (axis_separates(a, b, u, k)) return true;
  const Vector3 between = b.centroid - a.centroid;
  // Coinciding centroids give no direction and would divide by zero.
  if (!(core::magnitude2(between) > 0.0)) return false;
  return axis_separates(a, b, between / core::magnitude(between), k);
}

api::BodyGroups batch_with(std::span<const ShapeHandle> bodies, const ProxyBuilder& build) {
  std::vector<const topology::Solid*> solids;
  solids.reserve(bodies.size());
  for (const ShapeHandle& body : bodies) {
    const KernelResult<const topology::Solid*> solid = solid_from_shape(body);
    // A failed handle keeps its place as null, so positions in solids match those in bodies.
    solids.push_back(solid.has_value() ? solid.value() : nullptr);
  }
  const std::optional<CancelToken> token = current_cancel_token();
  // Merging is an optimisation: when the proxies cannot all be built (a stop
  // or a cancellation on the way), the answer merges nothing, and a raised
  // token is left for the caller's own checkpoint to act on.
  try {
    return grouped(parallel_map(solids.size(),
                                [&](std::size_t i) { return build(solids[i], token); }));
  } catch (...) {
    return one_batch_each(bodies.size());
  }
}

api::BodyGroups batch_operation(std::span<const ShapeHandle> bodies) {
  return batch_with(bodies, separation_proxy);
}

}  // namespace vantorel::kernel::adapter

/*
 * Turns the meeting of two meshed faces into intersection curves and hands these on as records.
 * Two planar faces that are not nearly parallel are cut exactly along the line their planes share.
 * Any other pair goes through the mesh collision sweep, whose segments are chained into polylines
 * and then corrected point by point onto both surfaces. Both routes give the same kind of item, a
 * mesh-level polyline beside a curve, and pass through one filter that drops tangent contacts and
 * duplicates. Mesh copies and collision meshes can be prepared once per run and shared by the
 * pairs; their entries are indexed like the faces and may be null.
 */
#include "kernel/solid/intersection/pair_intersection.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "base/checked.hpp"
#include "base/total_order.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/surface_recognition.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/intersection/point_distance.hpp"
#include "kernel/topology/polyline_graph.hpp"

namespace vantorel::kernel::solid {

namespace {

// The mix depends on the order of the two keys, so (a, b) and (b, a) are separate entries and a
// caller that wants an undirected segment must insert both.
struct KeyPairHash {
  std::size_t operator()(const std::pair<topology::PointKey, topology::PointKey>& k) const noexcept {
    const topology::PointKeyHash h;
    return h(k.first) * 1000003u ^ h(k.second);
  }
};

// Out-and-back spikes: where point r − 1 and r + 1 coincide, r and r + 1 go.
void remove_spikes(std::vector<Point3>& p) {
  if (p.size() < 3) return;
  std::size_t r = 1;
  while (r + 1 < p.size()) {
    if (coincide(p[r - 1], p[r + 1])) {
      // Point r and one of the two coinciding points go, so A B A C becomes A C.
      p.erase(p.begin() + static_cast<std::ptrdiff_t>(r),
              p.begin() + static_cast<std::ptrdiff_t>(r + 2));
      // Steps back because the cut joins points that were not neighbours before and may expose an
      // outer spike: A B C B A D first loses C B, and only the second look at r = 1 finds A B A
      // and leaves A D. The floor of 1 keeps r − 1 a valid index.
      r = std::max<std::size_t>(r - 1, 1);
    } else {
      ++r;
    }
  }
}

// Tries the search along d first and falls back to a projection that needs no direction; none only
// when both fail.
std::optional<Point3> corrected_point(const geometry::Surface& s0, const geometry::Surface& s1,
                                      const Point3& p, const Vector3& d) {
  if (auto found = point_on_both_surfaces(s0, s1, p, d)) return found->point;
  if (auto found = project_to_both_surfaces(std::nullopt, s0, s1, p)) return found->point;
  return std::nullopt;
}

double polyline_length(const std::vector<Point3>& p) {
  if (p.size() < 2) return -0.0;
  double length = 0.0;
  for (std::size_t k = 0; k + 1 < p.size(); ++k) length += core::distance(p[k], p[k + 1]);
  return length;
}

// Every point of `candidate` lies strictly within tol of some segment of
// `accepted`.
bool covers(const std::vector<Point3>& accepted, const std::vector<Point3>& candidate, double tol) {
  // A single point has no segment to measure against, so it covers nothing.
  if (accepted.size() < 2) return false;
  for (const Point3& p : candidate) {
    bool near = false;
    for (std::size_t k = 0; k + 1 < accepted.size() && !near; ++k)
      near = segment_distance(p, accepted[k], accepted[k + 1]) < tol;
    if (!near) return false;
  }
  // An empty candidate also ends here and counts as covered.
  return true;
}

Vector3 plane_normal(const geometry::Plane& plane) {
  return core::normalize(core::cross(plane.p - plane.o, plane.q - plane.o));
}

std::optional<geometry::Plane> as_plane(const std::optional<geometry::AnalyticSurface>& form) {
  if (!form) return std::nullopt;
  if (const geometry::Plane* plane = std::get_if<geometry::Plane>(&*form)) return *plane;
  return std::nullopt;
}

}  // namespace

// Segments that occur twice, in either direction, or whose ends coincide are left out before
// chaining, so they add no repeated or zero-length edges to the graph.
std::vector<std::vector<Point3>> chain_crossing_segments(
    const std::vector<mesh::MeshSegment>& segments) {
  topology::PolylineGraph graph;
  std::unordered_set<std::pair<topology::PointKey, topology::PointKey>, KeyPairHash> present;
  for (const auto& [p, q] : segments) {
    const topology::PointKey kp = topology::point_key(p);
    const topology::PointKey kq = topology::point_key(q);
    if (present.contains({kp, kq})) continue;
    if (coincide(p, q)) continue;
    // Entered both ways, so the order in which the sweep reports the two ends does not matter. The
    // two inserts below mirror this, which lets the single lookup above catch a reversed repeat.
    graph.add_segment(p, q);
    graph.add_segment(q, p);
    present.insert({kp, kq});
    present.insert({kq, kp});
  }
  return graph.take_polylines();
}

// One point that cannot be corrected voids the whole result, not just its polyline. Each item
// keeps the raw points beside the corrected ones, equal in number and matching index by index.
std::optional<std::vector<PairCurveItem>> intersection_curves_from_polylines(
    std::vector<std::vector<Point3>> polylines, const geometry::Surface& surface0,
    const geometry::Surface& surface1) {
  std::vector<PairCurveItem> out;
  for (std::vector<Point3>& points : polylines) {
    remove_spikes(points);
    const std::size_t n = points.size();
    // Removing spikes can shrink an out-and-back polyline A B A to one point, which is no curve.
    if (n < 2) continue;
    std::vector<Point3> corrected;
    corrected.reserve(n);
    // The last point is left to the code below, as it has no following point to take a direction
    // from.
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const std::optional<Point3> q =
          corrected_point(surface0, surface1, points[k], points[k + 1] - points[k]);
      if (!q) return std::nullopt;
      corrected.push_back(*q);
    }
    if (coincide(points.front(), points.back())) {
      // A closed polyline reuses the first corrected point, so the curve closes exactly;
      // correcting the last point separately could leave a small gap.
      corrected.push_back(corrected.front());
    } else {
      const std::optional<Point3> q =
          corrected_point(surface0, surface1, points[n - 1], points[n - 1] - points[n - 2]);
      if (!q) return std::nullopt;
      corrected.push_back(*q);
    }
    out.push_back(PairCurveItem{
        std::move(points),
        IntersectionCurve{surface0, surface1, geometry::Polyline<Point3>{std::move(corrected)}}});
  }
  return out;
}

// None means that the planes are too close to parallel for a stable line, and the caller then uses
// the sweep. An empty list is a final answer: the planes cross, but the faces share no stretch of
// the line.
std::optional<std::vector<PairCurveItem>> planar_face_intersections(
    const mesh::PolygonMesh& mesh0, const mesh::PolygonMesh& mesh1,
    const geometry::Plane& plane0, const geometry::Plane& plane1,
    const geometry::Surface& surface0, const geometry::Surface& surface1) {
  const Vector3 n0 = plane_normal(plane0);
  const Vector3 n1 = plane_normal(plane1);
  const Vector3 dd = core::cross(n0, n1);
  const double dd2 = core::magnitude2(dd);
  // The normals have unit length, so this root is the sine of the angle between the planes. The
  // bound also keeps 1 − c², the squared sine, away from zero in the divisions below.
  if (std::isnan(dd2) || std::sqrt(dd2) <= 1e-6) return std::nullopt;
  const Vector3 d = dd / std::sqrt(dd2);
  const double c = core::dot(n0, n1);
  const double e0 = core::dot(n0, plane0.o.to_vec());
  const double e1 = core::dot(n1, plane1.o.to_vec());
  // The point of the line nearest the origin, solved as a combination of the two normals. For the
  // planes x = 2 and y = 3, c is 0 and o is (2, 3, 0).
  const Point3 o = Point3::from_vec(n0 * ((e0 - c * e1) / (1.0 - c * c)) +
                                    n1 * ((e1 - c * e0) / (1.0 - c * c)));

  double h = 0.0;
  for (const mesh::PolygonMesh* m : {&mesh0, &mesh1})
    for (const Point3& v : m->positions) {
      const double dist = core::distance(v, o);
      if (!std::isnan(dist)) h = std::max(h, dist);
    }
  double tol = 1e-10 * h;
  // The tolerance grows with the farthest corner from o but never drops below 1e-8: h = 1000 gives
  // 1e-7, while h = 10 would give 1e-9 and is raised.
  if (!(tol >= 1e-8)) tol = 1e-8;

  const auto i0 = topology::line_mesh_intervals(mesh0, n0, o, d, tol);
  const auto i1 = topology::line_mesh_intervals(mesh1, n1, o, d, tol);

  // Parameters of the mesh corners that lie on the line; d has unit length, so they are distances
  // from o. They must be in ascending order for the single pass that picks break points below.
  std::vector<double> on_line;
  for (const mesh::PolygonMesh* m : {&mesh0, &mesh1})
    for (const Point3& v : m->positions) {
      const double t = core::dot(v - o, d);
      if (core::distance(v, o + d * t) <= tol) on_line.push_back(t);
    }
  std::stable_sort(on_line.begin(), on_line.end(), base::total_order_less);

  std::vector<PairCurveItem> out;
  for (const auto& a : i0) {
    for (const auto& b : i1) {
      const double lo = std::max(a.first, b.first);
      const double hi = std::isnan(b.second) ? a.second : std::min(a.second, b.second);
      // Disjoint intervals give a negative length and are dropped here together with overlaps too
      // short to matter.
      if (hi - lo <= kTenTolerances) continue;
      std::vector<double> params{lo};
      // Corners inside the overlap become points of the polyline, each clear of its neighbours by
      // more than ten tolerances. With the overlap [3, 5] and corners at 1, 4 and 4, the
      // parameters are 3, 4, 5.
      for (const double t : on_line)
        if (t < hi - kTenTolerances && t > params.back() + kTenTolerances) params.push_back(t);
      params.push_back(hi);
      std::vector<Point3> points;
      points.reserve(params.size());
      for (const double t : params) points.push_back(o + d * t);
      // No correction is needed, since the points are computed on the line common to both planes;
      // polyline and curve share them.
      out.push_back(PairCurveItem{points, IntersectionCurve{surface0, surface1,
                                                            geometry::Polyline<Point3>{points}}});
    }
  }
  return out;
}

std::vector<PairCurveItem> filter_pair_candidates(std::vector<PairCurveItem> candidates,
                                                  const geometry::Surface& surface0,
                                                  const geometry::Surface& surface1,
                                                  double duplicate_tolerance) {
  std::vector<PairCurveItem> kept;
  for (PairCurveItem& item : candidates) {
    // One point where the surfaces are not tangent is enough to keep a curve; an empty polyline
    // has none and goes.
    const bool crosses = std::any_of(item.polyline.begin(), item.polyline.end(), [&](const Point3& p) {
      return !surfaces_tangent_at(surface0, surface1, p);
    });
    if (crosses) kept.push_back(std::move(item));
  }
  if (kept.size() < 2) return kept;
  std::vector<std::pair<double, std::size_t>> order;
  for (std::size_t k = 0; k < kept.size(); ++k) order.emplace_back(polyline_length(kept[k].polyline), k);
  // Longest first, because a short piece can be covered by a long curve but hardly the reverse.
  // Equal lengths keep their input order, so the earlier of two equal duplicates survives.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return base::total_order_less(b.first, a.first);
  });
  std::vector<PairCurveItem> accepted;
  for (const auto& [length, k] : order) {
    PairCurveItem& item = kept[k];
    if (!accepted.empty()) {
      if (item.polyline.empty()) continue;
      const bool duplicate = std::any_of(accepted.begin(), accepted.end(), [&](const PairCurveItem& a) {
        return covers(a.polyline, item.polyline, duplicate_tolerance);
      });
      if (duplicate) continue;
    }
    accepted.push_back(std::move(item));
  }
  return accepted;
}

// The result has one entry per face, null for a face not listed in `used` or without a mesh.
// Repeated indices are copied once.
FaceMeshCopies copy_face_meshes(const std::vector<MeshedFace>& faces, std::span<const std::size_t> used) {
  FaceMeshCopies copies(faces.size());
  std::vector<bool> copied(faces.size(), false);
  for (const std::size_t i : used) {
    const MeshedFace& face = base::checked_at(faces, i);
    if (copied[i]) continue;
    copied[i] = true;
    if (topology::FaceMesh mesh = face.surface())
      copies[i] = std::make_shared<const mesh::PolygonMesh>(std::move(*mesh));
  }
  return copies;
}

// Null entries stay null, so indices still match the faces.
FaceCollisionMeshes collision_meshes(const FaceMeshCopies& copies) {
  return parallel_map(copies.size(), [&](std::size_t i) -> std::shared_ptr<const mesh::CollisionMesh> {
    const std::shared_ptr<const mesh::PolygonMesh>& m = copies[i];
    return m ? std::make_shared<const mesh::CollisionMesh>(*m) : nullptr;
  });
}

namespace {

// The pair's face mesh: the shared copy when the run made one, else a copy
// out of the face's handle.
std::shared_ptr<const mesh::PolygonMesh> pair_mesh(const MeshedFace& face, const FaceMeshCopies* copies,
                                                   std::size_t i) {
  // A null shared entry is returned as it is, without asking the face's handle. `used` must
  // therefore have listed every face that takes part in a pair, or the pair ends without a result.
  if (copies) return base::checked_at(*copies, i);
  if (topology::FaceMesh mesh = face.surface()) return std::make_shared<const mesh::PolygonMesh>(std::move(*mesh));
  return nullptr;
}

}  // namespace

std::optional<std::vector<IntersectionRecord>> polyline_collisions(const FacePairInputs& inputs,
                                                                   std::size_t i, std::size_t j) {
  const MeshedFace& meshed0 = base::checked_at(inputs.meshed0, i);
  const MeshedFace& meshed1 = base::checked_at(inputs.meshed1, j);
  const std::shared_ptr<const mesh::PolygonMesh> mesh0 = pair_mesh(meshed0, inputs.meshes0, i);
  if (!mesh0) return std::nullopt;
  const std::shared_ptr<const mesh::PolygonMesh> mesh1 = pair_mesh(meshed1, inputs.meshes1, j);
  if (!mesh1) return std::nullopt;
  const geometry::Surface surface0 = base::checked_at(inputs.working0, i).surface();
  const geometry::Surface surface1 = base::checked_at(inputs.working1, j).surface();

  std::optional<std::vector<PairCurveItem>> candidates;
  if (const std::optional<geometry::Plane> plane0 = as_plane(geometry::recognize_analytic(surface0))) {
    if (const std::optional<geometry::Plane> plane1 =
            as_plane(geometry::recognize_analytic(surface1)))
      candidates = planar_face_intersections(*mesh0, *mesh1, *plane0, *plane1, surface0, surface1);
  }
  // Reached with no candidates when either surface is not a plane or the planes are nearly
  // parallel. An empty list from the planar route does not come here.
  if (!candidates) {
    const mesh::CollisionMesh* c0 = inputs.collisions0 ? base::checked_at(*inputs.collisions0, i).get() : nullptr;
    const mesh::CollisionMesh* c1 = inputs.collisions1 ? base::checked_at(*inputs.collisions1, j).get() : nullptr;
    // The prepared collision meshes serve only when both sides have one; otherwise the sweep
    // starts from the polygon meshes.
    candidates = intersection_curves_from_polylines(
        chain_crossing_segments(c0 && c1 ? mesh::mesh_collision_segments(*c0, *c1)
                                         : mesh::mesh_collision_segments(*mesh0, *mesh1)),
        surface0, surface1);
    if (!candidates) return std::nullopt;
  }
  std::vector<PairCurveItem> accepted =
      filter_pair_candidates(std::move(*candidates), surface0, surface1, inputs.duplicate_tolerance);
  return records_of_pair_curves(std::move(accepted), meshed0, meshed1, inputs.tol);
}

}  // namespace vantorel::kernel::solid

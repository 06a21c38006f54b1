/*
 * Finds holes and bosses by collecting cylinder faces of one sense, grouping those on the same
 * axis with the same radius, and keeping groups whose boundary points turn far enough about the
 * axis. A flood over the face adjacency then adds the neighbouring regions that lie wholly within
 * the cylinder. The concave pass runs before the convex one, and both add the faces they report to
 * the caller's consumed set. Results are rounded and sorted before ids are given, so numbering
 * follows position and not face order.
 */
#include "core/check/recognize/cylinders.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <numbers>
#include <string>

#include "base/total_order.hpp"
#include "core/check/recognize/limits.hpp"

namespace vantorel::core::check {
namespace {

using kernel::api::FaceClass;
using kernel::api::FaceInfo;
using kernel::api::SurfaceKind;
using kernel::core::cross;
using kernel::core::dot;
using kernel::core::magnitude;

// One cylinder face reduced to what grouping compares. The direction is canonical, so faces stored
// with opposite axes can share a group without a sign change.
struct Candidate {
  Vector3 direction;
  Point3 axis_point;
  double radius = 0.0;
  std::uint32_t face = 0;
};

// Distance of q from the line through p along unit d.
double distance_from_axis(const Point3& q, const Point3& p, const Vector3& d) {
  const Vector3 w = q - p;
  return magnitude(w - d * dot(d, w));
}

// The listing item of each face id (the first one listed), or null.
std::vector<const FaceInfo*> index_listing(std::span<const FaceInfo> faces, std::size_t face_count) {
  // The pointers refer into the caller's span and hold only as long as it does. Items with an
  // index beyond the classification are ignored, and a face without an item stays null, which
  // users of the table have to check.
  std::vector<const FaceInfo*> by_id(face_count, nullptr);
  for (const FaceInfo& f : faces) {
    if (f.index < face_count && by_id[f.index] == nullptr) by_id[f.index] = &f;
  }
  return by_id;
}

// Greedy grouping in which members are compared with the seed and not with one another, so small
// differences cannot add up along a chain. With tol 0.00015 and radii 3, 3.0001 and 3.0002, the
// first two form a group and the third starts its own. Each candidate ends up in exactly one
// group, and the seed is its first entry.
std::vector<std::vector<std::uint32_t>> group_candidates(const std::vector<Candidate>& candidates, double tol) {
  std::vector<std::vector<std::uint32_t>> groups;  // indices into candidates
  std::vector<bool> grouped(candidates.size(), false);
  for (std::size_t s = 0; s < candidates.size(); ++s) {
    if (grouped[s]) continue;
    grouped[s] = true;
    const Candidate& seed = candidates[s];
    std::vector<std::uint32_t> group{static_cast<std::uint32_t>(s)};
    for (std::size_t c = s + 1; c < candidates.size(); ++c) {
      if (grouped[c]) continue;
      const Candidate& k = candidates[c];
      // The absolute value is needed although directions are canonical: two nearly parallel axes
      // can have different largest components and so get opposite signs, as with (-0.7070, 0.7072,
      // 0) and (0.7072, -0.7070, 0).
      if (std::abs(dot(seed.direction, k.direction)) > kCoaxialCosine &&
          distance_from_axis(k.axis_point, seed.axis_point, seed.direction) < tol &&
          std::abs(k.radius - seed.radius) < tol) {
        grouped[c] = true;
        group.push_back(static_cast<std::uint32_t>(c));
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

// Tests only the distance from the axis, not the position along it. A face without a listing item
// is judged by its sample point alone.
bool inside_cylinder(std::uint32_t face, const kernel::api::FaceClassification& classification,
                     const std::vector<const FaceInfo*>& listing, const Candidate& seed, double bound) {
  if (distance_from_axis(classification.face_classes[face].point, seed.axis_point, seed.direction) > bound) {
    return false;
  }
  if (const FaceInfo* item = listing[face]) {
    for (const auto& loop : item->loops) {
      for (const Point3& q : loop) {
        // Written as a negated comparison so that a NaN distance counts as outside.
        if (!(distance_from_axis(q, seed.axis_point, seed.direction) <= bound)) return false;
      }
    }
  }
  return true;
}

// The faces reached from the group's walls through regions that lie wholly
// inside the cylinder.
std::set<std::uint32_t> inside_faces(const std::vector<std::uint32_t>& walls, const FaceAdjacency& adjacency,
                                     const kernel::api::FaceClassification& classification,
                                     const std::vector<const FaceInfo*>& listing, const Candidate& seed,
                                     double tol) {
  const double bound = seed.radius * kInsideRadiusFactor + tol;
  std::vector<bool> visited(adjacency.size(), false);
  // Marking the walls first keeps the flood from crossing them, so the faces on either side of a
  // wall form separate regions. The marks are shared by all walls of the group, so a region
  // touching several walls is examined once.
  for (const std::uint32_t w : walls) visited[w] = true;
  std::set<std::uint32_t> inside;
  for (const std::uint32_t w : walls) {
    for (const std::uint32_t start : adjacency[w]) {
      if (visited[start]) continue;
      std::vector<std::uint32_t> region;
      std::deque<std::uint32_t> queue{start};
      visited[start] = true;
      while (!queue.empty()) {
        const std::uint32_t f = queue.front();
        queue.pop_front();
        region.push_back(f);
        for (const std::uint32_t n : adjacency[f]) {
          if (!visited[n]) {
            visited[n] = true;
            queue.push_back(n);
          }
        }
      }
      // A region is taken whole or not at all. The floor of a blind hole passes, while the region
      // holding the plate's top fails because its corners lie far outside the radius.
      const bool all_inside = std::all_of(region.begin(), region.end(), [&](std::uint32_t f) {
        return inside_cylinder(f, classification, listing, seed, bound);
      });
      if (all_inside) inside.insert(region.begin(), region.end());
    }
  }
  return inside;
}

// Common result of both passes; the extent along the axis becomes a hole's depth or a boss's
// height.
struct Measured {
  std::vector<std::uint32_t> face_ids;
  std::vector<std::uint32_t> wall_face_ids;
  double diameter = 0.0;
  Vector3 axis;
  Point3 center;
  double extent = 0.0;
  bool through = false;
  std::vector<Point3> near;
};

// Does one whole pass for either sense. The consumed set is only written here, never read, so a
// face may belong to several features, as a drill does to its own hole and to the counterbore
// around it.
std::vector<Measured> measure_pass(bool concave, const kernel::api::FaceClassification& classification,
                                   const std::vector<const FaceInfo*>& listing, double tol,
                                   const FaceAdjacency& adjacency, ConsumedFaces& consumed) {
  std::vector<Candidate> candidates;
  for (std::size_t id = 0; id < classification.face_classes.size(); ++id) {
    const FaceClass& f = classification.face_classes[id];
    if (f.kind != SurfaceKind::Cylinder || !f.axis || !f.center || !f.radius || f.concave != concave) continue;
    candidates.push_back(Candidate{canonical_axis(*f.axis), *f.center, *f.radius, static_cast<std::uint32_t>(id)});
  }
  std::vector<Measured> out;
  for (const auto& group : group_candidates(candidates, tol)) {
    const Candidate& seed = candidates[group.front()];
    std::vector<std::uint32_t> walls;
    // Boundary points of all walls are pooled before coverage is measured, so two half cylinders
    // can close a turn that neither closes alone.
    std::vector<Point3> points;
    for (const std::uint32_t c : group) {
      walls.push_back(candidates[c].face);
      if (const FaceInfo* item = listing[candidates[c].face]) {
        for (const auto& loop : item->loops) points.insert(points.end(), loop.begin(), loop.end());
      }
    }
    const auto coverage = angular_coverage(points, seed.direction, seed.axis_point);
    // Groups without a coverage value are dropped, and the negated comparison drops NaN as well.
    // Nothing has been consumed yet, so the faces of a rejected group stay available to the fillet
    // step.
    if (!coverage || !(*coverage >= kMinimumCoverageDegrees)) continue;

    // Coverage exists only with at least two points, so the loop has points to replace the
    // infinities. Positions are measured from the seed's axis point: with that point at z = 0 and
    // rims at z = 0 and z = 10, the centre is 5 and the extent 10.
    double tmin = INFINITY, tmax = -INFINITY;
    for (const Point3& q : points) {
      const double t = dot(seed.direction, q - seed.axis_point);
      tmin = std::min(tmin, t);
      tmax = std::max(tmax, t);
    }
    const std::set<std::uint32_t> inside = inside_faces(walls, adjacency, classification, listing, seed, tol);

    Measured m;
    // The set puts the face ids in ascending order; the near points below follow the same order,
    // one for each face.
    std::set<std::uint32_t> all(walls.begin(), walls.end());
    all.insert(inside.begin(), inside.end());
    m.face_ids.assign(all.begin(), all.end());
    m.wall_face_ids = walls;
    std::sort(m.wall_face_ids.begin(), m.wall_face_ids.end());
    for (const std::uint32_t f : m.face_ids) m.near.push_back(round6(classification.face_classes[f].point));
    m.diameter = round6(2.0 * seed.radius);
    m.axis = round6(seed.direction);
    m.center = round6(seed.axis_point + seed.direction * ((tmin + tmax) / 2.0));
    m.extent = round6(tmax - tmin);
    // A floor or step closing the hole would have been found as an inside face, so none means the
    // hole is open at both ends.
    m.through = inside.empty();
    consumed.insert(m.face_ids.begin(), m.face_ids.end());
    out.push_back(std::move(m));
  }
  // Compares centre x, y, z and then diameter, all already rounded, so noise below the sixth
  // decimal does not affect the order. Full ties keep their group order.
  std::stable_sort(out.begin(), out.end(), [](const Measured& a, const Measured& b) {
    const double ka[] = {a.center.x, a.center.y, a.center.z, a.diameter};
    const double kb[] = {b.center.x, b.center.y, b.center.z, b.diameter};
    for (int i = 0; i < 4; ++i) {
      if (base::total_order_less(ka[i], kb[i])) return true;
      if (base::total_order_less(kb[i], ka[i])) return false;
    }
    return false;
  });
  return out;
}

}  // namespace

double round6(double x) { return std::round(x * 1e6) / 1e6; }
Point3 round6(const Point3& p) { return {round6(p.x), round6(p.y), round6(p.z)}; }
Vector3 round6(const Vector3& v) { return {round6(v.x), round6(v.y), round6(v.z)}; }

// A model size of 60 gives 0.00006 + 0.0001 = 0.00016.
double linear_tolerance(double model_size) { return model_size * kModelSizeTolerance + kAbsoluteTolerance; }

FaceAdjacency build_face_adjacency(const kernel::api::FaceClassification& classification) {
  FaceAdjacency adjacency(classification.face_classes.size());
  for (const auto& e : classification.edge_classes) {
    if (e.faces.size() != 2 || e.faces[0] == e.faces[1]) continue;
    // Ids beyond the classification would index past the table, so such edges are skipped.
    if (e.faces[0] >= adjacency.size() || e.faces[1] >= adjacency.size()) continue;
    adjacency[e.faces[0]].insert(e.faces[1]);
    adjacency[e.faces[1]].insert(e.faces[0]);
  }
  return adjacency;
}

Vector3 canonical_axis(const Vector3& direction) {
  std::size_t largest = 0;
  for (std::size_t i = 1; i < 3; ++i) {
    // The >= lets a later component win a tie, so (s, -s, 0) and (-s, s, 0) both come out as (-s,
    // s, 0).
    if (std::abs(direction[i]) >= std::abs(direction[largest])) largest = i;
  }
  return direction[largest] < 0 ? -direction : direction;
}

// Projects the points onto a plane across the axis, sorts their angles and subtracts the largest
// gap from 360. Angles 0, 30, 60 and 90 leave a wrap-around gap of 270 and so cover 90. A sampled
// full circle stays below 360 by one step.
std::optional<double> angular_coverage(std::span<const Point3> points, const Vector3& direction,
                                       const Point3& axis_point) {
  // The x axis serves as reference unless the direction is close to it, since its projection would
  // then be too short to give a stable frame.
  const Vector3 reference = std::abs(direction.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
  Vector3 u = reference - direction * dot(direction, reference);
  const double length = magnitude(u);
  u = (length <= kDegenerateFrameLength || !std::isfinite(length)) ? Vector3{0, 0, 1} : u * (1.0 / length);
  const Vector3 v = cross(direction, u);
  std::vector<double> angles;
  for (const Point3& p : points) {
    const Vector3 q = p - axis_point;
    const double x = dot(u, q), y = dot(v, q);
    if (x * x + y * y <= kOnAxisSquared) continue;
    angles.push_back(std::atan2(y, x) * 180.0 / std::numbers::pi);
  }
  if (angles.size() < 2) return std::nullopt;
  // This has to come before the sort, because NaN breaks the ordering std::sort relies on.
  if (std::any_of(angles.begin(), angles.end(), [](double a) { return std::isnan(a); })) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  std::sort(angles.begin(), angles.end());
  // The gap from the last angle round to the first; without it, a run that crosses ±180° would be
  // measured wrongly.
  double gap = angles.front() + 360.0 - angles.back();
  for (std::size_t i = 1; i < angles.size(); ++i) gap = std::max(gap, angles[i] - angles[i - 1]);
  return std::max(360.0 - gap, 0.0);
}

// The adjacency must have been built from the same classification, as face ids index both without
// a further check.
CylinderFeatures recognize_cylinder_features(const kernel::api::FaceClassification& classification,
                                             std::span<const FaceInfo> faces, double model_size,
                                             const FaceAdjacency& adjacency, ConsumedFaces& consumed) {
  const double tol = linear_tolerance(model_size);
  const auto listing = index_listing(faces, classification.face_classes.size());
  CylinderFeatures out;
  for (Measured& m : measure_pass(true, classification, listing, tol, adjacency, consumed)) {
    // The id is formed from the size before the push, so numbering starts at h1 and follows the
    // sorted order.
    out.holes.push_back(RecognizedHole{"h" + std::to_string(out.holes.size() + 1), std::move(m.face_ids),
                                       std::move(m.wall_face_ids), m.diameter, m.axis, m.center, m.extent,
                                       m.through, std::move(m.near), std::nullopt, std::nullopt});
  }
  for (Measured& m : measure_pass(false, classification, listing, tol, adjacency, consumed)) {
    out.bosses.push_back(RecognizedBoss{"b" + std::to_string(out.bosses.size() + 1), std::move(m.face_ids),
                                        std::move(m.wall_face_ids), m.diameter, m.axis, m.center, m.extent,
                                        std::move(m.near)});
  }
  return out;
}

}  // namespace vantorel::core::check

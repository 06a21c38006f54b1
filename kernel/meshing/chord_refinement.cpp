/*
 * Brings a triangulation closer to its surface by splitting the longest edges of triangles that
 * stray too far from it. Each pass works on a snapshot of the triangles: it measures them,
 * collects edge midpoints, and only then inserts the points, so positions and indices hold still
 * while they are read. Three things carry over between passes: the sorted keys of the triangles
 * already seen, the midpoints already proposed and the surface points cached by vertex. The
 * caller's triangulation is changed in place.
 */
#include "kernel/meshing/chord_refinement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "kernel/cancel/cancel.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

struct UvBitsSet {
  std::unordered_set<mesh::UvBits, mesh::UvBitsHash> keys;
  // True when the pair was not in the set yet.
  bool insert(double u, double v) { return keys.insert(mesh::UvBits::of(u, v)).second; }
};

// A triangle's corners as the triangulation lists them (smallest first,
// counter-clockwise), packed into one number: equal keys are the same
// triangle.
__extension__ using CornersKey = unsigned __int128;
// The key gives each corner a 32-bit field, so corner indices must stay below 2^32 or fields would
// overlap. Corners (1, 2, 3) become 1·2^64 + 2·2^32 + 3.
CornersKey corners_key(const CdtTriangle& t) {
  return (static_cast<CornersKey>(t.vertices[0]) << 64) | (static_cast<CornersKey>(t.vertices[1]) << 32) |
         static_cast<CornersKey>(t.vertices[2]);
}

// Left squared because callers only compare lengths, which needs no square root.
double squared_length(PlanePoint a, PlanePoint b) {
  const double du = b.x - a.x, dv = b.y - a.y;
  return du * du + dv * dv;
}

}  // namespace

void BoundaryPointMap::set(CdtVertex v, const Point3& p) {
  if (v >= points_.size()) points_.resize(static_cast<std::size_t>(v) + 1);
  // Tested before the slot is filled, so count_ counts distinct vertices: setting vertex 5 twice
  // on an empty map makes six slots but a count of 1.
  if (!points_[v]) ++count_;
  points_[v] = p;
}

template <GridSurface S>
std::uint64_t refine_chords(ConstrainedTriangulation& cdt, const S& surface,
                            const mesh::PolyBoundary& loops, const BoundaryPointMap& boundary,
                            double tolerance, std::optional<UnrefinedTriangulation>* unrefined,
                            const DirectCells* direct, const mesh::PolyBoundary* admission) {
  if (unrefined) unrefined->reset();
  const double threshold = 2.0 * tolerance;
  // Fixed before the first insertion, so the cap does not grow with the mesh: 1000 starting
  // vertices give 4096, 2000 give 8000.
  const std::uint64_t cap =
      std::max<std::uint64_t>(kChordRefinementMinCap, 4 * static_cast<std::uint64_t>(cdt.vertex_count()));
  std::uint64_t inserted = 0;
  UvBitsSet chosen;
  std::vector<std::optional<Point3>> corners;
  // Evaluates the surface at most once per vertex and keeps the result across passes. It returns a
  // copy because a later call may resize the cache and invalidate a reference into it.
  const auto corner_point = [&](CdtVertex v) -> Point3 {
    if (v >= corners.size()) corners.resize(cdt.vertex_count());
    if (!corners[v]) {
      const PlanePoint p = cdt.position(v);
      corners[v] = surface_point(surface, p.x, p.y);
    }
    return *corners[v];
  };

  // The triangles of the previous pass. One that is still there (the same
  // corners, so the same flags and points) proposes nothing again: it either
  // failed the same test, or its midpoint is already chosen. Only the
  // triangles the last insertions made are measured.
  std::vector<CornersKey> measured;
  // The points inserted by the last allowed pass are not measured again, so the tolerance is a
  // goal and not a guarantee.
  for (std::size_t pass = 0; pass < kChordRefinementPasses; ++pass) {
    cancel_checkpoint();
    std::vector<PlanePoint> candidates;
    std::vector<CdtTriangle> triangles = cdt.triangles();
    // Only the triangles not measured before are asked whether they lie
    // inside; the others propose nothing whatever the answer.
    std::vector<std::uint8_t> fresh(triangles.size(), 1);
    std::vector<Point2> centroids;
    centroids.reserve(triangles.size());
    for (std::size_t k = 0; k < triangles.size(); ++k) {
      const CdtTriangle& t = triangles[k];
      if (!measured.empty() && std::binary_search(measured.begin(), measured.end(), corners_key(t))) {
        fresh[k] = 0;
        continue;
      }
      const PlanePoint c = uv_centroid(cdt.position(t.vertices[0]), cdt.position(t.vertices[1]),
                                       cdt.position(t.vertices[2]));
      // Holds fresh triangles only, so its indices run behind those of triangles once one is
      // skipped.
      centroids.emplace_back(c.x, c.y);
    }
    const std::vector<std::uint8_t> fresh_inside = loops.contains_points(centroids);
    std::vector<std::uint8_t> inside(triangles.size(), 0);
    // Spreads the packed answers back: with fresh = 1, 0, 1, answer 0 goes to triangle 0 and
    // answer 1 to triangle 2. In the first pass every triangle is fresh, so the flags handed to
    // the caller are complete.
    for (std::size_t k = 0, f = 0; k < triangles.size(); ++k)
      if (fresh[k]) inside[k] = fresh_inside[f++];
    for (std::size_t k = 0; k < triangles.size(); ++k) {
      const CdtTriangle& t = triangles[k];
      if (!fresh[k]) continue;
      const PlanePoint p0 = cdt.position(t.vertices[0]);
      const PlanePoint p1 = cdt.position(t.vertices[1]);
      const PlanePoint p2 = cdt.position(t.vertices[2]);
      // Written as a negated comparison so that a NaN area is skipped along with the slivers.
      if (!(std::abs(doubled_uv_area(p0, p1, p2)) > kMinDoubledUvArea)) continue;
      const PlanePoint c = uv_centroid(p0, p1, p2);
      if (!inside[k]) continue;
      if (direct && direct->covers(c)) continue;
      const Point3 q = surface_point(surface, c.x, c.y);
      if (!std::isfinite(q.x)) continue;
      const Point3 a = corner_point(t.vertices[0]);
      const Point3 b = corner_point(t.vertices[1]);
      const Point3 d = corner_point(t.vertices[2]);
      const Point3 mean = Point3::from_vec((a.to_vec() + b.to_vec() + d.to_vec()) / 3.0);
      // A distance equal to the threshold passes: with tolerance 0.5, a triangle exactly 1.0 away
      // is left alone.
      if (!(core::distance(mean, q) > threshold)) continue;
      // Asked only of the few triangles that would split: a point-in-loops
      // test costs more than the surface point, and most triangles already
      // keep to the chord.
      if (admission && !admission->contains(c.x, c.y)) continue;
      const std::array<PlanePoint, 3> p{p0, p1, p2};
      int longest = 0;
      double longest2 = squared_length(p0, p1);
      // Edge k runs from corner k to corner (k + 1) % 3. The strict comparison keeps the first of
      // equal edges: squared lengths 4, 9, 9 choose edge 1.
      for (int k = 1; k < 3; ++k) {
        const double l2 = squared_length(p[k], p[(k + 1) % 3]);
        if (l2 > longest2) {
          longest = k;
          longest2 = l2;
        }
      }
      const CdtEdge e = t.edge(longest);
      // A locked longest edge drops the whole triangle for this pass; its shorter edges are not
      // tried instead.
      if (t.constrained[longest] && !boundary.empty() && boundary.find(e.from) != nullptr &&
          boundary.find(e.to) != nullptr)
        continue;
      const PlanePoint from = p[longest], to = p[(longest + 1) % 3];
      if (direct && t.constrained[longest] && direct->borders(from, to)) continue;
      const PlanePoint m{(from.x + to.x) * 0.5, (from.y + to.y) * 0.5};
      if (admission && !admission->contains(m.x, m.y)) continue;
      // Two triangles sharing a longest edge compute the same midpoint, whichever way each runs
      // along it, so the second proposal is dropped here.
      if (!chosen.insert(m.x, m.y)) continue;
      candidates.push_back(m);
    }
    // The cap takes a pass whole or not at all: with 4000 inserted and a cap of 4096, 96
    // candidates go in, while 97 end the stage with none of them added.
    const bool done = candidates.empty() || inserted + candidates.size() > cap;
    // Only the first pass may hand over its data, since later ones follow insertions. Moving the
    // vectors out is fine because the loop breaks before reading them again.
    if (done && pass == 0 && unrefined)
      *unrefined = UnrefinedTriangulation{std::move(triangles), std::move(inside), std::move(corners)};
    if (done) break;
    // Replaced with the whole snapshot, skipped triangles included, so survivors stay known in the
    // next pass. The binary search above relies on the sort.
    measured.clear();
    measured.reserve(triangles.size());
    for (const CdtTriangle& t : triangles) measured.push_back(corners_key(t));
    std::sort(measured.begin(), measured.end());
    for (const PlanePoint& m : candidates)
      if (cdt.insert(snap_tiny_coordinates(m))) ++inserted;
  }
  return inserted;
}

// The template's body is visible only in this source file, so each surface type needs an
// instantiation here to match its extern declaration in the header.
template std::uint64_t refine_chords(ConstrainedTriangulation&, const ModelSurface&,
                                     const mesh::PolyBoundary&, const BoundaryPointMap&, double,
                                     std::optional<UnrefinedTriangulation>*, const DirectCells*,
                                     const mesh::PolyBoundary*);
template std::uint64_t refine_chords(ConstrainedTriangulation&, const StepSurface&,
                                     const mesh::PolyBoundary&, const BoundaryPointMap&, double,
                                     std::optional<UnrefinedTriangulation>*, const DirectCells*,
                                     const mesh::PolyBoundary*);
template std::uint64_t refine_chords(ConstrainedTriangulation&,
                                     const StretchedSurface<ModelSurface>&,
                                     const mesh::PolyBoundary&, const BoundaryPointMap&, double,
                                     std::optional<UnrefinedTriangulation>*, const DirectCells*,
                                     const mesh::PolyBoundary*);
template std::uint64_t refine_chords(ConstrainedTriangulation&,
                                     const StretchedSurface<StepSurface>&,
                                     const mesh::PolyBoundary&, const BoundaryPointMap&, double,
                                     std::optional<UnrefinedTriangulation>*, const DirectCells*,
                                     const mesh::PolyBoundary*);

}  // namespace vantorel::kernel::meshing

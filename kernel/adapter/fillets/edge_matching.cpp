/*
 * Recognises edges by where they lie, not by identity: by their end points in either direction and
 * by a point halfway along. One search turns given end points into the ids of edges in a set of
 * faces; another reports which selected edges a result still contains. Both scan the face
 * boundaries anew for each edge asked about, and tolerances there grow with the distance between
 * its ends.
 */
#include "kernel/adapter/fillets/edge_matching.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;

// Each axis is compared alone with the limit included, so two points may be up to about 1.73 times
// the limit apart and still match. A NaN coordinate does not match.
bool within_each_coordinate(const Point3& a, const Point3& b) {
  return std::abs(a.x - b.x) <= kSmallestLength && std::abs(a.y - b.y) <= kSmallestLength &&
         std::abs(a.z - b.z) <= kSmallestLength;
}

// The middle of sample_edge_points with two steps: the point halfway along
// the parameter range, in the edge's direction.
Point3 sampled_middle(const topology::Edge& edge) { return sample_edge_points(edge, 2).at(1); }

}  // namespace

// Returns the first edge that fits in walk order. Without a middle point, two arcs between the
// same ends cannot be told apart and the earlier one is taken.
std::optional<fillet::Edge> find_edge_with_end_points(const Point3& p, const Point3& q,
                                                      const std::optional<Point3>& middle,
                                                      double middle_tol, fillet::WireWalk walk) {
  while (std::optional<fillet::Edge> edge = walk.next()) {
    const Point3 f = edge->front().point();
    const Point3 b = edge->back().point();
    const bool ends = (within_each_coordinate(f, p) && within_each_coordinate(b, q)) ||
                      (within_each_coordinate(f, q) && within_each_coordinate(b, p));
    if (!ends) continue;
    // The negated form makes a NaN distance count as no match.
    if (middle && !(middle_tol > core::magnitude(edge_middle_point(*edge) - *middle))) continue;
    return edge;
  }
  return std::nullopt;
}

base::Result<std::vector<topology::EdgeId>, fillet::FilletError> find_edges_by_end_points(
    std::span<const fillet::Face> faces, std::span<const EdgeEndPoints> selected) {
  std::vector<topology::EdgeId> found;
  found.reserve(selected.size());
  for (const EdgeEndPoints& s : selected) {
    // Ends 3 apart give 4 times the relative length. The added 1 keeps the tolerance above zero
    // for a closed edge, whose ends coincide.
    const double tol = (core::magnitude(s.back - s.front) + 1.0) * kRelativeLength;
    const auto search = [&](const std::optional<Point3>& middle) -> std::optional<topology::EdgeId> {
      for (const fillet::Face& face : faces)
        for (fillet::WireWalk walk : face.boundary_iters())
          if (std::optional<fillet::Edge> e = find_edge_with_end_points(s.front, s.back, middle, tol, walk))
            return e->id();
      return std::nullopt;
    };
    std::optional<topology::EdgeId> id;
    if (s.middle) id = search(s.middle);
    // The search by ends alone starts only after all faces were tried with the middle point.
    // Falling back face by face could settle on the wrong one of two arcs in an early face.
    if (!id) id = search(std::nullopt);
    // One edge that is not found fails the whole request; otherwise the ids come back in the order
    // of the selection, repeats included.
    if (!id) return base::Err(fillet::FilletError(fillet::FilletError::EdgeNotFound{}));
    found.push_back(*id);
  }
  return found;
}

bool wire_has_matching_edge(const Point3& a, const Point3& b, const Point3& m, double tol,
                            topology::WireEdgeIter<geometry::Curve> walk) {
  while (std::optional<topology::Edge> c = walk.next()) {
    const Point3 p = c->front().point();
    const Point3 q = c->back().point();
    // On a closed edge both pairings of the ends hold, so the middle point decides.
    const bool ends = (tol > core::magnitude(a - p) && tol > core::magnitude(b - q)) ||
                      (tol > core::magnitude(b - p) && tol > core::magnitude(a - q));
    if (ends && tol > core::magnitude(m - sampled_middle(*c))) return true;
  }
  return false;
}

std::vector<std::uint32_t> unapplied_selected_edges(std::span<const topology::Edge> edges,
                                                    std::span<const std::uint32_t> indices,
                                                    std::span<const topology::Face> result) {
  std::vector<std::uint32_t> still_there;
  // Edges and indices are read in pairs, and what the longer list has beyond the shorter is
  // ignored.
  const std::size_t n = std::min(edges.size(), indices.size());
  for (std::size_t k = 0; k < n; ++k) {
    const topology::Edge& e = edges[k];
    const Point3 a = e.front().point();
    const Point3 b = e.back().point();
    // Sampled by the same helper as the candidates, because halfway along the parameter range need
    // not be halfway along the length. The point is the same in either direction of the edge.
    const Point3 m = sampled_middle(e);
    const double tol = (core::magnitude(b - a) + 1.0) * kRelativeLength;
    const bool present = std::any_of(result.begin(), result.end(), [&](const topology::Face& face) {
      for (topology::WireEdgeIter<geometry::Curve> walk : face.boundary_iters())
        if (wire_has_matching_edge(a, b, m, tol, walk)) return true;
      return false;
    });
    // An edge that was only shortened has other ends and does not count as still there.
    if (present) still_there.push_back(indices[k]);
  }
  return still_there;
}

}  // namespace vantorel::kernel::adapter

/*
 * Gives the faceted pass its repeatable orderings, the geometry of one face's polygons, and the
 * edge loops and planes it writes into the model. Polygons arrive as vertex keys that are resolved
 * through the point map, and a key without a point panics. The sorts are stable, so ties keep
 * their incoming order. The entity builders draw ids from one shared builder as they go, a
 * referenced entity before the one that refers to it, so the order of calls and statements fixes
 * the numbering.
 */
#include "kernel/io/load/faceted_support.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "base/total_order.hpp"

namespace vantorel::kernel::io::load {

namespace {

namespace e = entities;

template <class T>
e::RefOr<T> ref_to(std::uint64_t id) {
  return e::RefOr<T>::ref(InstanceRef::entity(id));
}

std::uint64_t take_id(FacetedEntityBuilder& builder) { return take_faceted_id(builder); }

const Point3& point_of(const FacetedPointMap& points, std::uint64_t key) {
  return faceted_point(points, key);
}

}  // namespace

const Point3& faceted_point(const FacetedPointMap& points, std::uint64_t key) {
  const auto found = points.find(key);
  if (found == points.end())
    base::panic("faceted pass: vertex #" + std::to_string(key) + " has no point");
  return found->second;
}

// Sorts by x alone. Keys 1, 2, 3 with x = 2, 1, 1 become 2, 3, 1: the tie between 2 and 3 keeps
// its order. Total order also ranks NaN, where a plain `<` would break the consistent ordering the
// sort requires.
void order_boundary_vertices(std::vector<std::uint64_t>& keys, const FacetedPointMap& points) {
  std::stable_sort(keys.begin(), keys.end(), [&](std::uint64_t a, std::uint64_t b) {
    return base::total_order_less(point_of(points, a).x, point_of(points, b).x);
  });
}

// Puts the hole that reaches farthest in +u first. A hole that is empty or has only NaN
// coordinates keeps the lowest finite key and so sorts behind those that reach higher.
void order_holes(std::vector<std::vector<std::size_t>>& holes,
                 const std::vector<ProjectedPoint>& projected) {
  auto reach = [&](const std::vector<std::size_t>& hole) {
    double key = std::numeric_limits<double>::lowest();
    for (std::size_t i : hole) {
      const double u = base::checked_at(projected, i).u;
      // NaN is skipped so that it cannot become the reach. An equal value does replace the key,
      // which matters only for zeros of different sign, since total order tells them apart.
      if (std::isnan(u) || key > u) continue;
      key = u;
    }
    return key;
  };
  std::stable_sort(holes.begin(), holes.end(),
                   [&](const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
                     // The swapped arguments make the order descending.
                     return base::total_order_less(reach(b), reach(a));
                   });
}

// Sorts nearest to `rightmost` first. The lookup has two steps: a position indexes `ring`, whose
// entry indexes `projected`, while `rightmost` indexes `projected` directly. Squared distances
// rank the same as distances, so no root is taken.
void order_bridge_candidates(std::vector<std::size_t>& positions,
                             const std::vector<std::size_t>& ring,
                             const std::vector<ProjectedPoint>& projected, std::size_t rightmost) {
  const ProjectedPoint& m = base::checked_at(projected, rightmost);
  auto key = [&](std::size_t i) {
    const ProjectedPoint& p = base::checked_at(projected, base::checked_at(ring, i));
    return (p.u - m.u) * (p.u - m.u) + (p.v - m.v) * (p.v - m.v);
  };
  std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
    return base::total_order_less(key(a), key(b));
  });
}

void order_split_points(std::vector<SplitPoint>& points) {
  std::stable_sort(points.begin(), points.end(), [](const SplitPoint& a, const SplitPoint& b) {
    return base::total_order_less(a.t, b.t);
  });
}

// The result points into `bounds`, which must therefore outlive it and not be reallocated
// meanwhile. The keys in each record stay in loop order; only the copied points are reversed.
std::vector<std::pair<const BoundRecord*, std::vector<Point3>>> bound_point_lists(
    const std::vector<BoundRecord>& bounds, const FacetedPointMap& points) {
  std::vector<std::pair<const BoundRecord*, std::vector<Point3>>> lists;
  for (const BoundRecord& bound : bounds) {
    if (!bound.keys) continue;
    std::vector<Point3> list;
    list.reserve(bound.keys->size());
    for (std::uint64_t key : *bound.keys) list.push_back(point_of(points, key));
    if (!bound.orientation) std::reverse(list.begin(), list.end());
    lists.emplace_back(&bound, std::move(list));
  }
  return lists;
}

// Sums the cross products of the triangles between the centre and each side. For the unit square
// each of the four gives 0.5 in z, so the normal is (0, 0, 2). The centre is the mean of the
// vertices, not of the area. An empty list gives a zero normal and a NaN centre.
AreaNormal centroid_and_area_normal(const std::vector<Point3>& p) {
  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (const Point3& q : p) {
    sx += q.x;
    sy += q.y;
    sz += q.z;
  }
  const double r = 1.0 / static_cast<double>(p.size());
  const Point3 c(sx * r, sy * r, sz * r);
  auto cross = [](const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  };
  Vector3 n(0, 0, 0);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) n += cross(p[i] - c, p[i + 1] - c);
  if (!p.empty()) n += cross(p.back() - c, p.front() - c);
  return {n, c};
}

std::pair<Point3, Vector3> placement_origin_and_axis(std::span<const double> coordinates,
                                                     const Vector3& axis, double axis_length) {
  // Missing coordinates count as zero, so a point given with two numbers lies at z = 0.
  auto at = [&](std::size_t i) { return i < coordinates.size() ? coordinates[i] : 0.0; };
  const double s = 1.0 / axis_length;
  return {Point3(at(0), at(1), at(2)), Vector3(axis.x * s, axis.y * s, axis.z * s)};
}

// The tolerances are lengths only if `n` has unit length, because the distance is a plain dot
// product with it.
bool any_vertex_off_plane(const std::vector<std::uint64_t>& keys, std::uint64_t poly_loop,
                          const InsertedVertexSet& inserted, double inserted_tolerance,
                          double own_tolerance, const FacetedPointMap& points, const Point3& o,
                          const Vector3& n) {
  for (std::uint64_t k : keys) {
    // The looser or tighter limit depends on the loop as well as the vertex: a vertex inserted
    // into one loop is held to `own_tolerance` in another that listed it from the start.
    const double tol = inserted.contains({poly_loop, k}) ? inserted_tolerance : own_tolerance;
    const Point3& p = point_of(points, k);
    const double d = ((p.x - o.x) * n.x + n.y * (p.y - o.y)) + n.z * (p.z - o.z);
    // Written as a negated comparison so that a NaN distance counts as off the plane; a distance
    // equal to the tolerance still counts as on it.
    if (!(tol >= std::abs(d))) return true;
  }
  return false;
}

// Each side is stored once, running from the smaller to the larger key, and the loop records its
// own direction in the oriented edge. For keys 1, 4, 3, 2 the side 1→4 is used forward, while 4→3,
// 3→2 and 2→1 use the curves (3,4), (2,3) and (1,2) backward. A neighbour walking 1→2 then finds
// the same curve and uses it forward.
void build_edge_loop(FacetedEntityBuilder& builder, LoadedStepModel& model,
                     const FacetedPointMap& points, std::uint64_t loop_id,
                     const std::vector<std::uint64_t>& keys) {
  e::EdgeLoopHolder loop;
  const std::size_t count = keys.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The modulo closes the loop by joining the last key to the first.
    const std::uint64_t a = keys[i], b = keys[(i + 1) % count];
    const std::uint64_t lo = std::min(a, b), hi = std::max(a, b);
    std::uint64_t edge = 0;
    if (auto found = builder.edge_curves.find({lo, hi}); found != builder.edge_curves.end()) {
      edge = found->second;
    } else {
      const Point3& p_lo = point_of(points, lo);
      const Point3& p_hi = point_of(points, hi);
      const Vector3 d = p_hi - p_lo;
      const double length = std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
      // Neighbouring keys must stand for different points, since a zero length has no finite
      // inverse.
      const double r = 1.0 / length;
      const std::uint64_t direction =
          new_direction_entity(builder, model, Vector3(d.x * r, d.y * r, d.z * r));
      const std::uint64_t vector = take_id(builder);
      // The direction is a unit vector and the length is kept as the magnitude, so the line
      // reaches the larger key's point at parameter 1.
      model.table<e::VectorHolder>()[vector] =
          e::VectorHolder{"", ref_to<e::DirectionHolder>(direction), length};
      const std::uint64_t line = take_id(builder);
      model.table<e::LineHolder>()[line] = e::LineHolder{
          "", ref_to<e::CartesianPointHolder>(lo), ref_to<e::VectorHolder>(vector)};
      const std::uint64_t start = vertex_for_point(builder, model, lo);
      const std::uint64_t end = vertex_for_point(builder, model, hi);
      edge = take_id(builder);
      // Line and vertices all run from `lo` to `hi`, which is why the edge's sense flag is true
      // whichever way the loop walks.
      model.table<e::EdgeCurveHolder>()[edge] = e::EdgeCurveHolder{
          "", ref_to<e::VertexPointHolder>(start), ref_to<e::VertexPointHolder>(end),
          ref_to<e::CurveAnyHolder>(line), true};
      builder.edge_curves[{lo, hi}] = edge;
    }
    const bool orientation = a <= b;
    std::uint64_t use = 0;
    if (auto found = builder.oriented_edges.find({edge, orientation});
        found != builder.oriented_edges.end()) {
      use = found->second;
    } else {
      use = take_id(builder);
      model.table<e::OrientedEdgeHolder>()[use] =
          e::OrientedEdgeHolder{"", ref_to<e::EdgeCurveHolder>(edge), orientation};
      builder.oriented_edges[{edge, orientation}] = use;
    }
    loop.edge_list.push_back(ref_to<e::EdgeAnyHolder>(use));
  }
  model.table<e::EdgeLoopHolder>()[loop_id] = std::move(loop);
}

// Takes five consecutive ids: point, axis, reference direction, placement and plane. `n` is stored
// as given, so the caller supplies it at unit length.
std::uint64_t build_plane(FacetedEntityBuilder& builder, LoadedStepModel& model,
                          const Point3& origin, const Vector3& n) {
  const std::uint64_t point = take_id(builder);
  model.table<e::CartesianPointHolder>()[point] =
      e::CartesianPointHolder{"", {origin.x, origin.y, origin.z}};
  const std::uint64_t axis = new_direction_entity(builder, model, n);
  // The helper axis must not be nearly parallel to `n`, or the cross product below would shrink
  // towards zero. A normal along x therefore switches to y.
  const Vector3 a = std::abs(n.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  // This is n × a with the helper's zero z written out. For n = (0, 0, 1) it gives (0, 1, 0), and
  // for n = (1, 0, 0), with y as helper, (0, 0, 1).
  const Vector3 r(n.y * 0.0 - n.z * a.y, n.z * a.x - 0.0 * n.x, n.x * a.y - n.y * a.x);
  const double length = std::sqrt((r.y * r.y + r.x * r.x) + r.z * r.z);
  const double inverse = 1.0 / length;
  const std::uint64_t reference =
      new_direction_entity(builder, model, Vector3(r.x * inverse, r.y * inverse, r.z * inverse));
  const std::uint64_t placement = take_id(builder);
  model.table<e::Axis2Placement3dHolder>()[placement] = e::Axis2Placement3dHolder{
      "", ref_to<e::CartesianPointHolder>(point), ref_to<e::DirectionHolder>(axis),
      ref_to<e::DirectionHolder>(reference)};
  const std::uint64_t plane = take_id(builder);
  model.table<e::PlaneHolder>()[plane] =
      e::PlaneHolder{"", ref_to<e::Axis2Placement3dHolder>(placement)};
  return plane;
}

}  // namespace vantorel::kernel::io::load

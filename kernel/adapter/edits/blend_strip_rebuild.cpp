// The second half of one shell's rebuild: removed blend strips give way to
// one meeting edge between the two faces that stay on either side, and every
// remaining face is put together again from the new vertices and edges.
// Notation in shell_rebuild_impl.hpp. A rail's front and back are the ends
// of its curve (its stored vertex pair), so the meeting edge of a pair runs
// the way rail_a's curve does.
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/adapter/edits/shell_rebuild_impl.hpp"
#include "kernel/adapter/edits/tolerances.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter::rebuild_detail {

namespace {

using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::Curve;
using geometry::Surface;
using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::Wire;

Point3 midpoint(const Point3& a, const Point3& b) {
  return Point3((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
}

// Holds roots rather than vertex ids, so that ends merged by the edit compare equal even when they
// come from different rails.
struct RailEnds {
  std::size_t front;  // root of the vertex at the curve's start
  std::size_t back;
};

RailEnds rail_ends(const ShellRebuild& r, const Edge& rail) {
  return {r.vertex_root(rail.vertices().first), r.vertex_root(rail.vertices().second)};
}

// Counts the faces on the rail that are not removed. A count of 0 (the neighbour goes too) or of 2
// or more is an error, because the meeting edge needs one surface on each side.
base::Result<std::size_t, std::string> remaining_face_of_rail(const ShellRebuild& r,
                                                              const Edge& rail) {
  const auto it = r.edge_index.find(rail.id());
  if (it == r.edge_index.end()) base::panic("a blend side that is no edge of the shell");
  std::optional<std::size_t> remaining;
  std::size_t count = 0;
  for (std::size_t f : r.edges[it->second].faces)
    if (!r.removed(f)) {
      remaining = f;
      ++count;
    }
  if (count != 1)
    return base::Err(std::string("a removed blend side is not shared with exactly one remaining face"));
  return *remaining;
}

std::optional<Vector3> normal_near(const Surface& s, const Point3& q) {
  const std::optional<Point2> uv = geometry::nearest_parameter(s, q, std::nullopt, 100);
  if (!uv) return std::nullopt;
  const Vector3 n = geometry::normal(s, uv->x, uv->y);
  if (!(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z))) return std::nullopt;
  return n;
}

// The two faces can be extended to meet near the guess, and they do not meet
// tangentially there.
Step check_rail_faces_meet(const Point3& guess, const Surface* const (&surfaces)[2],
                           const std::uint64_t (&ids)[2], double model_size) {
  auto q = meeting_point_on_faces(guess, surfaces, ids, model_size);
  if (!q) return base::Err(std::move(q.error()));
  const std::optional<Vector3> na = normal_near(*surfaces[0], *q);
  const std::optional<Vector3> nb = normal_near(*surfaces[1], *q);
  // The absolute value treats opposite normals like equal ones. If normal_near finds no finite
  // normal on either side, this test is skipped and the pair passes.
  if (na && nb && std::abs(core::dot(*na, *nb)) > kTangentFacesCosine)
    return base::Err("faces " + std::to_string(ids[0]) + " and " + std::to_string(ids[1]) +
                     " are tangent or parallel; they cannot be extended to meet in an edge");
  return {};
}

// A rail curve read at s in [0, 1], reversed when asked.
struct RailCurve {
  Curve curve;
  double t0, t1;
  bool reversed;

  Point3 at(double s) const {
    // With t0 = 0, t1 = 2 and s = 0.25, a forward rail is read at 0.5 and a reversed one at 1.5.
    const double x = reversed ? 1.0 - s : s;
    return curve.evaluate(t0 + (t1 - t0) * x);
  }
};

RailCurve rail_curve(const Edge& rail, bool reversed) {
  Curve c = rail.curve();
  const auto [t0, t1] = c.parameter_range();
  return {std::move(c), t0, t1, reversed};
}

// Joins the new vertices at the ends of rail_a by one of two routes. Two planes with distinct ends
// give a straight line, checked at its middle; other pairs are traced through 17 points, 15 of
// them searched on both extended surfaces.
base::Result<Curve, std::string> meeting_curve(const ShellRebuild& r, const RailPair& pair,
                                               std::size_t face_a, std::size_t face_b,
                                               const RailEnds& a_ends) {
  const Point3 p0 = r.new_vertex(a_ends.front).point();
  const Point3 p1 = r.new_vertex(a_ends.back).point();
  const Surface* const surfaces[2] = {&r.extended[face_a], &r.extended[face_b]};
  const std::uint64_t ids[2] = {r.face_id(face_a), r.face_id(face_b)};
  // A closed rail has the same root at both ends, where a line would have no length, so it takes
  // the sampled route even between planes.
  if (std::holds_alternative<geometry::Plane>(r.targets[face_a].kind) &&
      std::holds_alternative<geometry::Plane>(r.targets[face_b].kind) &&
      a_ends.front != a_ends.back) {
    if (Step step = check_rail_faces_meet(midpoint(p0, p1), surfaces, ids, r.model_size); !step)
      return base::Err(std::move(step.error()));
    if (core::magnitude(p1 - p0) > kFineRelative * r.model_size)
      return Curve(geometry::Line<Point3>{p0, p1});
    return base::Err(std::string("a merged edge would have zero length"));
  }
  const RailCurve a = rail_curve(pair.rail_a, false);
  // Turning rail_b when it runs against rail_a makes equal values of s lie across the strip from
  // each other.
  const RailCurve b = rail_curve(pair.rail_b, !pair.same_direction);
  const auto middle = [&](double s) { return midpoint(a.at(s), b.at(s)); };
  // The offsets carry the line midway between the rails onto the new end vertices. In a unit cube
  // chamfered by 0.25, the midway point is (0.875, y, 0.875) and the corner (1, y, 1), so both
  // offsets are (0.125, 0, 0.125).
  const Vector3 d0 = p0 - middle(0.0);
  const Vector3 d1 = p1 - middle(1.0);
  if (Step step = check_rail_faces_meet(middle(0.5) + d0 * 0.5 + d1 * 0.5, surfaces, ids,
                                        r.model_size);
      !step)
    return base::Err(std::move(step.error()));
  std::vector<Point3> points{p0};
  for (int k = 1; k <= 15; ++k) {
    // s runs from 0.0625 to 0.9375 and leaves out both ends, so the list starts and stops exactly
    // at the vertex points. At s = 0.25 the guess takes 0.75 of d0 and 0.25 of d1.
    const double s = k * 0.0625;
    const Point3 guess = middle(s) + d0 * (1 - s) + d1 * s;
    auto point = meeting_point_on_faces(guess, surfaces, ids, r.model_size);
    if (!point) return base::Err(std::move(point.error()));
    points.push_back(*point);
  }
  points.push_back(p1);
  return interpolate_edge_points(points, r.model_size, p0);
}

// The 9 points of every edge of every loop, in order.
std::vector<Point3> boundary_sample_points(const std::vector<Wire>& loops) {
  std::vector<Point3> points;
  for (const Wire& loop : loops)
    for (const Edge& e : loop) {
      const std::vector<Point3> samples = sample_edge_points(e, 8);
      points.insert(points.end(), samples.begin(), samples.end());
    }
  return points;
}

Edge oriented(Edge e, bool orientation) { return orientation ? e : e.inverse(); }

// The start and end vertex of an edge as its flag walks it.
const Vertex& walk_start(const Edge& e) { return e.front(); }
const Vertex& walk_end(const Edge& e) { return e.back(); }

}  // namespace

// Fills rail_sides for reassemble_faces, side 0 for rail_a and 1 for rail_b, then checks that each
// pair's ends share roots. The vertex merges must be in place before this call.
Step check_rails(ShellRebuild& r) {
  for (std::size_t p = 0; p < r.edit.rail_pairs.size(); ++p) {
    r.rail_sides.insert_or_assign(r.edit.rail_pairs[p].rail_a.id(), std::pair{p, 0});
    r.rail_sides.insert_or_assign(r.edit.rail_pairs[p].rail_b.id(), std::pair{p, 1});
  }
  for (const RailPair& pair : r.edit.rail_pairs) {
    if (!r.edge_index.contains(pair.rail_a.id()) || !r.edge_index.contains(pair.rail_b.id()))
      base::panic("a blend side that is no edge of the shell");
    const RailEnds a = rail_ends(r, pair.rail_a);
    const RailEnds b = rail_ends(r, pair.rail_b);
    // With rail_a from vertex 2 to 7, rail_b from 3 to 8 and the merges 2-3 and 7-8, fronts and
    // backs agree. Read as opposite directions, 2 would be compared with 8 and the pair refused.
    const bool consistent = pair.same_direction ? a.front == b.front && a.back == b.back
                                                : a.front == b.back && a.back == b.front;
    if (!consistent)
      return base::Err(std::string(
          "the sides of a removed blend do not meet consistently (is it a fillet or chamfer strip?)"));
  }
  return {};
}

// Appends one edge per pair in the order of rail_pairs, because reassemble_faces looks up
// meeting_edges by the pair's index.
Step build_meeting_edges(ShellRebuild& r) {
  for (const RailPair& pair : r.edit.rail_pairs) {
    auto face_a = remaining_face_of_rail(r, pair.rail_a);
    if (!face_a) return base::Err(std::move(face_a.error()));
    auto face_b = remaining_face_of_rail(r, pair.rail_b);
    if (!face_b) return base::Err(std::move(face_b.error()));
    const RailEnds a_ends = rail_ends(r, pair.rail_a);
    auto curve = meeting_curve(r, pair, *face_a, *face_b, a_ends);
    if (!curve) return base::Err(std::move(curve.error()));
    r.meeting_edges.emplace_back(r.new_vertex(a_ends.front), r.new_vertex(a_ends.back),
                                 std::move(*curve));
  }
  return {};
}

// Needs rail_sides and meeting_edges filled beforehand. Removed faces are skipped and the others
// keep their order, so faces behind a removed one move down in the result.
base::Result<std::vector<Face>, std::string> reassemble_faces(const ShellRebuild& r) {
  std::vector<Face> result;
  for (std::size_t f = 0; f < r.faces.size(); ++f) {
    if (r.removed(f)) continue;
    const Face& old = r.faces[f];
    // Becomes true for a moved face, a replaced or dropped edge, or a changed end vertex; only
    // then is the surface fitted to the new boundary.
    bool affected = r.moved[f];
    std::vector<Wire> loops;
    for (const Wire& stored : old.boundaries()) {
      Wire loop;
      for (const Edge& e : stored) {
        const bool o = e.orientation();
        if (const auto rail = r.rail_sides.find(e.id()); rail != r.rail_sides.end()) {
          const auto [p, side] = rail->second;
          // The meeting edge runs like rail_a. Where rail_b runs the other way, its flag is
          // turned, so a loop that walked rail_b forward walks the meeting edge backward and still
          // goes round the same way.
          const bool flip = side == 1 && !r.edit.rail_pairs[p].same_direction;
          loop.push_back(oriented(r.meeting_edges[p], flip ? !o : o));
          affected = true;
          continue;
        }
        const std::size_t index = r.edge_index.at(e.id());
        // In a removed chamfer, this is the short edge across the strip's end in the neighbouring
        // face: its two ends have become one vertex.
        if (r.edge_is_dropped(index)) {
          affected = true;
          continue;
        }
        if (!r.new_edges[index]) base::panic("an edge of the shell was not rebuilt");
        const Edge built = oriented(*r.new_edges[index], o);
        loop.push_back(built);
        if (r.results[r.vertex_root(walk_start(e))].changed ||
            r.results[r.vertex_root(walk_end(e))].changed)
          affected = true;
      }
      const std::string id = std::to_string(r.face_id(f));
      if (loop.empty()) return base::Err("face " + id + " would lose a whole boundary loop");
      for (std::size_t i = 0; i < loop.size(); ++i) {
        // The modulo compares the last edge with the first, and a loop of one edge with itself.
        // Vertex ids are compared, not positions, so two vertices at the same place do not count
        // as joined.
        const Edge& next = loop.at((i + 1) % loop.size());
        if (walk_end(loop.at(i)).id() != walk_start(next).id())
          return base::Err("the boundary of face " + id + " does not close after the edit");
      }
      loops.push_back(std::move(loop));
    }
    Surface surface = affected ? extend_revolved_line(r.targets[f], boundary_sample_points(loops))
                               : r.targets[f];
    Face face = Face::new_unchecked(std::move(loops), topology::Shared<Surface>(std::move(surface)));
    if (!old.orientation()) face.invert();
    result.push_back(std::move(face));
  }
  return result;
}

}  // namespace vantorel::kernel::adapter::rebuild_detail

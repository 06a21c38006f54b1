/*
 * Joins neighbouring faces that lie on one surface into single faces; an edge of the selection
 * never causes a join. Both public merges map each edge to the faces walking it, unite face
 * indices across the edges that pass their tests, and hand the groups to `assemble`. That calls
 * `merge_face_group`, which drops the edges inside a group, chains the rest into loops and lets a
 * rule pick the outline. The flat merge picks it by area about the plane's normal, the curved one
 * by area in the surface's parameters. A group that cannot become one face is copied member by
 * member, so a refusal loses no face.
 */
#include "kernel/adapter/fillets/face_merge.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/disjoint_sets.hpp"
#include "base/panic.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/fillets/blend_shell.hpp"
#include "kernel/adapter/fillets/tolerances.hpp"
#include "kernel/topology/geometry_reversal.hpp"
#include "kernel/topology/insertion_ordered_map.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;
using topology::Edge;
using topology::EdgeId;
using topology::Face;
using topology::VertexId;
using topology::Wire;

constexpr const char* kMissingKey = "no entry found for key";

// Edge identity → the indices of the faces whose walks meet it, one entry
// per use, in face order.
using EdgeFaces = topology::InsertionOrderedMap<EdgeId, std::vector<std::size_t>>;

const Face& face_at(std::span<const Face> faces, std::size_t index) {
  if (index >= faces.size()) throw base::KernelPanic("face index out of range");
  return faces[index];
}

// Calls fn(edge) for every edge of the face as walked.
template <class Fn>
void walk(const Face& face, Fn&& fn) {
  face.for_each_walked_edge(fn);
}

// Faces are neighbours here only when they share an edge identity; edges that merely coincide in
// space do not count. A face that walks an edge twice, as along a seam, is listed twice, which is
// why the merges compare `users[0]` with `users[1]`.
EdgeFaces edge_faces_of(std::span<const Face> faces) {
  EdgeFaces map;
  for (std::size_t i = 0; i < faces.size(); ++i)
    walk(faces[i], [&](const Edge& e) { map.try_emplace(e.id()).first.push_back(i); });
  return map;
}

// The largest distance of a front vertex from the origin, NaN ignored.
double vertex_scale(std::span<const Face> faces) {
  double s = 0.0;
  for (const Face& face : faces)
    walk(face, [&](const Edge& e) {
      // Front vertices suffice, because in a closed walk each edge's back is the front of the
      // next.
      const Point3 p = e.front().point();
      const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      if (r > s) s = r;
    });
  return s;
}

// Union–find over face indices.
using FaceForest = base::DisjointSets<>;

// Groups by root, members ascending, ordered by their first member.
std::vector<FaceGroup> groups_of(FaceForest& forest) {
  std::unordered_map<std::size_t, FaceGroup> by_root;
  for (std::size_t i = 0; i < forest.size(); ++i) by_root[forest.find(i)].members.push_back(i);
  std::vector<FaceGroup> groups = groups_from_map(std::move(by_root));
  // The hash map gives its groups in no fixed order; sorting them makes the order of the resulting
  // faces depend on the input alone.
  sort_groups_by_first_member(groups);
  return groups;
}

// Single faces copied, larger groups merged by `merge` or, failing that,
// copied member by member.
template <class Merge>
std::vector<Face> assemble(std::span<const Face> faces, const std::vector<FaceGroup>& groups,
                           Merge&& merge) {
  std::vector<Face> out;
  out.reserve(faces.size());
  // A group takes its place by its first member, so even a refused merge can reorder faces: groups
  // {0, 2} and {1} come out as 0, 2, 1 when 0 and 2 are copied.
  for (const FaceGroup& group : groups) {
    if (group.members.size() > 1) {
      if (std::optional<Face> merged = merge(group)) {
        out.push_back(std::move(*merged));
        continue;
      }
    }
    for (std::size_t i : group.members) out.push_back(face_at(faces, i));
  }
  return out;
}

std::unordered_set<EdgeId> edge_set(std::span<const Edge> edges) {
  std::unordered_set<EdgeId> set;
  for (const Edge& e : edges) set.insert(e.id());
  return set;
}

// ---- coplanar merge

// Twice the signed area of the loop's sample polygon about n.
double planar_area(const Wire& loop, const Vector3& n) {
  // A fan of triangles from the first point; signed parts outside a concave outline cancel. A unit
  // square running counterclockwise about a unit n gives 1 + 1 = 2, the same square run backwards
  // -2, and fewer than three points give 0.
  const std::vector<Point3> p = edge_sample_points(loop);
  double area = 0.0;
  for (std::size_t i = 1; i + 1 < p.size(); ++i)
    area += core::dot(core::cross(p[i] - p[0], p[i + 1] - p[0]), n);
  return area;
}

// The one loop of positive area about n, or a refusal.
OuterLoopRule planar_rule(const Vector3& n) {
  return [n](const std::vector<Wire>& loops) -> std::optional<std::size_t> {
    std::optional<std::size_t> outer;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      if (planar_area(loops[i], n) > 0.0) {
        // Holes run against the outline and so have negative area. A second positive loop means
        // two separate outlines, which one face cannot hold.
        if (outer) return std::nullopt;
        outer = i;
      }
    }
    return outer;
  };
}

// ---- same-surface merge

using geometry::Surface;

// Union–find over positions in the selected list: edges that share a vertex
// form one chain.
std::vector<std::vector<std::size_t>> selected_chains(std::span<const Edge> selected) {
  FaceForest forest(selected.size());
  const auto touches = [](const Edge& a, const Edge& b) {
    const VertexId a0 = a.vertices().first.id(), a1 = a.vertices().second.id();
    const VertexId b0 = b.vertices().first.id(), b1 = b.vertices().second.id();
    return a0 == b0 || a0 == b1 || a1 == b0 || a1 == b1;
  };
  // Sharing is transitive: edges AB, BC and CD form one chain though AB and CD have no common
  // vertex. Every pair is compared, so the cost grows with the square of the selection.
  for (std::size_t i = 1; i < selected.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (touches(selected[i], selected[j])) forest.unite(i, j);
  std::vector<std::vector<std::size_t>> chains;
  for (FaceGroup& group : groups_of(forest)) chains.push_back(std::move(group.members));
  return chains;
}

// Vertices of the chains that no single face holds whole.
std::unordered_set<VertexId> chain_vertices(std::span<const Face> faces,
                                            std::span<const Edge> selected) {
  std::vector<std::unordered_set<EdgeId>> face_edges;
  for (const Face& face : faces) {
    std::unordered_set<EdgeId>& set = face_edges.emplace_back();
    for (const Wire& wire : face.boundaries())
      for (const Edge& e : wire) set.insert(e.id());
  }
  std::unordered_set<VertexId> vertices;
  for (const std::vector<std::size_t>& chain : selected_chains(selected)) {
    const bool on_one_face =
        std::any_of(face_edges.begin(), face_edges.end(), [&](const auto& set) {
          return std::all_of(chain.begin(), chain.end(),
                             [&](std::size_t i) { return set.count(selected[i].id()) != 0; });
        });
    // A chain of one edge that some face holds adds nothing, nor do the four top edges of a box,
    // all on the top face. Only a chain passing from face to face leaves vertices here, and
    // without any `merge_same_surface_faces` changes nothing.
    if (on_one_face) continue;
    for (std::size_t i : chain) {
      vertices.insert(selected[i].vertices().first.id());
      vertices.insert(selected[i].vertices().second.id());
    }
  }
  return vertices;
}

Surface oriented_copy(const Face& face, bool orientation) {
  return face.surface_handle().read(
      [&](const Surface& s) { return orientation ? s : topology::inverted(s); });
}

// The loop of largest |area| (the later one on ties), when every other loop
// has the opposite sign.
OuterLoopRule parameter_domain_rule(Surface s) {
  // Unlike `planar_rule`, the outline may have either sign here. Areas -2, 6, -1 choose the 6;
  // areas 4, 6 are refused, as two loops turn the same way; 3, -3 choose the -3.
  return [s = std::move(s)](const std::vector<Wire>& loops) -> std::optional<std::size_t> {
    std::vector<double> areas;
    for (const Wire& loop : loops) {
      const std::optional<double> area = wire_parameter_area(s, loop);
      if (!area) return std::nullopt;
      areas.push_back(*area);
    }
    if (areas.empty()) return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < areas.size(); ++i)
      if (std::abs(areas[i]) >= std::abs(areas[best])) best = i;
    if (other_area_has_same_sign(areas, best)) return std::nullopt;
    return best;
  };
}

}  // namespace

// Gives none instead of a doubtful face, and callers rely on that to fall back to the separate
// members. The walks must share edge and vertex identities, since loops are chained by identity
// and never by position.
std::optional<Face> merge_face_group(std::span<const Face> faces, const FaceGroup& group,
                                     const OuterLoopRule& rule) {
  if (group.members.empty()) return std::nullopt;
  // 1. Boundary edges: those the group's walks meet exactly once.
  std::unordered_map<EdgeId, std::size_t> counts;
  std::vector<Edge> walked;
  for (std::size_t i : group.members)
    walk(face_at(faces, i), [&](const Edge& e) {
      // An edge between two members is walked by both, counts 2 and vanishes; so does a seam one
      // member walks twice. Two squares sharing an edge make 8 walks, of which 6 edges are kept.
      ++counts[e.id()];
      walked.push_back(e);
    });
  std::vector<Edge> kept;
  for (const Edge& e : walked) {
    const auto it = counts.find(e.id());
    if (it == counts.end()) throw base::KernelPanic(kMissingKey);
    if (it->second == 1) kept.push_back(e);
  }
  // 2. Start map: front vertex → the boundary edge leaving it.
  std::unordered_map<VertexId, std::size_t> starts;
  // Two boundary edges leaving one vertex, as where a hole touches the outline at a point, leave
  // the next edge ambiguous, so the group is refused.
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (!starts.emplace(kept[i].front().id(), i).second) return std::nullopt;
  // 3. Loops, each closed when it comes back to its first front vertex.
  std::unordered_set<EdgeId> used;
  std::vector<Wire> loops;
  for (std::size_t start = 0; start < kept.size(); ++start) {
    if (used.count(kept[start].id())) continue;
    Wire loop;
    std::size_t current = start;
    while (true) {
      const Edge& edge = kept[current];
      // A chain can run into an edge already used without meeting its own start, because several
      // edges may end at one vertex. Without this refusal it would circle for ever.
      if (!used.insert(edge.id()).second) return std::nullopt;
      loop.push_back(edge);
      // A single closed edge, such as a full circle, ends its loop here at once.
      if (edge.back().id() == loop.at(0).front().id()) break;
      const auto next = starts.find(edge.back().id());
      if (next == starts.end()) return std::nullopt;
      current = next->second;
    }
    loops.push_back(std::move(loop));
  }
  if (loops.empty()) return std::nullopt;
  // 4. Outline first.
  const std::optional<std::size_t> outer = rule(loops);
  if (!outer || *outer >= loops.size()) return std::nullopt;
  // Only the outline's place is fixed; the loop that stood first takes the outline's old index.
  std::swap(loops[0], loops[*outer]);
  // 5. The new face, stored in the sense of the first member's surface.
  const Face& first = face_at(faces, group.members.front());
  // The loops run as the faces are walked, while the surface keeps its own sense. For a reversed
  // first member they are turned before the face is built and the finished face is inverted after;
  // the two steps belong together.
  if (!first.orientation())
    for (Wire& loop : loops) loop = loop.inverse();
  Face merged = Face::new_unchecked(std::move(loops),
                                    topology::Shared<geometry::Surface>(first.surface()));
  if (!first.orientation()) merged.invert();
  return merged;
}

std::vector<Face> merge_coplanar_faces(std::span<const Face> faces,
                                       std::span<const Edge> selected) {
  std::vector<blend::FacePlane> planes;
  planes.reserve(faces.size());
  for (const Face& face : faces) planes.push_back(face_plane_of(face));
  const std::unordered_set<EdgeId> chosen = edge_set(selected);
  const EdgeFaces edge_faces = edge_faces_of(faces);
  // The tolerance grows with distance from the origin but never falls below that of scale 1: a
  // farthest vertex at 50 gives 50 times `kFineRelative`, one at 0.2 gives `kFineRelative` itself.
  const double tol = std::max(vertex_scale(faces), 1.0) * kFineRelative;

  FaceForest forest(faces.size());
  for (const auto& [edge, users] : edge_faces) {
    // Skips selected edges, edges not used exactly twice and seams within one face.
    if (chosen.count(edge) || users.size() != 2 || users[0] == users[1]) continue;
    const blend::FacePlane& f = planes.at(users[0]);
    const blend::FacePlane& g = planes.at(users[1]);
    if (!f.is_plane || !g.is_plane) continue;
    // Both comparisons are negated so that a NaN keeps the faces apart. Normals must point the
    // same way: faces folded back on each other have a dot product near -1 and stay separate.
    if (!(core::dot(f.normal, g.normal) > kCoplanarMergeCosine)) continue;
    if (!(std::abs(core::dot(f.normal, g.origin - f.origin)) <= tol)) continue;
    forest.unite(users[0], users[1]);
  }
  const std::vector<FaceGroup> groups = groups_of(forest);
  // As many groups as faces means that nothing was united.
  if (groups.size() == faces.size()) return {faces.begin(), faces.end()};
  return assemble(faces, groups, [&](const FaceGroup& group) {
    const blend::FacePlane& plane = planes.at(group.members.front());
    // Only faces with planes are united, and `assemble` calls this for groups of two or more, so a
    // missing plane here means that invariant is broken.
    if (!plane.is_plane) throw base::KernelPanic("merged face group has no plane");
    return merge_face_group(faces, group, planar_rule(plane.normal));
  });
}

std::vector<Face> merge_same_surface_faces(std::span<const Face> faces,
                                           std::span<const Edge> selected) {
  const std::unordered_set<VertexId> chain_set = chain_vertices(faces, selected);
  if (chain_set.empty()) return {faces.begin(), faces.end()};
  const std::unordered_set<EdgeId> chosen = edge_set(selected);
  EdgeFaces edge_faces;
  std::unordered_map<EdgeId, Edge> first_met;
  for (std::size_t i = 0; i < faces.size(); ++i)
    walk(faces[i], [&](const Edge& e) {
      edge_faces.try_emplace(e.id()).first.push_back(i);
      // The edge itself is kept because the map above holds only its id, while the test below
      // needs its end vertices. Either use would do, as both ends are looked up.
      first_met.try_emplace(e.id(), e);
    });
  const double tol = std::max(vertex_scale(faces), 1.0) * kMergePlaneShare;

  FaceForest forest(faces.size());
  bool joined = false;
  for (const auto& [id, users] : edge_faces) {
    if (chosen.count(id) || users.size() != 2 || users[0] == users[1]) continue;
    const auto edge = first_met.find(id);
    if (edge == first_met.end()) throw base::KernelPanic(kMissingKey);
    // Only edges with an end on such a chain are considered, so curved faces elsewhere stay split
    // as they came.
    if (!chain_set.count(edge->second.vertices().first.id()) &&
        !chain_set.count(edge->second.vertices().second.id()))
      continue;
    const Face& f = face_at(faces, users[0]);
    const Face& g = face_at(faces, users[1]);
    // Flat faces are not joined here; that is left to `merge_coplanar_faces`.
    if (f.surface_handle().read([](const Surface& s) {
          return std::holds_alternative<geometry::Plane>(s.kind);
        }))
      continue;
    // The merged face takes the first member's surface and orientation, so members must agree on
    // the flag. It also lets f's flag serve for both copies below.
    if (f.orientation() != g.orientation()) continue;
    const Surface sf = oriented_copy(f, f.orientation());
    const Surface sg = oriented_copy(g, f.orientation());
    if (sf.kind.index() != sg.kind.index()) continue;
    const TangencyTest test{sf, sg, tol};
    // Being of one kind is not enough, as two cylinders may differ in radius or axis: every
    // boundary edge of g must also pass the tangency test. Only g's edges are tested, not f's.
    const bool on_surface = std::none_of(
        g.boundaries().begin(), g.boundaries().end(),
        [&](const Wire& wire) { return wire_has_non_tangent_edge(test, wire, g.orientation()); });
    if (!on_surface) continue;
    if (forest.unite(users[0], users[1])) joined = true;
  }
  if (!joined) return {faces.begin(), faces.end()};
  return assemble(faces, groups_of(forest), [&](const FaceGroup& group) {
    // The rule measures on the first member's surface because `merge_face_group` gives the merged
    // face that same surface.
    const Face& first = face_at(faces, group.members.front());
    return merge_face_group(faces, group,
                            parameter_domain_rule(oriented_copy(first, first.orientation())));
  });
}

}  // namespace vantorel::kernel::adapter

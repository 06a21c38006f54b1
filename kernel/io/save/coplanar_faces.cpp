/*
 * Joins neighbouring faces that lie on one plane into single faces and returns the result as a new
 * shell, leaving the input as it was. Edges drive the work: one shared by two matching faces is
 * marked inner and ties both into a group through a union-find array. A group's remaining edge
 * uses are chained into closed loops, with the loop of largest signed area put first. Kept edges
 * and vertices are renumbered before the faces are emitted, since those refer to the new edge
 * numbers.
 */
#include "kernel/io/save/coplanar_faces.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <variant>
#include <vector>

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Point3;
using core::Vector3;
using topology::CompressedEdgeIndex;
using topology::CompressedFace;
using topology::CompressedShell;

// Unit normals this close to one direction are one (a plane's normal is
// rounding of a cross product of exact points).
constexpr double kSameNormal = 1e-12;
// Of the shell's size (at least 1): a point of one plane this near the other.
constexpr double kSamePlane = 1e-9;
// Points per edge at which a loop's area is taken: a single circle edge
// has only one vertex.
constexpr int kAreaSamples = 8;

struct FacePlane {
  Point3 origin;
  Vector3 normal;  // unit, of the stored surface
};

// None for a surface that is not a plane, and for one whose three points are collinear or not
// finite, since its normal could not be normalized; such a face is never merged.
std::optional<FacePlane> face_plane(const CompressedFace& face) {
  const auto* plane = std::get_if<g::Plane>(&face.surface.kind);
  if (plane == nullptr) return std::nullopt;
  const Vector3 n = core::cross(plane->p - plane->o, plane->q - plane->o);
  const double length = core::magnitude(n);
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  return FacePlane{plane->o, n / length};
}

// Root of i's group. Each step also points the entry at its grandparent, so chains shorten as they
// are walked and parent changes even on a lookup.
std::size_t find(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

std::size_t start_of(const CompressedShell& shell, const CompressedEdgeIndex& use) {
  const auto [a, b] = shell.edges[use.index].vertices;
  return use.orientation ? a : b;
}
std::size_t end_of(const CompressedShell& shell, const CompressedEdgeIndex& use) {
  const auto [a, b] = shell.edges[use.index].vertices;
  return use.orientation ? b : a;
}

// ½∮ p × dp of a loop along its edges' curves, taken along the normal.
double loop_area(const CompressedShell& shell, const std::vector<CompressedEdgeIndex>& loop,
                 const Vector3& normal) {
  std::vector<Point3> points;
  for (const CompressedEdgeIndex& use : loop) {
    const g::Curve& curve = shell.edges[use.index].curve;
    const auto [t0, t1] = curve.parameter_range();
    for (int k = 0; k < kAreaSamples; ++k) {
      const double f = static_cast<double>(k) / kAreaSamples;
      // The end of the edge is left out because the next edge's first sample supplies it. A
      // reversed use runs from t1 down to t0, so the points follow the loop's own direction.
      points.push_back(curve.evaluate(use.orientation ? t0 + (t1 - t0) * f : t1 - (t1 - t0) * f));
    }
  }
  Vector3 area(0, 0, 0);
  // Taken relative to the first point, which keeps the products small for a loop far from the
  // origin. The sign tells the direction: counter-clockwise about the normal is positive. A full
  // circle of radius 1 on one edge becomes an octagon of area about 2.83.
  for (std::size_t k = 0; k < points.size(); ++k)
    area = area + core::cross(points[k] - points[0], points[(k + 1) % points.size()] - points[0]);
  return 0.5 * core::dot(area, normal);
}

// The loops of a group's remaining uses, chained vertex to vertex; none
// where a vertex starts two of them or a chain does not close.
std::optional<std::vector<std::vector<CompressedEdgeIndex>>> chained(
    const CompressedShell& shell, const std::vector<CompressedEdgeIndex>& uses) {
  std::map<std::size_t, std::size_t> leaving;  // start vertex → use
  for (std::size_t k = 0; k < uses.size(); ++k)
    if (!leaving.emplace(start_of(shell, uses[k]), k).second) return std::nullopt;
  std::vector<bool> taken(uses.size(), false);
  std::vector<std::vector<CompressedEdgeIndex>> loops;
  for (std::size_t first = 0; first < uses.size(); ++first) {
    if (taken[first]) continue;
    std::vector<CompressedEdgeIndex> loop;
    std::size_t k = first;
    // Stops at the first use already taken. That has to be the one the chain began with; a closed
    // edge, starting and ending at one vertex, gets there after one step.
    while (!taken[k]) {
      taken[k] = true;
      loop.push_back(uses[k]);
      const auto next = leaving.find(end_of(shell, uses[k]));
      if (next == leaving.end()) return std::nullopt;
      k = next->second;
    }
    if (k != first) return std::nullopt;
    loops.push_back(std::move(loop));
  }
  return loops;
}

}  // namespace

std::optional<CompressedShell> merged_coplanar_faces(const CompressedShell& shell) {
  const std::size_t faces = shell.faces.size();
  const std::size_t edge_count = shell.edges.size();
  for (const auto& edge : shell.edges)
    if (edge.vertices.first >= shell.vertices.size() ||
        edge.vertices.second >= shell.vertices.size())
      return std::nullopt;
  // Every use of every edge: (face, orientation).
  std::vector<std::vector<std::pair<std::size_t, bool>>> uses(edge_count);
  for (std::size_t f = 0; f < faces; ++f)
    for (const auto& wire : shell.faces[f].boundaries)
      for (const CompressedEdgeIndex& use : wire) {
        // Checked before indexing; later passes rely on this and on the vertex check above.
        if (use.index >= edge_count) return std::nullopt;
        uses[use.index].emplace_back(f, use.orientation);
      }
  double size = 1.0;
  for (const Point3& p : shell.vertices)
    size = std::max({size, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
  std::vector<std::optional<FacePlane>> planes;
  planes.reserve(faces);
  for (const CompressedFace& face : shell.faces) planes.push_back(face_plane(face));

  std::vector<std::size_t> parent(faces);
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<bool> inner(edge_count, false);  // between two faces of one group
  for (std::size_t e = 0; e < edge_count; ++e) {
    // An edge used once bounds an open shell and one used three or more times joins several
    // sheets; both stay.
    if (uses[e].size() != 2) continue;
    const auto [f, fo] = uses[e][0];
    const auto [h, ho] = uses[e][1];
    // Two uses by one face, or two in the same direction, do not separate neighbours that could be
    // joined.
    if (f == h || fo == ho || !planes[f] || !planes[h]) continue;
    if (shell.faces[f].orientation != shell.faces[h].orientation) continue;
    // Admits an angle of up to about 1.4e-6 radians. Written negated so that a NaN also rejects
    // the pair.
    if (!(core::dot(planes[f]->normal, planes[h]->normal) >= 1.0 - kSameNormal)) continue;
    if (!(std::abs(core::dot(planes[h]->origin - planes[f]->origin, planes[f]->normal)) <=
          kSamePlane * size))
      continue;
    inner[e] = true;
    parent[find(parent, h)] = find(parent, f);
  }

  // Each group's loops, at its first member; a group that does not chain
  // keeps its faces and its edges.
  std::vector<std::vector<std::size_t>> members(faces);
  // Filled in ascending face order, so front() is the group's lowest face, which need not be its
  // root.
  for (std::size_t f = 0; f < faces; ++f) members[find(parent, f)].push_back(f);
  std::vector<std::optional<std::vector<std::vector<CompressedEdgeIndex>>>> fused(faces);
  bool any = false;
  for (std::size_t root = 0; root < faces; ++root) {
    if (members[root].size() < 2) continue;
    std::vector<CompressedEdgeIndex> remaining;
    for (const std::size_t f : members[root])
      for (const auto& wire : shell.faces[f].boundaries)
        for (const CompressedEdgeIndex& use : wire)
          if (!inner[use.index]) remaining.push_back(use);
    // Two unit squares sharing an edge leave 8 - 2 = 6 uses, chained into one loop of six;
    // collinear edges are not joined.
    auto loops = chained(shell, remaining);
    if (!loops || loops->empty()) {
      // Clearing the marks keeps this group's shared edges in the output. No other group is
      // touched, as both uses of an inner edge belong to this one.
      for (const std::size_t f : members[root])
        for (const auto& wire : shell.faces[f].boundaries)
          for (const CompressedEdgeIndex& use : wire) inner[use.index] = false;
      continue;
    }
    const Vector3 normal = planes[root]->normal;
    std::vector<double> areas;
    for (const auto& loop : *loops) areas.push_back(loop_area(shell, loop, normal));
    const std::size_t outer =
        static_cast<std::size_t>(std::max_element(areas.begin(), areas.end()) - areas.begin());
    // Moves the outer loop to the front and keeps the order of the rest: with outer = 2, A B C D
    // becomes C A B D.
    std::rotate(loops->begin(), loops->begin() + static_cast<std::ptrdiff_t>(outer),
                loops->begin() + static_cast<std::ptrdiff_t>(outer) + 1);
    fused[members[root].front()] = std::move(loops);
    any = true;
  }
  if (!any) return std::nullopt;

  // The edges and vertices kept, renumbered in their order.
  constexpr std::size_t kDropped = static_cast<std::size_t>(-1);
  std::vector<std::size_t> edge_to(edge_count, kDropped),
      vertex_to(shell.vertices.size(), kDropped);
  CompressedShell out;
  for (std::size_t e = 0; e < edge_count; ++e) {
    if (inner[e]) continue;
    // The 0 only marks the vertex as used; the next loop replaces it with the real index. Vertices
    // touched by inner edges alone are dropped.
    for (std::size_t v : {shell.edges[e].vertices.first, shell.edges[e].vertices.second})
      if (vertex_to[v] == kDropped) vertex_to[v] = 0;
  }
  for (std::size_t v = 0; v < shell.vertices.size(); ++v) {
    if (vertex_to[v] == kDropped) continue;
    vertex_to[v] = out.vertices.size();
    out.vertices.push_back(shell.vertices[v]);
  }
  for (std::size_t e = 0; e < edge_count; ++e) {
    if (inner[e]) continue;
    edge_to[e] = out.edges.size();
    out.edges.push_back(
        {{vertex_to[shell.edges[e].vertices.first], vertex_to[shell.edges[e].vertices.second]},
         shell.edges[e].curve});
  }
  const auto renumbered = [&](std::vector<std::vector<CompressedEdgeIndex>> wires) {
    for (auto& wire : wires)
      for (CompressedEdgeIndex& use : wire) use.index = edge_to[use.index];
    return wires;
  };
  for (std::size_t f = 0; f < faces; ++f) {
    const std::size_t root = find(parent, f);
    const CompressedFace& face = shell.faces[f];
    // A joined face takes the place, orientation and surface of its group's first member. Moving
    // the loops out leaves the optional engaged, so the test below still skips the later members.
    if (fused[f]) {
      out.faces.push_back({renumbered(std::move(*fused[f])), face.orientation, face.surface});
    } else if (members[root].size() < 2 || !fused[members[root].front()]) {
      out.faces.push_back({renumbered(face.boundaries), face.orientation, face.surface});
    }
  }
  return out;
}

}  // namespace vantorel::kernel::io::save

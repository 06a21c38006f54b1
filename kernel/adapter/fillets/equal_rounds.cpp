#include "kernel/adapter/fillets/equal_rounds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/heal_after_delete.hpp"
#include "kernel/adapter/fillets/blend_shell.hpp"
#include "kernel/adapter/fillets/tolerances.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/adapter/queries/edge_geometry.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;

// Two straight edges run the same way (either sense) when the sine between
// them is below this.
constexpr double kParallelSine = 1e-9;
// Steps over which an edge is told straight or an arc.
constexpr std::size_t kSamples = 8;
// Where a round is sampled across, as shares of the chord between its rails,
// and the trials of the search for the face's point there.
constexpr double kAcrossShares[] = {0.25, 0.5, 0.75};
constexpr std::size_t kFootTrials = 100;

struct Segment {
  Point3 start, end;
};

double distance_to_segment(const Point3& p, const Segment& s) {
  const Vector3 d = s.end - s.start;
  const double length2 = core::dot(d, d);
  const double t = length2 > 0.0 ? std::clamp(core::dot(p - s.start, d) / length2, 0.0, 1.0) : 0.0;
  return core::magnitude(p - (s.start + d * t));
}

bool parallel(const Vector3& a, const Vector3& b) {
  return core::magnitude(core::cross(a, b)) <=
         kParallelSine * core::magnitude(a) * core::magnitude(b);
}

// A round face as the selection meets it: the middle of the chord between
// its two straight rails, their direction, its radius, and the point
// nearest that middle of the line where its two planes meet (the sharp
// edge once it is taken off).
struct RoundStrip {
  Point3 chord_middle;
  Vector3 along;
  double radius;
  Point3 sharp_point;
};

// The point nearest `p` of the line where the plane through `p0` square to
// the unit `n0` meets the one through `p1` square to the unit `n1`: p moved
// by α n0 + β n1 onto both, with c = n0 · n1 and 1 − c² the square of the
// sine between them.
Point3 planes_meet_near(const Point3& p, const Vector3& n0, const Point3& p0, const Vector3& n1,
                        const Point3& p1) {
  const double c = core::dot(n0, n1);
  const double e0 = core::dot(n0, p0 - p), e1 = core::dot(n1, p1 - p);
  const double sine2 = 1.0 - c * c;
  return p + n0 * ((e0 - c * e1) / sine2) + n1 * ((e1 - c * e0) / sine2);
}

// The unit normal of the plane on the other side of `rail` from `face`.
std::optional<Vector3> plane_across(const EdgeFaceIncidence& incidence, std::uint32_t face,
                                    const topology::Edge& rail) {
  const std::optional<std::uint32_t> index = incidence.index_of(rail);
  if (!index) return std::nullopt;
  const std::vector<std::uint32_t>& users = incidence.edge_faces[*index];
  if (users.size() != 2 || (users[0] != face && users[1] != face)) return std::nullopt;
  const blend::FacePlane plane =
      face_plane_of(incidence.faces[users[0] == face ? users[1] : users[0]]);
  if (!plane.is_plane) return std::nullopt;
  return plane.normal;
}

// The strip of face `f` when it is a round between two flat faces: one
// loop of two parallel straight rails, each shared with a plane, and two
// other edges; the radius is the rails' distance over the chord of the
// planes' turn, 2 sin(φ/2), and the face lies at that radius from the axis
// a radius off both planes wherever it is sampled across (a round of
// another profile between the same rails does not).
std::optional<RoundStrip> round_strip(const EdgeFaceIncidence& incidence, std::uint32_t f,
                                      double tolerance) {
  const topology::Face& face = incidence.faces[f];
  if (face_plane_of(face).is_plane) return std::nullopt;
  if (face.boundaries().size() != 1 || face.boundaries()[0].size() != 4) return std::nullopt;
  std::vector<std::pair<EdgeInfo, topology::Edge>> rails;
  for (const topology::Edge& e : face.boundaries()[0]) {
    EdgeInfo info = describe_edge_geometry(0, e, kSamples);
    if (info.kind == EdgeKind::Line && info.direction) rails.emplace_back(std::move(info), e);
  }
  if (rails.size() != 2) return std::nullopt;
  const EdgeInfo& r0 = rails[0].first;
  const EdgeInfo& r1 = rails[1].first;
  const Vector3 along = *r0.direction;
  if (!parallel(along, *r1.direction)) return std::nullopt;
  const std::optional<Vector3> n0 = plane_across(incidence, f, rails[0].second);
  const std::optional<Vector3> n1 = plane_across(incidence, f, rails[1].second);
  if (!n0 || !n1) return std::nullopt;
  const double half_turn_sine = 0.5 * core::magnitude(*n0 - *n1);
  const Vector3 across = r1.start - r0.start;
  const Vector3 offset = across - along * core::dot(across, along);
  if (!(half_turn_sine > kParallelSine)) return std::nullopt;
  const double radius = core::magnitude(offset) / (2.0 * half_turn_sine);
  const Point3 middle0 = r0.start + (r0.end - r0.start) * 0.5;
  const auto off_axis = [&](const Point3& centre, const Point3& p) {
    const Vector3 d = p - centre;
    return core::magnitude(d - along * core::dot(d, along));
  };
  // The axis lies a radius inside the material for a convex round, outside
  // for a concave one: the side a radius off the other plane too.
  std::optional<Point3> centre;
  for (const double side : {-1.0, 1.0}) {
    const Point3 c = middle0 + *n0 * (side * radius);
    if (std::abs(off_axis(c, r1.start) - radius) <= tolerance) centre = c;
  }
  if (!centre) return std::nullopt;
  const geometry::Surface surface = face.surface_handle().get();
  for (const double share : kAcrossShares) {
    const std::optional<core::Point2> uv =
        geometry::nearest_parameter(surface, middle0 + offset * share, std::nullopt, kFootTrials);
    if (!uv || std::abs(off_axis(*centre, surface.evaluate(uv->x, uv->y)) - radius) > tolerance)
      return std::nullopt;
  }
  const Point3 chord_middle = middle0 + offset * 0.5;
  return RoundStrip{chord_middle, along, radius,
                    planes_meet_near(chord_middle, *n0, r0.start, *n1, r1.start)};
}

// Calls `meet` with every curved face holding an edge, not selected, into
// which the selected straight edge `id` runs on tangentially at one of its
// ends, and that edge's index in the incidence; stops and answers false as
// soon as `meet` does.
// Whether `face` is the ball where rounds of radius `size` meet at a
// corner: one loop of three or more arcs of that radius about one centre.
bool corner_ball(const topology::Face& face, double size, double tolerance) {
  if (face.boundaries().size() != 1 || face.boundaries()[0].size() < 3) return false;
  std::optional<Point3> centre;
  for (const topology::Edge& e : face.boundaries()[0]) {
    const EdgeInfo info = describe_edge_geometry(0, e, kSamples);
    if (info.kind != EdgeKind::Circle || !info.radius || !info.center) return false;
    if (std::abs(*info.radius - size) > tolerance) return false;
    if (centre && core::magnitude(*info.center - *centre) > tolerance) return false;
    centre = info.center;
  }
  return true;
}

using VertexEdges = std::unordered_map<topology::VertexId, std::vector<std::uint32_t>>;

VertexEdges edges_at_vertices(std::span<const topology::Edge> edges) {
  VertexEdges at;
  for (std::uint32_t k = 0; k < edges.size(); ++k) {
    at[edges[k].front().id()].push_back(k);
    if (edges[k].back().id() != edges[k].front().id()) at[edges[k].back().id()].push_back(k);
  }
  return at;
}

template <class Meet>
bool for_each_face_run_into(std::span<const topology::Edge> edges, const VertexEdges& at_vertex,
                            const EdgeFaceIncidence& incidence,
                            const std::unordered_set<std::uint32_t>& selected, std::uint32_t id,
                            Meet&& meet) {
  for (const topology::Vertex& v : {edges[id].front(), edges[id].back()}) {
    const std::optional<Vector3> out = edge_tangent_at_vertex(edges[id], v);
    const auto around = at_vertex.find(v.id());
    if (!out || around == at_vertex.end()) continue;
    for (std::uint32_t k : around->second) {
      if (selected.count(k)) continue;
      const topology::Edge& e = edges[k];
      const std::optional<Vector3> on = edge_tangent_at_vertex(e, v);
      if (!on || core::dot(*out, *on) > -kSmoothContinuationCosine) continue;
      const std::optional<std::uint32_t> at = incidence.index_of(e);
      if (!at) return false;
      for (std::uint32_t f : incidence.edge_faces[*at])
        if (!face_plane_of(incidence.faces[f]).is_plane && !meet(f, *at)) return false;
    }
  }
  return true;
}

double model_diagonal(std::span<const topology::Edge> edges) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  Point3 lo(kInf, kInf, kInf), hi(-kInf, -kInf, -kInf);
  for (const topology::Edge& e : edges)
    for (const Point3& p : {e.front().point(), e.back().point()}) {
      lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
  return edges.empty() ? 1.0 : std::max(core::magnitude(hi - lo), 0.001);
}

// The straight edge of `edges` running along `along` nearest `p`, within
// `reach`.
std::optional<std::uint32_t> nearest_parallel(std::span<const EdgeInfo> edges, const Point3& p,
                                              const Vector3& along, double reach) {
  std::optional<std::uint32_t> best;
  double best_distance = reach;
  for (const EdgeInfo& e : edges) {
    if (e.kind != EdgeKind::Line || !e.direction || !parallel(*e.direction, along)) continue;
    const double d = distance_to_segment(p, {e.start, e.end});
    if (d <= best_distance) {
      best_distance = d;
      best = e.index;
    }
  }
  return best;
}

}  // namespace

std::optional<SharpenedSelection> sharpen_equal_rounds(const topology::Solid& solid,
                                                       std::span<const std::uint32_t> edge_ids,
                                                       double size) {
  const std::span<const topology::Shell> shells = solid.boundaries();
  const std::vector<topology::Edge> edges = solid_unique_edges(shells);
  const double diagonal = model_diagonal(edges);
  const double tolerance = std::max(diagonal, 1.0) * kRelativeLength;
  const EdgeFaceIncidence incidence = edge_face_incidence(shells);
  const VertexEdges at_vertex = edges_at_vertices(edges);

  FaceIndexSet removed;
  std::vector<RoundStrip> strips;
  const auto take = [&](std::uint32_t f, std::uint32_t = 0) {
    if (removed.count(f)) return true;
    const std::optional<RoundStrip> strip = round_strip(incidence, f, tolerance);
    if (!strip || std::abs(strip->radius - size) > tolerance) return false;
    removed.insert(f);
    strips.push_back(*strip);
    return true;
  };
  const std::unordered_set<std::uint32_t> selected(edge_ids.begin(), edge_ids.end());
  std::vector<EdgeInfo> lines;
  for (std::uint32_t id : edge_ids) {
    if (id >= edges.size()) return std::nullopt;
    const EdgeInfo info = describe_edge_geometry(id, edges[id], kSamples);
    const std::optional<std::uint32_t> index = incidence.index_of(edges[id]);
    if (!index) return std::nullopt;
    if (info.kind == EdgeKind::Line && info.direction) {
      lines.push_back(info);
      // A straight edge that runs on tangentially into an edge of a round
      // (the mitre where two rounds meet): that round goes.
      if (!for_each_face_run_into(edges, at_vertex, incidence, selected, id, take))
        return std::nullopt;
      continue;
    }
    // An arc that ends a round of this size: the round goes.
    if (info.kind != EdgeKind::Circle || !info.radius || std::abs(*info.radius - size) > tolerance)
      return std::nullopt;
    std::optional<std::uint32_t> strip_face;
    for (std::uint32_t f : incidence.edge_faces[*index]) {
      if (face_plane_of(incidence.faces[f]).is_plane) continue;
      if (strip_face) return std::nullopt;
      strip_face = f;
    }
    if (!strip_face || !take(*strip_face)) return std::nullopt;
  }
  if (removed.empty()) return std::nullopt;
  // The rounds of this size met at the ends of those taken, across a mitre
  // or a corner ball, go too: a corner closes sharp again only when every
  // round meeting there goes.
  std::vector<std::uint32_t> open(removed.begin(), removed.end());
  while (!open.empty()) {
    const std::uint32_t f = open.back();
    open.pop_back();
    for (const topology::Wire& wire : incidence.faces[f].boundaries())
      for (const topology::Edge& e : wire) {
        const std::optional<std::uint32_t> at = incidence.index_of(e);
        if (!at) return std::nullopt;
        for (std::uint32_t g : incidence.edge_faces[*at]) {
          if (removed.count(g) || face_plane_of(incidence.faces[g]).is_plane) continue;
          if (corner_ball(incidence.faces[g], size, tolerance))
            removed.insert(g);
          else if (!take(g))
            return std::nullopt;
          open.push_back(g);
        }
      }
  }

  KernelResult<api::ShapeHandle> healed = heal_after_delete(shells, incidence, removed, diagonal);
  if (!healed.has_value()) return std::nullopt;
  const KernelResult<const topology::Solid*> sharp = solid_from_shape(healed.value());
  if (!sharp.has_value()) return std::nullopt;
  const std::vector<topology::Edge> sharp_edges = solid_unique_edges(sharp.value()->boundaries());
  std::vector<EdgeInfo> described;
  described.reserve(sharp_edges.size());
  for (std::uint32_t i = 0; i < sharp_edges.size(); ++i)
    described.push_back(describe_edge_geometry(i, sharp_edges[i], kSamples));

  SharpenedSelection selection{healed.value(), {}};
  const auto add = [&](std::optional<std::uint32_t> id) {
    if (!id) return false;
    if (std::find(selection.edge_ids.begin(), selection.edge_ids.end(), *id) ==
        selection.edge_ids.end())
      selection.edge_ids.push_back(*id);
    return true;
  };
  // A selected straight edge runs on along the same line once the rounds
  // at its ends are gone: the sharp edge through its middle.
  for (const EdgeInfo& line : lines)
    if (!add(nearest_parallel(described, line.start + (line.end - line.start) * 0.5,
                              *line.direction, tolerance)))
      return std::nullopt;
  // A round's sharp edge lies where its planes meet: an edge of a hollow
  // or a pocket behind a wall thinner than the round may lie nearer its
  // chord.
  for (const RoundStrip& strip : strips)
    if (!add(nearest_parallel(described, strip.sharp_point, strip.along, tolerance)))
      return std::nullopt;
  return selection;
}

std::optional<RunInto> radius_run_into(const topology::Solid& solid,
                                       std::span<const std::uint32_t> edge_ids) {
  const std::span<const topology::Shell> shells = solid.boundaries();
  const std::vector<topology::Edge> edges = solid_unique_edges(shells);
  const double tolerance = std::max(model_diagonal(edges), 1.0) * kRelativeLength;
  const EdgeFaceIncidence incidence = edge_face_incidence(shells);
  const VertexEdges at_vertex = edges_at_vertices(edges);
  const std::unordered_set<std::uint32_t> selected(edge_ids.begin(), edge_ids.end());
  std::optional<double> radius;
  bool mitre = false;
  for (std::uint32_t id : edge_ids) {
    if (id >= edges.size()) return std::nullopt;
    if (describe_edge_geometry(id, edges[id], kSamples).kind != EdgeKind::Line) continue;
    for_each_face_run_into(
        edges, at_vertex, incidence, selected, id, [&](std::uint32_t f, std::uint32_t at) {
          if (const std::optional<RoundStrip> strip = round_strip(incidence, f, tolerance)) {
            radius = strip->radius;
            mitre = std::none_of(
                incidence.edge_faces[at].begin(), incidence.edge_faces[at].end(),
                [&](std::uint32_t g) { return face_plane_of(incidence.faces[g]).is_plane; });
          }
          return !radius;
        });
    if (radius) return RunInto{id, *radius, mitre};
  }
  return std::nullopt;
}

std::vector<Mitre> mitres_among(const topology::Solid& solid,
                                std::span<const std::uint32_t> edge_ids) {
  const std::span<const topology::Shell> shells = solid.boundaries();
  const std::vector<topology::Edge> edges = solid_unique_edges(shells);
  const double tolerance = std::max(model_diagonal(edges), 1.0) * kRelativeLength;
  const EdgeFaceIncidence incidence = edge_face_incidence(shells);
  std::vector<Mitre> mitres;
  for (std::uint32_t id : edge_ids) {
    if (id >= edges.size()) continue;
    const std::optional<std::uint32_t> at = incidence.index_of(edges[id]);
    if (!at || incidence.edge_faces[*at].size() != 2) continue;
    const std::vector<std::uint32_t>& users = incidence.edge_faces[*at];
    const std::optional<RoundStrip> a = round_strip(incidence, users[0], tolerance);
    const std::optional<RoundStrip> b = round_strip(incidence, users[1], tolerance);
    if (a && b && std::abs(a->radius - b->radius) <= tolerance) mitres.push_back({id, a->radius});
  }
  return mitres;
}

}  // namespace vantorel::kernel::adapter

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
// its two straight rails, their direction, its radius, the point nearest
// that middle of the line where its two planes meet (the sharp edge once
// it is taken off), and a point of its axis.
struct RoundStrip {
  Point3 chord_middle;
  Vector3 along;
  double radius;
  Point3 sharp_point;
  Point3 centre;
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
                    planes_meet_near(chord_middle, *n0, r0.start, *n1, r1.start), *centre};
}

// The distance of face `f` when it is a bevel between two flat faces: one
// loop of two parallel straight rails, each shared with a plane, and two
// other edges, both rails as far from the line where those planes meet,
// and the face flat between them wherever it is sampled across (a bevel
// may be a plane or a spline).
std::optional<double> bevel_strip(const EdgeFaceIncidence& incidence, std::uint32_t f,
                                  double tolerance) {
  const topology::Face& face = incidence.faces[f];
  if (face.boundaries().size() != 1 || face.boundaries()[0].size() != 4) return std::nullopt;
  const topology::Wire& loop = face.boundaries()[0];
  // Either pair of opposite edges may be the rails (a bevel's ends between
  // rings are straight too).
  for (std::size_t first = 0; first < 2; ++first) {
    const topology::Edge& e0 = loop.at(first);
    const topology::Edge& e1 = loop.at(first + 2);
    const EdgeInfo r0 = describe_edge_geometry(0, e0, kSamples);
    const EdgeInfo r1 = describe_edge_geometry(0, e1, kSamples);
    if (r0.kind != EdgeKind::Line || r1.kind != EdgeKind::Line || !r0.direction || !r1.direction ||
        !parallel(*r0.direction, *r1.direction))
      continue;
    const std::optional<Vector3> n0 = plane_across(incidence, f, e0);
    const std::optional<Vector3> n1 = plane_across(incidence, f, e1);
    if (!n0 || !n1 || parallel(*n0, *n1)) continue;
    const Vector3 along = *r0.direction;
    const Point3 middle0 = r0.start + (r0.end - r0.start) * 0.5;
    const Point3 sharp = planes_meet_near(middle0, *n0, r0.start, *n1, r1.start);
    const auto off_line = [&](const Point3& p) {
      const Vector3 d = p - sharp;
      return core::magnitude(d - along * core::dot(d, along));
    };
    const double d0 = off_line(r0.start), d1 = off_line(r1.start);
    if (std::abs(d0 - d1) > tolerance) continue;
    const Vector3 across = r1.start - r0.start;
    const Vector3 offset = across - along * core::dot(across, along);
    const geometry::Surface surface = face.surface_handle().get();
    const bool flat =
        std::all_of(std::begin(kAcrossShares), std::end(kAcrossShares), [&](double t) {
          const Point3 p = middle0 + offset * t;
          const std::optional<core::Point2> uv =
              geometry::nearest_parameter(surface, p, std::nullopt, kFootTrials);
          return uv && core::magnitude(surface.evaluate(uv->x, uv->y) - p) <= tolerance;
        });
    if (flat) return d0;
  }
  return std::nullopt;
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

// Whether `face` is the torus where rounds of radius `size` run round the
// end of the round `odd` of the other convexity (the bottom outline of an L
// prism rounded round its concave upright): one loop of arcs, among them
// the two end sections of those rounds, of radius `size`, whose centres lie
// as far from the axis of `odd`, farther than `size`, and as high along it,
// and every edge within `size` of the circle through them about that axis.
bool corner_torus(const topology::Face& face, const RoundStrip& odd, double size,
                  double tolerance) {
  if (face.boundaries().size() != 1 || face_plane_of(face).is_plane) return false;
  std::vector<Point3> section_centres;
  for (const topology::Edge& e : face.boundaries()[0]) {
    const EdgeInfo info = describe_edge_geometry(0, e, kSamples);
    if (info.kind != EdgeKind::Circle || !info.radius || !info.center) return false;
    if (std::abs(*info.radius - size) <= tolerance) section_centres.push_back(*info.center);
  }
  if (section_centres.size() < 2) return false;
  const auto height = [&](const Point3& p) { return core::dot(p - odd.centre, odd.along); };
  const auto off_axis = [&](const Point3& p) {
    const Vector3 d = p - odd.centre;
    return core::magnitude(d - odd.along * core::dot(d, odd.along));
  };
  // The tube's circle: through the end sections' centres farthest off the
  // axis (the odd round's own end arc, of the same radius, lies on it).
  double spine = 0.0, level = 0.0;
  for (const Point3& c : section_centres)
    if (off_axis(c) > spine) {
      spine = off_axis(c);
      level = height(c);
    }
  if (!(spine > size + tolerance)) return false;
  std::size_t on_spine = 0;
  for (const Point3& c : section_centres)
    if (std::abs(off_axis(c) - spine) <= tolerance && std::abs(height(c) - level) <= tolerance)
      ++on_spine;
  if (on_spine < 2) return false;
  for (const topology::Edge& e : face.boundaries()[0])
    for (const Point3& p : describe_edge_geometry(0, e, kSamples).samples)
      if (std::abs(std::hypot(off_axis(p) - spine, height(p) - level) - size) > tolerance)
        return false;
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

// The rounds `faces`, of the rounds of another size `others`, as they are
// made again after the rest, their size and whether they are bevels (none
// for none): each face has two rails, to faces that stay or rounds of the
// size taken off (a strip between two planes, a ring along an arc between a
// plane and such a round), or none (a corner patch, made again with the
// rounds it joins). None when a face has other neighbours or no plane among
// its rails, or when the strips between two planes are not all rounds, or
// all bevels, of one size.
std::optional<LaterRounds> later_rounds_of_one_size(const EdgeFaceIncidence& incidence,
                                                    std::span<const std::uint32_t> faces,
                                                    const FaceIndexSet& others, double tolerance) {
  LaterRounds later;
  std::optional<double> size;
  for (std::uint32_t f : faces) {
    std::vector<std::uint32_t> rails;
    for (std::uint32_t g : incidence.neighbours(f))
      if (!others.count(g) && std::find(rails.begin(), rails.end(), g) == rails.end())
        rails.push_back(g);
    if (rails.empty()) continue;
    if (rails.size() != 2) return std::nullopt;
    LaterRound round;
    for (std::uint32_t g : rails)
      if (const blend::FacePlane plane = face_plane_of(incidence.faces[g]); plane.is_plane)
        round.planes.push_back({plane.origin, plane.normal});
    if (round.planes.empty()) return std::nullopt;
    if (round.planes.size() == 2) {
      std::optional<double> strip_size;
      if (const std::optional<RoundStrip> strip = round_strip(incidence, f, tolerance))
        strip_size = strip->radius;
      const bool bevel = !strip_size;
      if (bevel) strip_size = bevel_strip(incidence, f, tolerance);
      if (!strip_size ||
          (size && (std::abs(*size - *strip_size) > tolerance || bevel != later.bevels)))
        return std::nullopt;
      size = strip_size;
      later.bevels = bevel;
    }
    constexpr double kInf = std::numeric_limits<double>::infinity();
    round.low = Point3(kInf, kInf, kInf);
    round.high = Point3(-kInf, -kInf, -kInf);
    incidence.faces[f].for_each_walked_edge([&](const topology::Edge& e) {
      for (const Point3& p : describe_edge_geometry(0, e, kSamples).samples) {
        round.low = Point3(std::min(round.low.x, p.x), std::min(round.low.y, p.y),
                           std::min(round.low.z, p.z));
        round.high = Point3(std::max(round.high.x, p.x), std::max(round.high.y, p.y),
                            std::max(round.high.z, p.z));
      }
    });
    later.rounds.push_back(std::move(round));
  }
  if (!size) return std::nullopt;
  later.size = *size;
  // The sharp edge under a round between faces meeting at 60° or more lies
  // within twice its radius of the round (a bevel's within its distance).
  const double margin = 2.0 * *size + tolerance;
  const Vector3 reach(margin, margin, margin);
  for (LaterRound& round : later.rounds) {
    round.low = round.low - reach;
    round.high = round.high + reach;
  }
  return later;
}

// The rounds of other sizes `others` grouped by size, the largest first:
// each run of them joined face to face (a loop's strips, rings and corner
// patches) has one size, and runs of one size go together. None when a run
// has none (see above).
std::optional<std::vector<LaterRounds>> later_rounds(const EdgeFaceIncidence& incidence,
                                                     const FaceIndexSet& others, double tolerance) {
  std::vector<std::uint32_t> order(others.begin(), others.end());
  std::sort(order.begin(), order.end());
  FaceIndexSet seen;
  std::vector<LaterRounds> groups;
  for (std::uint32_t start : order) {
    if (!seen.insert(start).second) continue;
    std::vector<std::uint32_t> run{start};
    for (std::size_t k = 0; k < run.size(); ++k)
      for (std::uint32_t g : incidence.neighbours(run[k]))
        if (others.count(g) && seen.insert(g).second) run.push_back(g);
    std::optional<LaterRounds> later = later_rounds_of_one_size(incidence, run, others, tolerance);
    if (!later) return std::nullopt;
    const auto same = std::find_if(groups.begin(), groups.end(), [&](const LaterRounds& group) {
      return std::abs(group.size - later->size) <= tolerance && group.bevels == later->bevels;
    });
    if (same == groups.end()) {
      groups.push_back(std::move(*later));
    } else {
      for (LaterRound& round : later->rounds) same->rounds.push_back(std::move(round));
    }
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const LaterRounds& a, const LaterRounds& b) { return a.size > b.size; });
  return groups;
}

// The selected edges `edge_ids` of `solid` found again on `healed`, the
// same body with rounds elsewhere taken off: a straight edge as the one
// through its middle along it (it may run on where a round went), another
// as the one with the same middle.
std::optional<std::vector<std::uint32_t>> selection_on(const topology::Solid& solid,
                                                       std::span<const std::uint32_t> edge_ids,
                                                       const topology::Solid& healed,
                                                       double tolerance) {
  const std::vector<topology::Edge> edges = solid_unique_edges(solid.boundaries());
  const std::vector<topology::Edge> healed_edges = solid_unique_edges(healed.boundaries());
  std::vector<EdgeInfo> described;
  described.reserve(healed_edges.size());
  for (std::uint32_t i = 0; i < healed_edges.size(); ++i)
    described.push_back(describe_edge_geometry(i, healed_edges[i], kSamples));
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id : edge_ids) {
    if (id >= edges.size()) return std::nullopt;
    const EdgeInfo info = describe_edge_geometry(id, edges[id], kSamples);
    const Point3& middle = info.samples[kSamples / 2];
    std::optional<std::uint32_t> found;
    if (info.kind == EdgeKind::Line && info.direction) {
      found = nearest_parallel(described, middle, *info.direction, tolerance);
    } else {
      for (const EdgeInfo& e : described)
        if (core::magnitude(e.samples[kSamples / 2] - middle) <= tolerance) found = e.index;
    }
    if (!found) return std::nullopt;
    if (std::find(ids.begin(), ids.end(), *found) == ids.end()) ids.push_back(*found);
  }
  return ids;
}

std::optional<SharpenedSelection> sharpen_equal_rounds_once(const topology::Solid& solid,
                                                            std::span<const std::uint32_t> edge_ids,
                                                            double size,
                                                            const api::ShapeHandle* later_taken);

// The rounds of another size `others` taken off first (a ring between a
// plane and a round of the size cannot go with that round: the heal needs
// both its rails to stay), then those of the size, the others kept to be
// made again after.
std::optional<SharpenedSelection> sharpen_with_later_rounds(const topology::Solid& solid,
                                                            const EdgeFaceIncidence& incidence,
                                                            const FaceIndexSet& others,
                                                            std::span<const std::uint32_t> edge_ids,
                                                            double size) {
  const std::vector<topology::Edge> edges = solid_unique_edges(solid.boundaries());
  const double diagonal = model_diagonal(edges);
  const double tolerance = std::max(diagonal, 1.0) * kRelativeLength;
  std::optional<std::vector<LaterRounds>> later = later_rounds(incidence, others, tolerance);
  if (!later) return std::nullopt;
  KernelResult<api::ShapeHandle> healed =
      heal_after_delete(solid.boundaries(), incidence, others, diagonal);
  if (!healed.has_value()) return std::nullopt;
  const KernelResult<const topology::Solid*> without = solid_from_shape(healed.value());
  if (!without.has_value()) return std::nullopt;
  const std::optional<std::vector<std::uint32_t>> selection =
      selection_on(solid, edge_ids, *without.value(), tolerance);
  if (!selection) return std::nullopt;
  std::optional<SharpenedSelection> sharp =
      sharpen_equal_rounds_once(*without.value(), *selection, size, &healed.value());
  if (!sharp) return std::nullopt;
  sharp->later = std::move(*later);
  return sharp;
}

// `later_taken` is the body `solid` is, once the rounds of another size have
// been taken off it (none before): those rounds cannot be met again, and a
// selection that meets no rounds of its size there is rounded on it as it
// is.
std::optional<SharpenedSelection> sharpen_equal_rounds_once(const topology::Solid& solid,
                                                            std::span<const std::uint32_t> edge_ids,
                                                            double size,
                                                            const api::ShapeHandle* later_taken) {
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
  // The faces of rounds of other sizes met: strips of another radius, and
  // curved faces beside one (a ring along an arc, a corner patch).
  FaceIndexSet others;
  const auto other_round = [&](std::uint32_t f) {
    if (round_strip(incidence, f, tolerance) || bevel_strip(incidence, f, tolerance)) return true;
    for (std::uint32_t g : incidence.neighbours(f)) {
      const std::optional<RoundStrip> strip = round_strip(incidence, g, tolerance);
      if ((strip && std::abs(strip->radius - size) > tolerance) ||
          bevel_strip(incidence, g, tolerance))
        return true;
    }
    return false;
  };
  const auto take_or_later = [&](std::uint32_t f, std::uint32_t = 0) {
    if (others.count(f) || take(f)) return true;
    if (!other_round(f)) return false;
    others.insert(f);
    return true;
  };
  // A torus joining rounds of the size round the end of one of them.
  const auto corner_torus_of_rounds = [&](std::uint32_t g) {
    for (std::uint32_t h : incidence.neighbours(g)) {
      const std::optional<RoundStrip> odd = round_strip(incidence, h, tolerance);
      if (odd && std::abs(odd->radius - size) <= tolerance &&
          corner_torus(incidence.faces[g], *odd, size, tolerance))
        return true;
    }
    return false;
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
      if (!for_each_face_run_into(edges, at_vertex, incidence, selected, id, take_or_later))
        return std::nullopt;
      continue;
    }
    // An arc that ends a round of this size (or, where its planes are not
    // square to the round's axis, as on a drafted box, another curve): the
    // round goes.
    if (info.kind == EdgeKind::Circle &&
        (!info.radius || std::abs(*info.radius - size) > tolerance))
      return std::nullopt;
    std::optional<std::uint32_t> strip_face;
    for (std::uint32_t f : incidence.edge_faces[*index]) {
      if (face_plane_of(incidence.faces[f]).is_plane) continue;
      if (strip_face) return std::nullopt;
      strip_face = f;
    }
    if (!strip_face || !take(*strip_face)) return std::nullopt;
  }
  if (removed.empty() && others.empty()) {
    if (!later_taken) return std::nullopt;
    return SharpenedSelection{
        *later_taken, std::vector<std::uint32_t>(edge_ids.begin(), edge_ids.end()), {}};
  }
  // The rounds of this size met at the ends of those taken, across a mitre
  // or a corner ball, go too: a corner closes sharp again only when every
  // round meeting there goes. So do the rounds of another size met, whole.
  FaceIndexSet corners;
  std::vector<std::uint32_t> open(removed.begin(), removed.end());
  open.insert(open.end(), others.begin(), others.end());
  while (!open.empty()) {
    const std::uint32_t f = open.back();
    open.pop_back();
    for (const topology::Wire& wire : incidence.faces[f].boundaries())
      for (const topology::Edge& e : wire) {
        const std::optional<std::uint32_t> at = incidence.index_of(e);
        if (!at) return std::nullopt;
        for (std::uint32_t g : incidence.edge_faces[*at]) {
          if (removed.count(g) || others.count(g)) continue;
          if (face_plane_of(incidence.faces[g]).is_plane) {
            // A bevel beside a ring of another size goes with it.
            if (others.count(f) && bevel_strip(incidence, g, tolerance)) {
              others.insert(g);
              open.push_back(g);
            }
            continue;
          }
          if (corner_ball(incidence.faces[g], size, tolerance)) {
            removed.insert(g);
          } else if (corner_torus_of_rounds(g)) {
            removed.insert(g);
            corners.insert(g);
          } else if (!take_or_later(g))
            return std::nullopt;
          open.push_back(g);
        }
      }
  }
  if (!others.empty()) {
    if (later_taken) return std::nullopt;
    return sharpen_with_later_rounds(solid, incidence, others, edge_ids, size);
  }

  KernelResult<api::ShapeHandle> healed =
      heal_after_delete(shells, incidence, removed, diagonal, corners);
  if (!healed.has_value()) return std::nullopt;
  const KernelResult<const topology::Solid*> sharp = solid_from_shape(healed.value());
  if (!sharp.has_value()) return std::nullopt;
  const std::vector<topology::Edge> sharp_edges = solid_unique_edges(sharp.value()->boundaries());
  std::vector<EdgeInfo> described;
  described.reserve(sharp_edges.size());
  for (std::uint32_t i = 0; i < sharp_edges.size(); ++i)
    described.push_back(describe_edge_geometry(i, sharp_edges[i], kSamples));

  SharpenedSelection selection{healed.value(), {}, {}};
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

}  // namespace

std::optional<SharpenedSelection> sharpen_equal_rounds(const topology::Solid& solid,
                                                       std::span<const std::uint32_t> edge_ids,
                                                       double size) {
  return sharpen_equal_rounds_once(solid, edge_ids, size, nullptr);
}

std::optional<std::vector<std::uint32_t>> later_round_edges(const topology::Solid& made,
                                                            std::span<const LaterRound> later) {
  const std::vector<topology::Edge> edges = solid_unique_edges(made.boundaries());
  const double tolerance = std::max(model_diagonal(edges), 1.0) * kRelativeLength;
  std::vector<Point3> middles;
  middles.reserve(edges.size());
  for (const topology::Edge& e : edges)
    middles.push_back(describe_edge_geometry(0, e, kSamples).samples[kSamples / 2]);
  const auto within = [&](const LaterRound& round, const Point3& m) {
    return m.x >= round.low.x && m.y >= round.low.y && m.z >= round.low.z && m.x <= round.high.x &&
           m.y <= round.high.y && m.z <= round.high.z;
  };
  const auto on = [&](const LaterRound::Plane& p, const Point3& m) {
    return std::abs(core::dot(p.normal, m - p.origin)) <= tolerance;
  };
  std::vector<std::uint32_t> ids;
  const auto add = [&](std::uint32_t i) {
    if (std::find(ids.begin(), ids.end(), i) != ids.end()) return false;
    ids.push_back(i);
    return true;
  };
  for (const LaterRound& round : later) {
    bool found = false;
    for (std::uint32_t i = 0; i < middles.size(); ++i)
      if (within(round, middles[i]) &&
          std::all_of(round.planes.begin(), round.planes.end(),
                      [&](const LaterRound::Plane& p) { return on(p, middles[i]); })) {
        found = true;
        add(i);
      }
    if (!found) return std::nullopt;
  }
  // Where the rounds ran into those made again first, the edges between
  // them now run on tangentially along one of their planes (a bottom
  // outline's arcs at the foot of upright rounds): the chain goes on there.
  const VertexEdges at_vertex = edges_at_vertices(edges);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const topology::Edge& e = edges[ids[k]];
    for (const topology::Vertex& v : {e.front(), e.back()}) {
      const std::optional<Vector3> out = edge_tangent_at_vertex(e, v);
      const auto around = at_vertex.find(v.id());
      if (!out || around == at_vertex.end()) continue;
      for (std::uint32_t j : around->second) {
        const std::optional<Vector3> next = edge_tangent_at_vertex(edges[j], v);
        if (!next || core::dot(*out, *next) > -kSmoothContinuationCosine) continue;
        if (std::any_of(later.begin(), later.end(), [&](const LaterRound& round) {
              return within(round, middles[j]) &&
                     std::any_of(round.planes.begin(), round.planes.end(),
                                 [&](const LaterRound::Plane& p) { return on(p, middles[j]); });
            }))
          add(j);
      }
    }
  }
  return ids;
}

std::vector<RunInto> radii_run_into(const topology::Solid& solid,
                                    std::span<const std::uint32_t> edge_ids) {
  const std::span<const topology::Shell> shells = solid.boundaries();
  const std::vector<topology::Edge> edges = solid_unique_edges(shells);
  const double tolerance = std::max(model_diagonal(edges), 1.0) * kRelativeLength;
  const EdgeFaceIncidence incidence = edge_face_incidence(shells);
  const VertexEdges at_vertex = edges_at_vertices(edges);
  const std::unordered_set<std::uint32_t> selected(edge_ids.begin(), edge_ids.end());
  std::vector<RunInto> met;
  for (std::uint32_t id : edge_ids) {
    if (id >= edges.size()) return met;
    if (describe_edge_geometry(id, edges[id], kSamples).kind != EdgeKind::Line) continue;
    for_each_face_run_into(
        edges, at_vertex, incidence, selected, id, [&](std::uint32_t f, std::uint32_t at) {
          const std::optional<RoundStrip> strip = round_strip(incidence, f, tolerance);
          if (!strip || std::any_of(met.begin(), met.end(), [&](const RunInto& r) {
                return std::abs(r.radius - strip->radius) <= tolerance;
              }))
            return true;
          const bool mitre = std::none_of(
              incidence.edge_faces[at].begin(), incidence.edge_faces[at].end(),
              [&](std::uint32_t g) { return face_plane_of(incidence.faces[g]).is_plane; });
          met.push_back({id, strip->radius, mitre});
          return true;
        });
  }
  return met;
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

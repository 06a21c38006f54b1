#include "kernel/solid/loops_store/pair_intersection.hpp"

#include <algorithm>
#include <bit>
#include <map>
#include <mutex>
#include <tuple>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "base/checked.hpp"
#include "base/hash_mix.hpp"
#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/surface_recognition.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/intersection/mesh_separation.hpp"
#include "kernel/solid/intersection/point_distance.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/topology/polyline_graph.hpp"

namespace vantorel::kernel::solid {

namespace {

// Out-and-back spikes: where point r − 1 and r + 1 coincide, r and r + 1 go.
void remove_spikes(std::vector<Point3>& p) {
  if (p.size() < 3) return;
  std::size_t r = 1;
  while (r + 1 < p.size()) {
    if (coincide(p[r - 1], p[r + 1])) {
      p.erase(p.begin() + static_cast<std::ptrdiff_t>(r),
              p.begin() + static_cast<std::ptrdiff_t>(r + 2));
      r = std::max<std::size_t>(r - 1, 1);
    } else {
      ++r;
    }
  }
}

// The seeds of a crossing polyline's points: the last answer, and the one
// before it while the two follow each other.
struct CrossingSeeds {
  std::optional<geometry::IntersectionPoint> last, before;

  void found(const geometry::IntersectionPoint& x) {
    before = last;
    last = x;
  }
  void lost() { last.reset(), before.reset(); }

  // The seed on one surface: the line through the last two answers carried
  // one step on (consecutive points lie about one step apart), kept within
  // the parameter rectangle; the last answer alone when there is one only.
  // `range` keeps the surface's rectangle once it was needed.
  Point2 on(const geometry::Surface& s, std::optional<geometry::SurfaceParameterBounds>& range,
            bool second) const {
    const Point2 a = second ? last->parameter1 : last->parameter0;
    if (!before) return a;
    const Point2 b = second ? before->parameter1 : before->parameter0;
    if (!range) range = s.parameter_range();
    const auto& [u, v] = *range;
    const auto clamp = [](double x, const auto& range) {
      if (range.first.is_bounded() && x < range.first.value) x = range.first.value;
      if (range.second.is_bounded() && x > range.second.value) x = range.second.value;
      return x;
    };
    return {clamp(2.0 * a.x - b.x, u), clamp(2.0 * a.y - b.y, v)};
  }
};

// The two surfaces of the crossings, with their parameter rectangles once
// a seed needed them.
struct CrossingSurfaces {
  const geometry::Surface& s0;
  const geometry::Surface& s1;
  std::optional<geometry::SurfaceParameterBounds> range0, range1;
};

// Whether a point's parameters on a spline surface lie within the patch's
// rectangle, to kOutsideSlack of its width: a search may walk on along the
// patch's polynomial continuation, which is no part of the face. Only
// spline patches are held to it (a plane has no edge in its parameters; the
// other kinds are left as their searches answer).

bool within_patch(const geometry::Surface& s, std::optional<geometry::SurfaceParameterBounds>& range,
                  const Point2& uv) {
  if (!seeded_kind(s)) return true;
  if (!range) range = s.parameter_range();
  const auto inside = [](double x, const geometry::ParameterBounds& b) {
    if (!b.first.is_bounded() || !b.second.is_bounded()) return true;
    const double slack = kOutsideSlack * (b.second.value - b.first.value);
    return x >= b.first.value - slack && x <= b.second.value + slack;
  };
  return inside(uv.x, range->first) && inside(uv.y, range->second);
}

bool within_patches(CrossingSurfaces& surfaces, const geometry::IntersectionPoint& x) {
  return within_patch(surfaces.s0, surfaces.range0, x.parameter0) &&
         within_patch(surfaces.s1, surfaces.range1, x.parameter1);
}

// How much nearer than the plane search's answer the foot of a point on
// the crossing must lie for the answer to be passed over. Across a course
// at angle a to the curve, the plane meets it at most 1 / cos a times as far
// as the foot: a half is a course more than 60° off the curve, which a mesh
// crossing shows only where it runs across a sliver, never along it.
constexpr double kFootNearer = 0.5;

// A crossing point brought onto both surfaces. Consecutive points of a
// crossing polyline lie close together, so the previous answers seed the
// foot-point searches on spline surfaces; without a seed, or when the seeded
// search fails, the unseeded searches answer as before.
//
// The plane search looks across the polyline's course at the point. Where
// a coarse mesh bends its crossing back along a sliver near a face's edge,
// that course points nearly along the true curve, or runs across it, and
// the plane meets the curve far from the point: past the patch's edge, on
// its continuation, or far back on the patch, where the curve bends round
// to meet it. Either way the curve then ran out to that point and back. An
// answer outside either patch is passed over for the foot of the point on
// the crossing, which stays beside it; only when no search answers inside
// is the first answer kept. An answer farther from the point than the
// course's step, inside or kept from outside, is held against that foot,
// and passed over for it when the foot lies less than kFootNearer as far:
// along a well-followed course the answer lies within the mesh's deviation
// of the point, well below a step, and no foot is searched. The foot wins
// there even outside a patch: where the curve ends on a face's edge, the
// last mesh points before it lie over the patch's continuation, and so do
// their feet, while the plane across the course met the curve far back on
// the patch or out on its continuation; the leader then ran back along the
// curve and on again in one long segment, the one the crossing's side is
// read on.
std::optional<Point3> corrected_point(CrossingSurfaces& surfaces, const Point3& p, const Vector3& d,
                                      CrossingSeeds& seeds) {
  const geometry::Surface& s0 = surfaces.s0;
  const geometry::Surface& s1 = surfaces.s1;
  std::optional<std::optional<geometry::IntersectionPoint>> foot;  // searched once, when needed
  const auto foot_of_p = [&]() -> const std::optional<geometry::IntersectionPoint>& {
    if (!foot) foot = geometry::nearest_intersection_point(s0, s1, p, geometry::kIntersectionTrials);
    return *foot;
  };
  const double step = core::magnitude(d);
  const auto foot_much_nearer = [&](const geometry::IntersectionPoint& x) {
    const double reach = core::distance(x.point, p);
    if (!(reach > step)) return false;
    const std::optional<geometry::IntersectionPoint>& f = foot_of_p();
    return f && core::distance(f->point, p) < kFootNearer * reach;
  };
  std::optional<geometry::IntersectionPoint> outside;
  enum class Verdict { Accepted, FootNearer, Passed };
  const auto judge = [&](const std::optional<geometry::IntersectionPoint>& found) {
    if (!found) return Verdict::Passed;
    if (!within_patches(surfaces, *found)) {
      if (!outside) outside = found;
      return Verdict::Passed;
    }
    return foot_much_nearer(*found) ? Verdict::FootNearer : Verdict::Accepted;
  };
  std::optional<geometry::IntersectionPoint> found;
  if (seeds.last && (seeded_kind(s0) || seeded_kind(s1))) {
    bool seeded = false;
    std::optional<geometry::PlaneSearchStart> start0 =
        seeded_start_foot(s0, surfaces.range0, p, seeds.on(s0, surfaces.range0, false), seeded);
    std::optional<geometry::PlaneSearchStart> start1;
    if (start0)
      start1 = seeded_start_foot(s1, surfaces.range1, p, seeds.on(s1, surfaces.range1, true), seeded);
    if (start0 && start1 && seeded)
      found = geometry::intersection_point_in_plane(s0, *start0, s1, *start1, p, d,
                                                    geometry::kIntersectionTrials);
  }
  Verdict verdict = found ? judge(found) : Verdict::Passed;
  if (verdict == Verdict::Passed) {
    found = geometry::intersection_point_in_plane(s0, std::nullopt, s1, std::nullopt, p, d,
                                                  geometry::kIntersectionTrials);
    verdict = judge(found);
  }
  if (verdict == Verdict::FootNearer) {
    found = foot_of_p();
  } else if (verdict == Verdict::Passed) {
    found = foot_of_p();
    if (judge(found) == Verdict::Passed && outside && !foot_much_nearer(*outside)) found = outside;
  }
  // A mesh crossing within 1e-6 of both surfaces comes back as it stands;
  // the curve's exact edges and measures are built through these points, so
  // it is carried onto both surfaces.
  if (found && found->point == p) {
    if (std::optional<geometry::IntersectionPoint> refined =
            geometry::refined_intersection_point(s0, s1, *found, d, geometry::kIntersectionRefineSteps))
      found = refined;
  }
  if (found) {
    seeds.found(*found);
    return found->point;
  }
  seeds.lost();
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
  if (accepted.size() < 2) return false;
  for (const Point3& p : candidate) {
    bool near = false;
    for (std::size_t k = 0; k + 1 < accepted.size() && !near; ++k)
      near = segment_distance(p, accepted[k], accepted[k + 1]) < tol;
    if (!near) return false;
  }
  return true;
}

Vector3 plane_normal(const geometry::Plane& plane) {
  return core::normalize(core::cross(plane.p - plane.o, plane.q - plane.o));
}

}  // namespace

namespace {

// A table from keys to indices with open addressing in one flat array,
// sized once for the most entries it will hold: the chains make at most two
// nodes and two links per segment, and a node-based map spent more on
// allocating and hashing than the chaining itself.
template <class Key, class Hash>
class FlatIndex {
 public:
  explicit FlatIndex(std::size_t most) {
    std::size_t capacity = 16;
    while (capacity < 2 * most) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
    room_ = most;
  }

  // The index stored under `key`, or none.
  std::optional<std::uint32_t> find(const Key& key) const {
    for (std::size_t at = Hash{}(key) & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.value == kEmpty) return std::nullopt;
      if (slot.key == key) return slot.value;
    }
  }

  // The index stored under `key`, storing `value` there first when there
  // is none yet; true when it was stored.
  std::pair<std::uint32_t, bool> try_emplace(const Key& key, std::uint32_t value) {
    for (std::size_t at = Hash{}(key) & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.value == kEmpty) {
        if (room_ == 0) base::panic("crossing chains: more entries than sized for");
        --room_;
        slot = Slot{key, value};
        return {value, true};
      }
      if (slot.key == key) return {slot.value, false};
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    Key key{};
    std::uint32_t value = kEmpty;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t room_ = 0;
};

struct LinkKeyHash {
  std::size_t operator()(std::uint64_t k) const noexcept {
    // splitmix64's finaliser: fixed, unseeded.
    return static_cast<std::size_t>(base::splitmix64_finaliser(k));
  }
};

// The crossing segments joined into polylines. Nodes are the point-key cells
// in the order a segment first left them, each holding the point it was first
// entered with (an end in an empty cell joins the node of a neighbouring cell
// whose point is its twin, see find); a node's links are its neighbour cells
// in the order first added, each with the number of its segment's directions
// not yet walked. A walk starts at the oldest node with links left and
// leaves every node by its oldest link with uses left. Nodes and links sit in two flat arrays (a node's
// links chained through `next`), found by one table per kind: with a small
// map per node, building and walking cost more than finding the segments.
class SegmentChains {
 public:
  explicit SegmentChains(std::size_t segments) : node_of_(2 * segments), link_of_(2 * segments) {
    nodes_.reserve(2 * segments);
    links_.reserve(2 * segments);
  }

  // A segment whose cells are already joined, in either direction, is
  // skipped. One whose ends coincide is kept aside as a bridge, see
  // take_polylines.
  void add(const Point3& p, const Point3& q) {
    const topology::PointKey kp = topology::point_key(p);
    const topology::PointKey kq = topology::point_key(q);
    const std::optional<std::uint32_t> ip = find(kp, p);
    const std::optional<std::uint32_t> iq = ip ? find(kq, q) : std::nullopt;
    if (ip && iq && link_of_.find(pair_key(*ip, *iq))) return;
    if (coincide(p, q)) {
      bridges_.push_back({p, q});
      return;
    }
    const std::uint32_t a = ip ? *ip : node(kp, p);
    std::optional<std::uint32_t> found_q = iq;
    if (!ip && near_cell_side(q)) found_q = find(kq, q);
    const std::uint32_t b = found_q ? *found_q : node(kq, q);
    use(a, b);
    use(b, a);
  }

  // A segment whose ends coincide but lie in two cells that other segments
  // reach joins those two nodes: a crossing that passes a mesh vertex a
  // hair off the other face's plane leaves it on two of its edges, at two
  // points a few hundredths of a micrometre apart, and the triangle
  // between gives the segment from one to the other. Without it the chain
  // broke there into two curves, each an edge of the result. The walk over
  // such a link adds no point: the two are one.
  std::vector<std::vector<Point3>> take_polylines() {
    std::vector<std::pair<Point3, Point3>> loose;  // bridges with an end that no segment reaches
    for (const auto& [p, q] : bridges_) {
      const std::optional<std::uint32_t> ip = find(topology::point_key(p), p);
      const std::optional<std::uint32_t> iq = ip ? find(topology::point_key(q), q) : std::nullopt;
      if (!ip || !iq) loose.push_back({p, q});
      if (!ip || !iq || *ip == *iq || link_of_.find(pair_key(*ip, *iq))) continue;
      use(*ip, *iq, true);
      use(*iq, *ip, true);
    }
    join_bridge_runs(loose);
    std::vector<std::vector<Point3>> polylines;
    for (std::size_t start = 0; start < nodes_.size(); ++start) {
      while (nodes_[start].live > 0) {
        std::vector<Point3> forward, backward;
        bool bridge = false;
        for (std::uint32_t at = static_cast<std::uint32_t>(start), next; step(at, next, bridge); at = next)
          if (!bridge) forward.push_back(nodes_[next].point);
        for (std::uint32_t at = static_cast<std::uint32_t>(start), next; step(at, next, bridge); at = next)
          if (!bridge) backward.push_back(nodes_[next].point);
        std::vector<Point3> line(backward.rbegin(), backward.rend());
        line.push_back(nodes_[start].point);
        line.insert(line.end(), forward.begin(), forward.end());
        polylines.push_back(std::move(line));
      }
    }
    return polylines;
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // A thousandth of a point-key cell's half width: far above the rounding
  // of one crossing point computed twice, far below any two points the
  // meshes mean apart.
  static constexpr double kTwinReach = 1e-9;
  struct Node {
    Point3 point;
    std::uint32_t first = kNone, last = kNone;  // its links, oldest first
    std::uint32_t live = 0;                     // links with uses left
  };
  struct Link {
    std::uint32_t to;
    std::uint64_t uses;
    std::uint32_t next = kNone;
    bool bridge = false;  // from a segment whose ends coincide
  };

  // Bridges that follow one another: where a mesh's triangles crowd at a
  // face's corner, the crossing there runs on as a string of segments each
  // shorter than a point's rounding, through cells that no longer segment
  // reaches, so no bridge of the string has both its ends on nodes and the
  // chain broke there, its loose ends a few micrometres apart (a wedge
  // turned off a block's side face lost the end of its crossing with that
  // face so). The cells that share a bridge form one run; a run that
  // touches exactly two nodes joins them, as a single bridge between them
  // would, where both are loose ends of the chains (one other node each).
  // Anything else is left as it is: which nodes such a run joins is not
  // for the chain to guess.
  void join_bridge_runs(const std::vector<std::pair<Point3, Point3>>& loose) {
    if (loose.empty()) return;
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::size_t> cell_index;
    std::vector<std::size_t> parent;
    std::vector<std::optional<std::uint32_t>> reached;
    const auto root = [&](std::size_t i) {
      while (parent[i] != i) i = parent[i] = parent[parent[i]];
      return i;
    };
    const auto cell = [&](const Point3& point) {
      const topology::PointKey key = topology::point_key(point);
      const auto [at, added] = cell_index.try_emplace(std::tuple{key.x, key.y, key.z}, parent.size());
      if (added) {
        parent.push_back(parent.size());
        reached.push_back(find(key, point));
      }
      return at->second;
    };
    for (const auto& [p, q] : loose) {
      const std::size_t a = root(cell(p)), b = root(cell(q));
      if (a != b) parent[b] = a;
    }
    std::map<std::size_t, std::vector<std::uint32_t>> touched;  // by run, in cell order
    for (std::size_t i = 0; i < parent.size(); ++i) {
      if (!reached[i]) continue;
      std::vector<std::uint32_t>& nodes = touched[root(i)];
      if (std::find(nodes.begin(), nodes.end(), *reached[i]) == nodes.end()) nodes.push_back(*reached[i]);
    }
    for (const auto& [run, nodes] : touched) {
      if (nodes.size() != 2 || neighbours(nodes[0]) != 1 || neighbours(nodes[1]) != 1 ||
          link_of_.find(pair_key(nodes[0], nodes[1])))
        continue;
      use(nodes[0], nodes[1], true);
      use(nodes[1], nodes[0], true);
    }
  }

  // The other nodes a node links to: a segment whose two ends fell in one
  // cell links its node to itself, which leads nowhere.
  std::size_t neighbours(std::uint32_t node) const {
    std::size_t n = 0;
    for (std::uint32_t l = nodes_[node].first; l != kNone; l = links_[l].next)
      if (links_[l].to != node) ++n;
    return n;
  }

  static std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
    return (static_cast<std::uint64_t>(a) << 32) | b;
  }

  // The node of the point's cell. Where that cell has none and the point
  // lies within kTwinReach of one of the cell's sides, the node across that
  // side (or sides) whose point is within kTwinReach in every coordinate:
  // a crossing through a vertex or an edge that several triangle pairs
  // share is computed by each of them, and two results a rounding apart can
  // fall on either side of a cell side. They are one point; as two nodes
  // the chain would break there, and the straight crossing of two meshes
  // whose rows lie at the same heights would come apart into a dozen
  // curves, each of them an edge of the result. Points in one cell join
  // whatever their distance.
  [[gnu::always_inline]] std::optional<std::uint32_t> find(const topology::PointKey& key,
                                                            const Point3& point) const {
    if (const std::optional<std::uint32_t> id = node_of_.find(key)) return id;
    if (!near_cell_side(point)) [[likely]]
      return std::nullopt;
    return find_twin(key, point);
  }

  [[gnu::noinline]] std::optional<std::uint32_t> find_twin(const topology::PointKey& key,
                                                           const Point3& point) const {
    const topology::PointKey lo = topology::point_key(point - Vector3{kTwinReach, kTwinReach, kTwinReach});
    const topology::PointKey hi = topology::point_key(point + Vector3{kTwinReach, kTwinReach, kTwinReach});
    if (lo == key && hi == key) return std::nullopt;
    for (const std::int64_t x : {key.x, lo.x != key.x ? lo.x : hi.x})
      for (const std::int64_t y : {key.y, lo.y != key.y ? lo.y : hi.y})
        for (const std::int64_t z : {key.z, lo.z != key.z ? lo.z : hi.z}) {
          const topology::PointKey near{x, y, z};
          if (near == key) continue;
          const std::optional<std::uint32_t> id = node_of_.find(near);
          if (!id) continue;
          const Point3& at = nodes_[*id].point;
          if (std::abs(at.x - point.x) <= kTwinReach && std::abs(at.y - point.y) <= kTwinReach &&
              std::abs(at.z - point.z) <= kTwinReach)
            return id;
        }
    return std::nullopt;
  }

  // Whether a coordinate of the point may lie within kTwinReach of a side
  // of its cell: point-key cells are 2e-6 wide, their sides where
  // (c + 1e-6) / 2e-6 is a whole number. Generous by far more than its own
  // rounding, and true for coordinates too large to tell; it only spares
  // the two shifted keys for the points well inside their cells, nearly all.
  static bool near_cell_side(const Point3& point) {
    constexpr double reach = 2.0 * kTwinReach * 5e5;  // in cell widths
    for (const double c : {point.x, point.y, point.z}) {
      const double t = (c + 1e-6) * 5e5;
      if (!(std::abs(t) < 0x1p52)) return true;
      const double f = std::abs(t - static_cast<double>(static_cast<std::int64_t>(t)));
      if (f <= reach || f >= 1.0 - reach) return true;
    }
    return false;
  }

  std::uint32_t node(const topology::PointKey& key, const Point3& point) {
    const auto [id, added] = node_of_.try_emplace(key, static_cast<std::uint32_t>(nodes_.size()));
    if (added) nodes_.push_back(Node{point});
    return id;
  }

  void use(std::uint32_t a, std::uint32_t b, bool bridge = false) {
    const auto [id, added] = link_of_.try_emplace(pair_key(a, b), static_cast<std::uint32_t>(links_.size()));
    if (added) {
      links_.push_back(Link{b, 0, kNone, bridge});
      Node& n = nodes_[a];
      if (n.last == kNone) {
        n.first = id;
      } else {
        links_[n.last].next = id;
      }
      n.last = id;
      ++n.live;
    }
    ++links_[id].uses;
  }

  // One use less of a link; the node loses it when none is left.
  void spend(std::uint32_t from, std::uint32_t link) {
    if (--links_[link].uses == 0) --nodes_[from].live;
  }

  // Walks one segment away from `from`, spending one use of each of its
  // directions; false when `from` has no links left (or the way back is
  // spent). `bridge` tells whether the segment was a bridge.
  bool step(std::uint32_t from, std::uint32_t& to, bool& bridge) {
    Node& a = nodes_[from];
    if (a.live == 0) return false;
    while (links_[a.first].uses == 0) a.first = links_[a.first].next;
    const std::uint32_t out = a.first;
    to = links_[out].to;
    bridge = links_[out].bridge;
    spend(from, out);
    if (nodes_[to].live == 0) return false;
    const std::optional<std::uint32_t> back = link_of_.find(pair_key(to, from));
    if (!back || links_[*back].uses == 0) return false;
    spend(to, *back);
    return true;
  }

  std::vector<Node> nodes_;
  std::vector<Link> links_;
  std::vector<std::pair<Point3, Point3>> bridges_;
  FlatIndex<topology::PointKey, topology::PointKeyHash> node_of_;
  FlatIndex<std::uint64_t, LinkKeyHash> link_of_;
};

}  // namespace

std::vector<std::vector<Point3>> chain_crossing_segments(
    const std::vector<mesh::MeshSegment>& segments) {
  if (segments.size() >= 0xFFFFFFFFu / 2) base::panic("too many crossing segments to chain");
  SegmentChains chains(segments.size());
  for (const auto& [p, q] : segments) chains.add(p, q);
  return chains.take_polylines();
}

std::optional<std::vector<PairCurveItem>> intersection_curves_from_polylines(
    std::vector<std::vector<Point3>> polylines, const geometry::Surface& surface0,
    const geometry::Surface& surface1) {
  std::vector<PairCurveItem> out;
  CrossingSurfaces surfaces{surface0, surface1, std::nullopt, std::nullopt};
  for (std::vector<Point3>& points : polylines) {
    remove_spikes(points);
    const std::size_t n = points.size();
    if (n < 2) continue;
    std::vector<Point3> corrected;
    corrected.reserve(n);
    CrossingSeeds seed;
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const std::optional<Point3> q =
          corrected_point(surfaces, points[k], points[k + 1] - points[k], seed);
      if (!q) return std::nullopt;
      corrected.push_back(*q);
    }
    if (coincide(points.front(), points.back())) {
      corrected.push_back(corrected.front());
    } else {
      const std::optional<Point3> q =
          corrected_point(surfaces, points[n - 1], points[n - 1] - points[n - 2], seed);
      if (!q) return std::nullopt;
      corrected.push_back(*q);
    }
    out.push_back(PairCurveItem{
        std::move(points),
        IntersectionCurve{surface0, surface1, geometry::Polyline<Point3>{std::move(corrected)}}});
  }
  return out;
}

std::optional<std::vector<PairCurveItem>> planar_face_intersections(
    const mesh::PolygonMesh& mesh0, const mesh::PolygonMesh& mesh1,
    const geometry::Plane& plane0, const geometry::Plane& plane1,
    const geometry::Surface& surface0, const geometry::Surface& surface1) {
  const Vector3 n0 = plane_normal(plane0);
  const Vector3 n1 = plane_normal(plane1);
  const Vector3 dd = core::cross(n0, n1);
  const double dd2 = core::magnitude2(dd);
  if (std::isnan(dd2) || std::sqrt(dd2) <= kParallelPlanes) return std::nullopt;
  const Vector3 d = dd / std::sqrt(dd2);
  const double c = core::dot(n0, n1);
  const double e0 = core::dot(n0, plane0.o.to_vec());
  const double e1 = core::dot(n1, plane1.o.to_vec());
  const Point3 o = Point3::from_vec(n0 * ((e0 - c * e1) / (1.0 - c * c)) +
                                    n1 * ((e1 - c * e0) / (1.0 - c * c)));

  double h = 0.0;
  for (const mesh::PolygonMesh* m : {&mesh0, &mesh1})
    for (const Point3& v : m->positions) {
      const double dist = core::distance(v, o);
      if (!std::isnan(dist)) h = std::max(h, dist);
    }
  double tol = kOnLineShare * h;
  if (!(tol >= kOnLineFloor)) tol = kOnLineFloor;

  const auto i0 = topology::line_mesh_intervals(mesh0, n0, o, d, tol);
  const auto i1 = topology::line_mesh_intervals(mesh1, n1, o, d, tol);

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
      if (hi - lo <= kTenTolerances) continue;
      std::vector<double> params{lo};
      for (const double t : on_line)
        if (t < hi - kTenTolerances && t > params.back() + kTenTolerances) params.push_back(t);
      params.push_back(hi);
      std::vector<Point3> points;
      points.reserve(params.size());
      for (const double t : params) points.push_back(o + d * t);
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
    const bool crosses = std::any_of(item.polyline.begin(), item.polyline.end(), [&](const Point3& p) {
      return !surfaces_tangent_at(surface0, surface1, p);
    });
    if (crosses) kept.push_back(std::move(item));
  }
  if (kept.size() < 2) return kept;
  std::vector<std::pair<double, std::size_t>> order;
  for (std::size_t k = 0; k < kept.size(); ++k) order.emplace_back(polyline_length(kept[k].polyline), k);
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

FaceMeshCopies copy_face_meshes(const std::vector<MeshedFace>& faces, std::span<const std::size_t> used) {
  std::vector<std::size_t> listed;
  std::vector<bool> seen(faces.size(), false);
  for (const std::size_t i : used) {
    base::checked_at(faces, i);
    if (seen[i]) continue;
    seen[i] = true;
    listed.push_back(i);
  }
  // A ball's mesh runs to megabytes: the copies are made side by side.
  std::vector<std::shared_ptr<const mesh::PolygonMesh>> made =
      parallel_map(listed.size(), [&](std::size_t k) -> std::shared_ptr<const mesh::PolygonMesh> {
        if (topology::FaceMesh mesh = faces[listed[k]].surface())
          return std::make_shared<const mesh::PolygonMesh>(std::move(*mesh));
        return nullptr;
      });
  FaceMeshCopies copies(faces.size());
  for (std::size_t k = 0; k < listed.size(); ++k) copies[listed[k]] = std::move(made[k]);
  return copies;
}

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
  if (copies) return base::checked_at(*copies, i);
  if (topology::FaceMesh mesh = face.surface()) return std::make_shared<const mesh::PolygonMesh>(std::move(*mesh));
  return nullptr;
}

}  // namespace

namespace {

// Values computed at most once per key by whichever pair job asks first (or
// twice, to the same value, when two ask at once): every value here is a
// function of its key alone, so no answer depends on which job took it.
template <class Key, class Value>
class SharedMemo {
 public:
  template <class Make>
  const Value& get(const Key& key, const Make& make) {
    {
      const std::lock_guard lock(mutex_);
      if (const auto it = values_.find(key); it != values_.end()) return it->second;
    }
    Value made = make();
    const std::lock_guard lock(mutex_);
    return values_.emplace(key, std::move(made)).first->second;  // nodes stay where they are
  }

 private:
  std::mutex mutex_;
  std::map<Key, Value> values_;
};

}  // namespace

std::vector<bool> pair_meshes_apart(const FacePairInputs& inputs,
                                    std::span<const std::pair<std::size_t, std::size_t>> pairs) {
  // Extents are measured once per face and centre: a sphere's faces all
  // share one centre, and each face is in a pair with every face it may meet.
  struct Key {
    int side;
    std::size_t face;
    std::uint64_t x, y, z;
    bool operator<(const Key& o) const { return std::tie(side, face, x, y, z) < std::tie(o.side, o.face, o.x, o.y, o.z); }
  };
  const auto key_of = [](int side, std::size_t face, const Point3& c) {
    return Key{side, face, std::bit_cast<std::uint64_t>(c.x), std::bit_cast<std::uint64_t>(c.y),
               std::bit_cast<std::uint64_t>(c.z)};
  };
  const auto mesh_extent = [&](int side, std::size_t face, const auto& of) {
    const MeshedFace& meshed = base::checked_at(side == 0 ? inputs.meshed0 : inputs.meshed1, face);
    return meshed.surface_handle().read([&](const topology::FaceMesh& m) {
      if (!m) return std::optional<RadialExtent>{};
      return std::optional<RadialExtent>(of(*m));
    });
  };
  // Each pair is first tried on the quick extents, whose inner bounds lie
  // below the exact ones with everything else equal: apart there means
  // apart on the exact extents, so only pairs the quick test leaves open pay
  // for the nearest-point searches, and every answer is the exact test's.
  SharedMemo<Key, std::optional<RadialExtent>> measured, quick_measured;
  const auto extent = [&](int side, std::size_t face, const Point3& c) -> const std::optional<RadialExtent>& {
    return measured.get(key_of(side, face, c), [&] {
      return mesh_extent(side, face, [&](const auto& m) { return radial_extent(m, c); });
    });
  };
  const auto quick_extent = [&](int side, std::size_t face, const Point3& c) -> const std::optional<RadialExtent>& {
    return quick_measured.get(key_of(side, face, c), [&] {
      return mesh_extent(side, face, [&](const auto& m) { return quick_radial_extent(m, c); });
    });
  };
  // The corner extents, from the positions alone: the face whose corners
  // reach less is tried as lying inside the other on its corner extent, so
  // that only the outer face's triangles are walked. Its margin and reach
  // are no smaller than the quick extent's and its inner bound is 0, so
  // apart there means apart on the exact extents too.
  SharedMemo<Key, std::optional<RadialExtent>> corner_measured;
  const auto corner_extent = [&](int side, std::size_t face, const Point3& c) -> const std::optional<RadialExtent>& {
    return corner_measured.get(key_of(side, face, c), [&] {
      return mesh_extent(side, face, [&](const auto& m) { return corner_radial_extent(m, c); });
    });
  };
  SharedMemo<std::pair<int, std::size_t>, std::optional<Point3>> centres;
  const auto centre = [&](int side, std::size_t face) -> const std::optional<Point3>& {
    return centres.get({side, face}, [&] {
      const WorkingFace& w = base::checked_at(side == 0 ? inputs.working0 : inputs.working1, face);
      return w.surface_handle().read([](const geometry::Surface& s) { return sphere_centre(s); });
    });
  };
  // The pairs are tested on the pool, sharing the extents measured.
  const std::vector<std::uint8_t> verdicts = parallel_map(pairs.size(), [&](std::size_t k) -> std::uint8_t {
    const auto [i, j] = pairs[k];
    for (const std::optional<Point3>* c : {&centre(0, i), &centre(1, j)}) {
      if (!*c) continue;
      const Point3& at = **c;
      const std::optional<RadialExtent>& r0 = corner_extent(0, i, at);
      const std::optional<RadialExtent>& r1 = corner_extent(1, j, at);
      if (r0 && r1) {
        const bool first_inner = r0->hi < r1->hi;
        const RadialExtent& inner = first_inner ? *r0 : *r1;
        const std::optional<RadialExtent>& outer = first_inner ? quick_extent(1, j, at) : quick_extent(0, i, at);
        if (outer && extents_apart(*outer, inner)) return 1;
        // Then the outer face's exact extent, which settles most of the
        // rest without a walk over the inner face's triangles (a ball's
        // whole mesh).
        const std::optional<RadialExtent>& outer_exact = first_inner ? extent(1, j, at) : extent(0, i, at);
        if (outer_exact) {
          const OuterVerdict verdict = outer_verdict(*outer_exact, inner);
          if (verdict == OuterVerdict::Apart) return 1;
          if (verdict == OuterVerdict::NeverApart) continue;
        }
      }
      const std::optional<RadialExtent>& q0 = quick_extent(0, i, at);
      const std::optional<RadialExtent>& q1 = quick_extent(1, j, at);
      if (q0 && q1 && extents_apart(*q0, *q1)) return 1;
      const std::optional<RadialExtent>& e0 = extent(0, i, at);
      const std::optional<RadialExtent>& e1 = extent(1, j, at);
      if (e0 && e1 && extents_apart(*e0, *e1)) return 1;
    }
    return 0;
  });
  std::vector<bool> apart(pairs.size(), false);
  for (std::size_t k = 0; k < pairs.size(); ++k) apart[k] = verdicts[k] != 0;
  return apart;
}

namespace {

// Trials of the nearest search on an edge's exact curve.
constexpr std::size_t kEdgeSearchTrials = 20;

// Whether the crossing `r` is a lens beside one exact edge of `working`
// (one whose meshed form's box comes within `reach` of the crossing's):
// both its ends lie on that edge within `ends_reach`, and its inner points
// or its segments' middles brought onto both surfaces stand farther than
// `inner_reach` from it somewhere (a short crossing has few points, and the
// one off the edge by most lies between two of them). False when the face's
// meshed loops are not shaped as its working ones.
bool lens_beside_an_edge(const IntersectionRecord& r, const WorkingFace& working, const MeshedFace& meshed,
                         double reach, double ends_reach, double inner_reach) {
  const auto& wires = working.boundaries();
  const auto& meshed_wires = meshed.boundaries();
  if (wires.size() != meshed_wires.size()) return false;
  for (std::size_t w = 0; w < wires.size(); ++w)
    if (wires[w].size() != meshed_wires[w].size()) return false;
  const std::vector<Point3>& pts = r.polyline;
  // Made once an edge holds both ends: the middles cost a search each.
  std::optional<std::vector<Point3>> inner;
  const auto inner_points = [&]() -> const std::vector<Point3>& {
    if (!inner) {
      inner.emplace();
      for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        if (k > 0) inner->push_back(pts[k]);
        if (r.curve.leader_size() == pts.size())
          inner->push_back(r.curve.point_at(static_cast<double>(k) + 0.5));
      }
    }
    return *inner;
  };
  Point3 lo = pts.front(), hi = pts.front();
  for (const Point3& p : pts) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  for (std::size_t w = 0; w < wires.size(); ++w)
    for (std::size_t e = 0; e < wires[w].size(); ++e) {
      // Only the edges whose meshed form's box comes within reach of the
      // crossing's box are searched (a plate's face holds a hundred holes'
      // edges).
      const bool near = meshed_wires[w].at(e).curve_handle().read([&](const PolylineCurve& poly) {
        if (poly.points.empty()) return false;
        Point3 a = poly.points.front(), b = poly.points.front();
        for (const Point3& q : poly.points) {
          a = {std::min(a.x, q.x), std::min(a.y, q.y), std::min(a.z, q.z)};
          b = {std::max(b.x, q.x), std::max(b.y, q.y), std::max(b.z, q.z)};
        }
        return !(a.x > hi.x + reach || a.y > hi.y + reach || a.z > hi.z + reach || b.x < lo.x - reach ||
                 b.y < lo.y - reach || b.z < lo.z - reach);
      });
      if (!near) continue;
      const bool lens = wires[w].at(e).curve_handle().read([&](const BooleanCurve& c) {
        // NaN where the search fails, which then decides nothing.
        const auto off = [&](const Point3& p) {
          const std::optional<double> t = c.nearest_parameter(p, std::nullopt, kEdgeSearchTrials);
          return t ? core::magnitude(c.evaluate(*t) - p) : std::numeric_limits<double>::quiet_NaN();
        };
        if (!(off(pts.front()) <= ends_reach && off(pts.back()) <= ends_reach)) return false;
        const std::vector<Point3>& between = inner_points();
        return std::any_of(between.begin(), between.end(), [&](const Point3& p) { return off(p) > inner_reach; });
      });
      if (lens) return true;
    }
  return false;
}

// Share of the loops' reach within which both ends of a crossing must lie
// on the face's edges for it to count as a lens beside an edge: a tenth of
// a chord, far above the rounding of a point placed on the edge.
constexpr double kLensEndsShare = 0.05;

// A crossing found running along one face's boundary goes into the other
// face only: the boundary edge stands for it. That holds where the edge lies
// in the other surface. An edge that passes through the other surface (a
// ring's tube across a block's edge) meets the crossing at two points and
// lies inside the other body between them, where the crossing bulges off it
// by less than the loops' reach yet more than a chord. Taken for the edge,
// that arc bounded the other face alone, this face kept its edge, and the
// sew closed the gap with the straight edge, off the other surface (the
// body was then measured by its meshes, short by the sliver). A record
// that starts and ends on one exact edge of the face and stands farther
// than a chord (the attempt's tolerance, half the loops' reach) from it in
// between divides both faces. A crossing that leaves an edge slowly (a side
// turned out of a block's face) runs off it towards one end and stays as
// it was.
void divide_both_beside_their_edges(std::vector<IntersectionRecord>& records, const FacePairInputs& inputs,
                                    std::size_t i, std::size_t j) {
  for (IntersectionRecord& r : records) {
    if (r.along_boundary != 1 || r.polyline.size() < 3) continue;
    const bool along_first = r.leaves_first_boundary == 0;
    const std::size_t face = along_first ? i : j;
    if (lens_beside_an_edge(r, base::checked_at(along_first ? inputs.working0 : inputs.working1, face),
                            base::checked_at(along_first ? inputs.meshed0 : inputs.meshed1, face), inputs.tol,
                            kLensEndsShare * inputs.tol, 0.5 * inputs.tol)) {
      r.along_boundary = 0;
      r.leaves_first_boundary = 1;
    }
  }
}

}  // namespace

std::optional<std::vector<IntersectionRecord>> polyline_collisions(const FacePairInputs& inputs,
                                                                   std::size_t i, std::size_t j,
                                                                   bool meshes_apart) {
  const MeshedFace& meshed0 = base::checked_at(inputs.meshed0, i);
  const MeshedFace& meshed1 = base::checked_at(inputs.meshed1, j);
  const geometry::Surface surface0 = base::checked_at(inputs.working0, i).surface();
  const geometry::Surface surface1 = base::checked_at(inputs.working1, j).surface();
  // Only planes matter here; the plane test never builds the extrusion or
  // sphere that the full recognition would for a curved face.
  const std::optional<geometry::Plane> plane0 = geometry::recognize_plane(surface0);
  const std::optional<geometry::Plane> plane1 =
      plane0 ? geometry::recognize_plane(surface1) : std::nullopt;

  std::optional<std::vector<PairCurveItem>> candidates;
  if (meshes_apart && !(plane0 && plane1)) {
    // Both meshes exist (their extents were measured) and cannot meet: what
    // a sweep without crossings gives, without fetching them.
    candidates = intersection_curves_from_polylines({}, surface0, surface1);
    std::vector<PairCurveItem> accepted =
        filter_pair_candidates(std::move(*candidates), surface0, surface1, inputs.duplicate_tolerance);
    return records_of_pair_curves(std::move(accepted), meshed0, meshed1, inputs.tol);
  }
  const std::shared_ptr<const mesh::PolygonMesh> mesh0 = pair_mesh(meshed0, inputs.meshes0, i);
  if (!mesh0) return std::nullopt;
  const std::shared_ptr<const mesh::PolygonMesh> mesh1 = pair_mesh(meshed1, inputs.meshes1, j);
  if (!mesh1) return std::nullopt;
  if (plane0 && plane1)
    candidates = planar_face_intersections(*mesh0, *mesh1, *plane0, *plane1, surface0, surface1);
  if (!candidates) {
    const mesh::CollisionMesh* c0 = inputs.collisions0 ? base::checked_at(*inputs.collisions0, i).get() : nullptr;
    const mesh::CollisionMesh* c1 = inputs.collisions1 ? base::checked_at(*inputs.collisions1, j).get() : nullptr;
    candidates = intersection_curves_from_polylines(
        chain_crossing_segments(c0 && c1 ? mesh::mesh_collision_segments(*c0, *c1)
                                         : mesh::mesh_collision_segments(*mesh0, *mesh1)),
        surface0, surface1);
    if (!candidates) return std::nullopt;
  }
  std::vector<PairCurveItem> accepted =
      filter_pair_candidates(std::move(*candidates), surface0, surface1, inputs.duplicate_tolerance);
  // A crossing beside a straight edge that the lens test divides both faces
  // along is built; one still taken as running along the edge fails the
  // pair at this tolerance: as the edge, the body would keep an edge off its
  // face.
  std::vector<std::size_t> beside;
  std::vector<IntersectionRecord> records =
      records_of_pair_curves(std::move(accepted), meshed0, meshed1, inputs.tol, &beside);
  divide_both_beside_their_edges(records, inputs, i, j);
  for (const std::size_t k : beside)
    if (records[k].along_boundary == 1) return std::nullopt;
  return records;
}

}  // namespace vantorel::kernel::solid

// Constrained Delaunay triangulation with a ghost vertex.
//
// Notation. P[v] is the position of vertex v. A triangle t holds corners
// v[0..2] and neighbours n[0..2]; edge i lies opposite corner i and runs from
// v[i+1] to v[i+2] (indices mod 3, nx(i) = i+1, pv(i) = i+2), and n[i] shares
// that edge in the opposite direction. Real triangles are counter-clockwise.
// The ghost vertex g (kGhost) closes the hull: every hull edge x -> y (interior
// to its left) has the ghost triangle (y, x, g) on its outer side, so every
// edge has exactly two triangles and the ghosts form a ring around the hull.
// The open region of a ghost triangle (y, x, g) is the half-plane strictly to
// the left of y -> x, i.e. beyond the hull edge.
//
// Invariants between calls (checked by structural_defect):
//   - neighbour links are mutual and agree on the edge and its constraint bit;
//   - real triangles have orient2d > 0; the hull turns left or goes straight;
//   - every edge that is no constraint and lies between two real triangles is
//     locally Delaunay (exact in-circle <= 0);
//   - vertex_tri_[v] is a real triangle with corner v.
// Before three vertices that are not collinear exist there are no triangles:
// the vertices and the constraints between neighbouring vertices wait in
// line_order_ and line_constraints_ (the collinear phase).
//
// Point insertion: locate by a walk from the last inserted vertex or a nearer
// sampled one (each step
// tests the edges in a pseudo-randomly rotated order, which keeps the walk
// from cycling in a triangulation that is not Delaunay; a bounded number of
// steps, then a scan of all triangles), split the triangle or edge, then
// Lawson flips of the edges opposite the new vertex, never of a constraint.
// Constraint insertion: trace the segment from its start through the
// triangles it crosses until it reaches its end or a vertex exactly on it (a
// "piece"); the crossed triangles form a cavity bounded by the chains of
// vertices left and right of the piece, each re-triangulated as a
// pseudo-polygon by choosing the vertex whose circle through the piece holds
// no other chain vertex.
#include "kernel/meshing/cdt.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <list>
#include <mutex>

#include "base/checked.hpp"
#include "base/panic.hpp"

namespace vantorel::kernel::meshing {
namespace {

constexpr CdtVertex kGhost = std::numeric_limits<CdtVertex>::max();
constexpr std::uint32_t kNoTri = std::numeric_limits<std::uint32_t>::max();

// The walk's linear congruential generator.
constexpr std::uint64_t kWalkMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kWalkIncrement = 1442695040888963407ULL;

constexpr int nx(int i) { return i == 2 ? 0 : i + 1; }
constexpr int pv(int i) { return i == 0 ? 2 : i - 1; }

std::uint64_t edge_key(CdtVertex x, CdtVertex y) {
  return (static_cast<std::uint64_t>(x) << 32) | y;
}

std::uint64_t undirected_key(CdtVertex x, CdtVertex y) {
  return x < y ? edge_key(x, y) : edge_key(y, x);
}

// For collinear s, x, b with x != s and b != s: whether x and b lie on the
// same side of s. Exact: along a line one coordinate is strictly monotone.
bool same_side_along_line(PlanePoint s, PlanePoint x, PlanePoint b) {
  if (x.x != s.x) return (x.x > s.x) == (b.x > s.x);
  return (x.y > s.y) == (b.y > s.y);
}

[[noreturn]] void broken(const std::string& what) {
  base::panic("constrained triangulation: " + what);
}

// The in-circle sign of vertices i, j, k, l past the plain filter, out of
// the flip loop so that the loop keeps its coordinates in registers.
[[gnu::noinline]] int incircle_unfiltered(const PlanePoint* at, CdtVertex i, CdtVertex j,
                                          CdtVertex k, CdtVertex l) {
  return incircle_past_filter(at[i], at[j], at[k], at[l]);
}

// The orientation sign past the plain filter, out of the walk's loop.
[[gnu::noinline]] int orient2d_unfiltered(const PlanePoint& a, const PlanePoint& b,
                                          const PlanePoint& c) {
  return orient2d_past_filter(a, b, c);
}

// The flip test of the edge x-y opposite p, with w across it, when one of
// x, y, w is the ghost: the edge between a ghost triangle and a real one
// flips when w lies strictly left of the line from p to x (for a ghost y)
// or from y to p (for a ghost x), where the hull would not be convex; a hull
// edge with the ghost across never flips.
[[gnu::noinline]] bool ghost_edge_flips(const PlanePoint* at, CdtVertex p, CdtVertex x,
                                        CdtVertex y, CdtVertex w) {
  if (y == kGhost) return orient2d(at[p], at[x], at[w]) > 0;
  if (x == kGhost) return orient2d(at[y], at[p], at[w]) > 0;
  return false;
}

[[noreturn]] void over_budget(std::uint64_t budget) {
  broken("it needs more than " + std::to_string(budget) +
         " in-circle tests (a boundary too long or too thin for its grid)");
}

[[noreturn]] void over_walk_budget(std::uint64_t budget) {
  broken("it needs more than " + std::to_string(budget) +
         " steps to locate its points (cells too thin for their grid)");
}

}  // namespace

struct ConstrainedTriangulation::Location {
  enum class Kind { kInside, kOnEdge, kOnVertex, kOutside };
  Kind kind = Kind::kInside;
  std::uint32_t tri = kNoTri;  // containing triangle; a ghost for kOutside
  int edge = -1;               // kOnEdge: the edge of tri holding the point
  CdtVertex vertex = kGhost;  // kOnVertex
};

struct ConstrainedTriangulation::Trace {
  CdtVertex end = kGhost;  // the vertex where the piece ends
  // A piece along an existing edge: the triangle and edge index holding it.
  std::uint32_t edge_tri = kNoTri;
  int edge_idx = -1;
  // Otherwise the crossed triangles in order, and the cavity chains.
  std::vector<std::uint32_t> triangles;
  std::vector<CdtVertex> left;
  std::vector<CdtVertex> right;
  bool crosses_constraint = false;
};

// A triangulation as a run of insertions left it (its own bookkeeping
// empty), with the run's points and answers.
struct RememberedCdtRun {
  ConstrainedTriangulation triangulation;
  std::vector<PlanePoint> points;
  std::vector<CdtVertex> answers;
  std::uint64_t budget = 0;
  std::uint64_t walk_budget = 0;
  std::size_t bytes = 0;
};

namespace {

// Runs shorter than this are not remembered: a face bounded by a few edges
// is triangulated in less time than its copy takes to find.
constexpr std::size_t kRememberedRunMin = 64;
// Runs longer than this stop being recorded: boundary runs are a few
// thousand points, and only a triangulation of points alone grows further.
constexpr std::size_t kRememberedRunMax = std::size_t{1} << 16;
// The remembered runs together hold at most this much (a plate face with
// twenty holes takes about 140 kB), and at most this many runs.
constexpr std::size_t kRememberedBytes = std::size_t{32} << 20;
constexpr std::size_t kRememberedRuns = 64;

bool same_point(PlanePoint a, PlanePoint b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
}

struct RunMemory {
  std::mutex lock;
  std::list<std::shared_ptr<const RememberedCdtRun>> runs;  // most recently used first
  std::size_t bytes = 0;
  RememberedTriangulationCounts counts;
};

RunMemory& run_memory() {
  static RunMemory memory;
  return memory;
}

}  // namespace

RememberedTriangulationCounts remembered_triangulation_counts() {
  RunMemory& memory = run_memory();
  const std::lock_guard<std::mutex> hold(memory.lock);
  return memory.counts;
}

void clear_remembered_triangulations() {
  RunMemory& memory = run_memory();
  const std::lock_guard<std::mutex> hold(memory.lock);
  memory.runs.clear();
  memory.bytes = 0;
  memory.counts = {};
}

// ---------------------------------------------------------------------------
// Structure helpers

bool ConstrainedTriangulation::is_ghost(std::uint32_t t) const {
  const Tri& tr = tris_[t];
  return tr.v[0] == kGhost || tr.v[1] == kGhost || tr.v[2] == kGhost;
}

void ConstrainedTriangulation::check_vertex(CdtVertex v) const {
  if (v >= points_.size()) {
    broken("vertex index " + std::to_string(v) + " out of range for " +
           std::to_string(points_.size()) + " vertices");
  }
}

std::uint32_t ConstrainedTriangulation::new_tri() {
  if (tris_.size() >= kNoTri) broken("triangle index overflow");
  tris_.push_back(Tri{{kGhost, kGhost, kGhost}, {kNoTri, kNoTri, kNoTri}, 0, {0, 0, 0}});
  return static_cast<std::uint32_t>(tris_.size() - 1);
}

void ConstrainedTriangulation::set_tri(std::uint32_t t, CdtVertex a,
                                       CdtVertex b, CdtVertex c) {
  tris_[t].v = {a, b, c};
  tris_[t].constrained = 0;
}

void ConstrainedTriangulation::link(std::uint32_t t, int i, std::uint32_t u,
                                    int j) {
  tris_[t].n[i] = u;
  tris_[t].ni[i] = static_cast<std::uint8_t>(j);
  tris_[u].n[j] = t;
  tris_[u].ni[j] = static_cast<std::uint8_t>(i);
}

int ConstrainedTriangulation::edge_index(std::uint32_t t, CdtVertex x,
                                         CdtVertex y) const {
  const Tri& tr = tris_[t];
  for (int i = 0; i < 3; ++i) {
    if (tr.v[nx(i)] == x && tr.v[pv(i)] == y) return i;
  }
  broken("edge missing from its neighbour");
}

int ConstrainedTriangulation::corner_index(std::uint32_t t, CdtVertex v) const {
  const Tri& tr = tris_[t];
  for (int i = 0; i < 3; ++i) {
    if (tr.v[i] == v) return i;
  }
  broken("corner missing from its triangle");
}

bool ConstrainedTriangulation::is_constrained(std::uint32_t t, int i) const {
  return (tris_[t].constrained >> i) & 1U;
}

void ConstrainedTriangulation::set_constrained(std::uint32_t t, int i, bool on) {
  const std::uint32_t u = tris_[t].n[i];
  const int j = tris_[t].ni[i];
  const auto bit_t = static_cast<std::uint8_t>(1U << i);
  const auto bit_u = static_cast<std::uint8_t>(1U << j);
  const std::uint64_t key = undirected_key(tris_[t].v[nx(i)], tris_[t].v[pv(i)]);
  if (on) {
    tris_[t].constrained |= bit_t;
    tris_[u].constrained |= bit_u;
    constraint_log_.emplace_back(key, true);
  } else {
    constraint_log_.emplace_back(key, false);
    tris_[t].constrained &= static_cast<std::uint8_t>(~bit_t);
    tris_[u].constrained &= static_cast<std::uint8_t>(~bit_u);
  }
}

void ConstrainedTriangulation::note_vertices(std::uint32_t t) {
  if (is_ghost(t)) return;
  for (CdtVertex v : tris_[t].v) vertex_tri_[v] = t;
}

void ConstrainedTriangulation::push_flip(std::uint32_t t) {
  // A constraint is never flipped: its entry would only count as work.
  if (tris_[t].constrained & 1U) {
    ++work_;
    return;
  }
  if (flip_height_ == flip_stack_.size()) {
    flip_stack_.resize(std::max<std::size_t>(2 * flip_stack_.size(), 64));
  }
  flip_stack_[flip_height_++] = t;
}

std::uint32_t ConstrainedTriangulation::next_random() {
  walk_state_ = walk_state_ * kWalkMultiplier + kWalkIncrement;
  return static_cast<std::uint32_t>(walk_state_ >> 33);
}

// ---------------------------------------------------------------------------
// Vertices

void ConstrainedTriangulation::reserve(std::size_t vertices) {
  points_.reserve(vertices);
  vertex_tri_.reserve(vertices);
  // 2V - 2 triangles, ghosts included (Euler).
  tris_.reserve(2 * vertices);
  // About two constraint edges per vertex of a face's grid.
  constraint_log_.reserve(2 * vertices);
}

CdtVertex ConstrainedTriangulation::push_point(PlanePoint p) {
  // The largest index value is the ghost vertex.
  if (points_.size() >= static_cast<std::size_t>(kGhost)) {
    broken("vertex index overflow");
  }
  points_.push_back(p);
  vertex_tri_.push_back(kNoTri);
  return static_cast<CdtVertex>(points_.size() - 1);
}

std::optional<CdtVertex> ConstrainedTriangulation::insert(PlanePoint p) {
  if (!is_supported_coordinate(p.x) || !is_supported_coordinate(p.y)) {
    return std::nullopt;
  }
  if (!insertions_only_) return insert_point(p);
  if (run_points_.size() >= kRememberedRunMax) {
    end_insertion_run(false);
    return insert_point(p);
  }
  if (run_points_.empty()) begin_resumption(p);
  std::optional<CdtVertex> v;
  if (resumption_) v = resume_step(p);
  if (!v) v = insert_point(p);
  run_points_.push_back(p);
  run_answers_.push_back(*v);
  return v;
}

CdtVertex ConstrainedTriangulation::insert_point(PlanePoint p) {
  if (!triangulated()) return *insert_collinear(p);

  const Location loc = locate(p);
  // Locating changes nothing, so the call that walks past the budget stops
  // before its point is placed.
  if (walked_ > walk_budget_) over_walk_budget(walk_budget_);
  if (loc.kind == Location::Kind::kOnVertex) {
    last_vertex_ = loc.vertex;
    return loc.vertex;
  }
  const CdtVertex v = push_point(p);
  if (loc.kind == Location::Kind::kOnEdge) {
    split_edge(loc.tri, loc.edge, v);
  } else {
    split_triangle(loc.tri, v);
  }
  restore_delaunay(v);
  last_vertex_ = v;
  return v;
}

// ---------------------------------------------------------------------------
// Runs of insertions

// The remembered runs (with this budget) that begin at p.
void ConstrainedTriangulation::begin_resumption(PlanePoint p) {
  RunMemory& memory = run_memory();
  Resumption r;
  {
    const std::lock_guard<std::mutex> hold(memory.lock);
    for (const std::shared_ptr<const RememberedCdtRun>& run : memory.runs) {
      if (run->budget == work_budget_ && run->walk_budget == walk_budget_ &&
          same_point(run->points.front(), p))
        r.live.push_back(run);
    }
  }
  if (!r.live.empty()) resumption_ = std::move(r);
}

// The answer of the runs still matching when their next point is p; none
// (and the triangulation settled) when none of them goes on with p.
std::optional<CdtVertex> ConstrainedTriangulation::resume_step(PlanePoint p) {
  Resumption& r = *resumption_;
  const std::size_t m = r.matched;
  std::erase_if(r.live, [&](const std::shared_ptr<const RememberedCdtRun>& run) {
    return !same_point(run->points[m], p);
  });
  if (r.live.empty()) {
    settle();
    return std::nullopt;
  }
  // The live runs agree on every point so far, so on every answer.
  const CdtVertex v = r.live.front()->answers[m];
  if (v == points_.size()) points_.push_back(p);
  r.matched = m + 1;
  std::erase_if(r.live, [&](const std::shared_ptr<const RememberedCdtRun>& run) {
    if (run->points.size() != r.matched) return false;
    r.settled = run;
    return true;
  });
  if (r.live.empty()) settle();
  return v;
}

void ConstrainedTriangulation::settle(bool noted) {
  if (!resumption_) return;
  const Resumption r = std::move(*resumption_);
  resumption_.reset();
  std::size_t start = 0;
  if (r.settled) {
    std::vector<PlanePoint> points = std::move(run_points_);
    std::vector<CdtVertex> answers = std::move(run_answers_);
    const std::size_t capacity = points_.capacity();
    *this = r.settled->triangulation;
    points_.reserve(capacity);
    run_points_ = std::move(points);
    run_answers_ = std::move(answers);
    start = r.settled->points.size();
    resumed_length_ = start;
  } else {
    points_.clear();
  }
  if (r.settled && noted) {
    RunMemory& memory = run_memory();
    const std::lock_guard<std::mutex> hold(memory.lock);
    ++memory.counts.resumed;
    memory.counts.answered += start;
    for (auto it = memory.runs.begin(); it != memory.runs.end(); ++it) {
      if (*it == r.settled) {
        memory.runs.splice(memory.runs.begin(), memory.runs, it);
        break;
      }
    }
  }
  // The calls matched past the settled run (all of them without one) are
  // made now, and must answer as the runs did.
  for (std::size_t k = start; k < r.matched; ++k) {
    if (insert_point(run_points_[k]) != run_answers_[k]) {
      broken("a remembered run of insertions answers differently");
    }
  }
}

void ConstrainedTriangulation::end_insertion_run(bool remember) {
  if (!insertions_only_) return;
  settle();
  insertions_only_ = false;
  std::vector<PlanePoint> points = std::move(run_points_);
  std::vector<CdtVertex> answers = std::move(run_answers_);
  run_points_ = {};
  run_answers_ = {};
  // A state copied from a run and left as it was is remembered already.
  if (!remember || points.size() < kRememberedRunMin || points.size() == resumed_length_) return;
  auto run = std::make_shared<RememberedCdtRun>();
  run->triangulation = *this;
  run->triangulation.insertions_only_ = true;
  run->triangulation.resumed_length_ = 0;
  run->budget = work_budget_;
  run->walk_budget = walk_budget_;
  run->bytes = sizeof(RememberedCdtRun) + points.size() * (sizeof(PlanePoint) + sizeof(CdtVertex)) +
               points_.size() * (sizeof(PlanePoint) + sizeof(std::uint32_t)) +
               tris_.size() * sizeof(Tri) + flip_stack_.size() * sizeof(std::uint32_t) +
               line_order_.size() * 64;
  run->points = std::move(points);
  run->answers = std::move(answers);
  if (run->bytes > kRememberedBytes / 4) return;
  RunMemory& memory = run_memory();
  const std::lock_guard<std::mutex> hold(memory.lock);
  memory.bytes += run->bytes;
  memory.runs.push_front(std::move(run));
  ++memory.counts.remembered;
  while (memory.bytes > kRememberedBytes || memory.runs.size() > kRememberedRuns) {
    memory.bytes -= memory.runs.back()->bytes;
    memory.runs.pop_back();
  }
}

template <class F>
auto ConstrainedTriangulation::settled_answer(F&& read) const {
  if (!resumption_) return read(*this);
  ConstrainedTriangulation copy(*this);
  copy.settle(false);
  return read(copy);
}

// ---------------------------------------------------------------------------
// Collinear phase

std::optional<CdtVertex> ConstrainedTriangulation::insert_collinear(
    PlanePoint p) {
  const std::pair<double, double> key{p.x, p.y};
  if (auto it = line_order_.find(key); it != line_order_.end()) {
    return it->second;
  }
  if (points_.size() >= 2 && orient2d(points_[0], points_[1], p) != 0) {
    const CdtVertex v = push_point(p);
    build_first_triangles(v);
    return v;
  }
  const CdtVertex v = push_point(p);
  const auto pos = line_order_.emplace(key, v).first;
  // A vertex between two neighbours joined by a constraint splits it.
  if (pos != line_order_.begin() && std::next(pos) != line_order_.end()) {
    const CdtVertex l = std::prev(pos)->second;
    const CdtVertex r = std::next(pos)->second;
    if (line_constraints_.erase({std::min(l, r), std::max(l, r)}) > 0) {
      line_constraints_.insert({std::min(l, v), std::max(l, v)});
      line_constraints_.insert({std::min(v, r), std::max(v, r)});
    }
  }
  last_vertex_ = v;
  return v;
}

void ConstrainedTriangulation::build_first_triangles(CdtVertex apex) {
  std::vector<CdtVertex> chain;
  chain.reserve(line_order_.size());
  for (const auto& entry : line_order_) chain.push_back(entry.second);
  if (orient2d(points_[chain.front()], points_[chain.back()], points_[apex]) < 0) {
    std::reverse(chain.begin(), chain.end());
  }
  // The chain runs with the apex on its left: a fan of real triangles, a
  // ghost below every chain edge and one beyond each of the two fan sides.
  const std::size_t k = chain.size();
  for (std::size_t i = 0; i + 1 < k; ++i) {
    set_tri(new_tri(), chain[i], chain[i + 1], apex);
  }
  for (std::size_t i = 0; i + 1 < k; ++i) {
    set_tri(new_tri(), chain[i + 1], chain[i], kGhost);
  }
  set_tri(new_tri(), apex, chain.back(), kGhost);
  set_tri(new_tri(), chain.front(), apex, kGhost);

  std::map<std::uint64_t, std::pair<std::uint32_t, int>> edges;
  for (std::uint32_t t = 0; t < tris_.size(); ++t) {
    for (int i = 0; i < 3; ++i) {
      edges[edge_key(tris_[t].v[nx(i)], tris_[t].v[pv(i)])] = {t, i};
    }
  }
  for (std::uint32_t t = 0; t < tris_.size(); ++t) {
    for (int i = 0; i < 3; ++i) {
      const auto& other = edges.at(edge_key(tris_[t].v[pv(i)], tris_[t].v[nx(i)]));
      tris_[t].n[i] = other.first;
      tris_[t].ni[i] = static_cast<std::uint8_t>(other.second);
    }
    note_vertices(t);
  }
  for (const auto& [l, r] : line_constraints_) {
    auto it = edges.find(edge_key(l, r));
    if (it == edges.end()) it = edges.find(edge_key(r, l));
    if (it == edges.end()) broken("collinear constraint without an edge");
    set_constrained(it->second.first, it->second.second, true);
  }
  line_order_.clear();
  line_constraints_.clear();
  last_vertex_ = apex;
}

std::vector<CdtEdge> ConstrainedTriangulation::add_collinear_constraint(
    CdtVertex a, CdtVertex b) {
  const auto ia = line_order_.find({points_[a].x, points_[a].y});
  const auto ib = line_order_.find({points_[b].x, points_[b].y});
  if (ia == line_order_.end() || ib == line_order_.end()) {
    broken("collinear vertex missing from the line order");
  }
  const bool forward = ia->first < ib->first;
  std::vector<CdtEdge> created;
  for (auto it = ia; it != ib;) {
    const auto next = forward ? std::next(it) : std::prev(it);
    const CdtVertex x = it->second;
    const CdtVertex y = next->second;
    if (line_constraints_.insert({std::min(x, y), std::max(x, y)}).second) {
      created.push_back({x, y});
    }
    it = next;
  }
  return created;
}

// ---------------------------------------------------------------------------
// Point location

// The walk starts at the last inserted vertex, unless one of about n^(1/3)
// sampled vertices lies nearer to p: ordered input (boundary loops, grid
// rows) keeps its short walks, random input avoids walks of length sqrt(n).
CdtVertex ConstrainedTriangulation::walk_start(PlanePoint p) {
  const auto distance2 = [p](PlanePoint q) {
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    return dx * dx + dy * dy;
  };
  CdtVertex start = last_vertex_;
  double best = distance2(points_[start]);
  const std::size_t n = points_.size();
  // The least count whose cube reaches n; vertices are only ever added, so
  // the count found for fewer vertices is where the search resumes.
  while (walk_samples_ * walk_samples_ * walk_samples_ < n) ++walk_samples_;
  const std::size_t samples = walk_samples_;
  if (samples < 4) return start;
  // r % n for 32-bit r and n by one multiplication with a reciprocal taken
  // once per walk (exact for all such values; Lemire, Kaser and Kurz 2019),
  // instead of a division per sample.
  const auto divisor = static_cast<std::uint32_t>(n);  // n < 2^32: a vertex index
  const std::uint64_t reciprocal = std::numeric_limits<std::uint64_t>::max() / divisor + 1;
  for (std::size_t k = 0; k < samples; ++k) {
    const std::uint64_t low = reciprocal * next_random();
    __extension__ using Wide = unsigned __int128;
    const auto v = static_cast<CdtVertex>((static_cast<Wide>(low) * divisor) >> 64);
    const double d = distance2(points_[v]);
    if (d < best) {
      best = d;
      start = v;
    }
  }
  return start;
}

// The walk keeps the random state in a local and the differences of the
// present triangle's corners from p in registers: a triangle entered through
// one edge shares that edge's two corners with the one before, so a step
// takes one new difference (its third corner) for the orientation tests of
// the two edges left, each the filter of orient2d on the same rounded
// differences. The draws (one next_random() per step), the order of the
// tests and so every path are as in a plain walk that tests each edge with
// orient2d in a pseudo-randomly rotated order and leaves through the first
// edge that has p strictly beyond it.
ConstrainedTriangulation::Location ConstrainedTriangulation::locate(PlanePoint p) {
  std::uint32_t t = vertex_tri_[walk_start(p)];
  const std::size_t limit = 2 * tris_.size() + 64;
  const Tri* const tri = tris_.data();
  const PlanePoint* const at_point = points_.data();
  std::uint64_t state = walk_state_;
  const auto draw = [&state]() {
    state = state * kWalkMultiplier + kWalkIncrement;
    return static_cast<int>(static_cast<std::uint32_t>(state >> 33) % 3);
  };
  // The orientation of p against the edge from a to b, from the
  // differences of a and b from p.
  const auto side = [&](CdtVertex a, double ax, double ay, CdtVertex b, double bx, double by) {
    const int sign = orient2d_filtered_differences(ax, ay, bx, by);
    return sign != 0 ? sign : orient2d_unfiltered(at_point[a], at_point[b], p);
  };
  // The edges crossed so far (a walk that crosses none counts one).
  std::size_t step = 1;
  const auto leave = [&](const Tri& tr, int i, unsigned zeros) -> Location {
    walk_state_ = state;
    walked_ += step;
    if (i >= 0) return {Location::Kind::kOutside, tr.n[i], -1, kGhost};
    if (zeros == 0) return {Location::Kind::kInside, static_cast<std::uint32_t>(&tr - tri), -1, kGhost};
    // One edge: p lies inside it. Two: on the corner they share, the one
    // opposite the edge whose bit is clear.
    if ((zeros & (zeros - 1)) == 0) {
      return {Location::Kind::kOnEdge, static_cast<std::uint32_t>(&tr - tri),
              std::countr_zero(zeros), kGhost};
    }
    return {Location::Kind::kOnVertex, static_cast<std::uint32_t>(&tr - tri), -1,
            tr.v[std::countr_zero(~zeros & 7U)]};
  };
  const auto is_ghost_tri = [](const Tri& tr) {
    return tr.v[0] == kGhost || tr.v[1] == kGhost || tr.v[2] == kGhost;
  };
  // The first step tests all three edges. Then t is entered through edge j,
  // whose corners a = v[pv(j)] and b = v[nx(j)] (differences A and B) it
  // shares with the triangle before; its edges left are nx(j), from a to the
  // third corner w, and pv(j), from w to b.
  CdtVertex a;
  CdtVertex b;
  double ax, ay, bx, by;
  int j;
  {
    const Tri& tr = tri[t];
    double dx[3], dy[3];
    for (int k = 0; k < 3; ++k) {
      dx[k] = at_point[tr.v[k]].x - p.x;
      dy[k] = at_point[tr.v[k]].y - p.y;
    }
    int i = draw();
    unsigned zeros = 0;
    int crossed = -1;
    for (int k = 0; k < 3; ++k, i = nx(i)) {
      const int o = side(tr.v[nx(i)], dx[nx(i)], dy[nx(i)], tr.v[pv(i)], dx[pv(i)], dy[pv(i)]);
      if (o < 0) {
        crossed = i;
        break;
      }
      if (o == 0) zeros |= 1U << i;
    }
    if (crossed < 0) return leave(tr, -1, zeros);
    if (is_ghost_tri(tri[tr.n[crossed]])) return leave(tr, crossed, 0);
    a = tr.v[nx(crossed)];
    ax = dx[nx(crossed)];
    ay = dy[nx(crossed)];
    b = tr.v[pv(crossed)];
    bx = dx[pv(crossed)];
    by = dy[pv(crossed)];
    j = tr.ni[crossed];
    t = tr.n[crossed];
  }
  for (; step < limit; ++step) {
    const Tri& tr = tri[t];
    const CdtVertex w = tr.v[j];
    const double wx = at_point[w].x - p.x;
    const double wy = at_point[w].y - p.y;
    const int jn = nx(j);
    const int jp = pv(j);
    // Rotated order from the draw, `from` (edge j) skipped: pv(j) first
    // only when the draw falls on it.
    const bool prev_first = draw() == jp;
    unsigned zeros = 0;
    int crossed = -1;
    if (prev_first) {
      const int o = side(w, wx, wy, b, bx, by);
      if (o < 0) {
        crossed = jp;
      } else {
        if (o == 0) zeros |= 1U << jp;
        const int o2 = side(a, ax, ay, w, wx, wy);
        if (o2 < 0) crossed = jn;
        if (o2 == 0) zeros |= 1U << jn;
      }
    } else {
      const int o = side(a, ax, ay, w, wx, wy);
      if (o < 0) {
        crossed = jn;
      } else {
        if (o == 0) zeros |= 1U << jn;
        const int o2 = side(w, wx, wy, b, bx, by);
        if (o2 < 0) crossed = jp;
        if (o2 == 0) zeros |= 1U << jp;
      }
    }
    if (crossed < 0) return leave(tr, -1, zeros);
    if (is_ghost_tri(tri[tr.n[crossed]])) return leave(tr, crossed, 0);
    // Across edge nx(j) (a to w) the shared corners are a and w; across
    // pv(j) (w to b), w and b.
    if (crossed == jn) {
      b = w;
      bx = wx;
      by = wy;
    } else {
      a = w;
      ax = wx;
      ay = wy;
    }
    j = tr.ni[crossed];
    t = tr.n[crossed];
  }
  walk_state_ = state;
  // The scan looks at every triangle.
  walked_ += limit + tris_.size();
  return locate_by_scan(p);
}

ConstrainedTriangulation::Location ConstrainedTriangulation::locate_by_scan(
    PlanePoint p) const {
  for (std::uint32_t t = 0; t < tris_.size(); ++t) {
    if (is_ghost(t)) continue;
    const Tri& tr = tris_[t];
    int zeros[3];
    int zero_count = 0;
    bool inside = true;
    for (int i = 0; i < 3 && inside; ++i) {
      const int o = orient2d(points_[tr.v[nx(i)]], points_[tr.v[pv(i)]], p);
      if (o < 0) inside = false;
      if (o == 0) zeros[zero_count++] = i;
    }
    if (!inside) continue;
    if (zero_count == 0) return {Location::Kind::kInside, t, -1, kGhost};
    if (zero_count == 1) return {Location::Kind::kOnEdge, t, zeros[0], kGhost};
    return {Location::Kind::kOnVertex, t, -1, tr.v[3 - zeros[0] - zeros[1]]};
  }
  for (std::uint32_t t = 0; t < tris_.size(); ++t) {
    if (!is_ghost(t)) continue;
    const int k = corner_index(t, kGhost);
    const Tri& tr = tris_[t];
    if (orient2d(points_[tr.v[nx(k)]], points_[tr.v[pv(k)]], p) > 0) {
      return {Location::Kind::kOutside, t, -1, kGhost};
    }
  }
  broken("point location failed");
}

// ---------------------------------------------------------------------------
// Point insertion

// t = (a, b, c) becomes (p, b, c), (p, c, a), (p, a, b); works for a ghost t
// whose open region holds p as well.
void ConstrainedTriangulation::split_triangle(std::uint32_t t, CdtVertex p) {
  // The two new slots at the end, as two calls of new_tri would give them;
  // then every field written once through a local pointer (one-byte stores
  // through the vector would reload its storage at every step).
  const std::size_t first = tris_.size();
  if (first + 1 >= kNoTri) broken("triangle index overflow");
  tris_.resize(first + 2);
  Tri* const tri = tris_.data();
  const auto t1 = static_cast<std::uint32_t>(first);
  const auto t2 = static_cast<std::uint32_t>(first + 1);
  const Tri old = tri[t];
  const CdtVertex a = old.v[0];
  const CdtVertex b = old.v[1];
  const CdtVertex c = old.v[2];
  tri[t].v = {p, b, c};
  tri[t].n = {old.n[0], t1, t2};
  tri[t].ni = {old.ni[0], 2, 1};
  tri[t].constrained = static_cast<std::uint8_t>(old.constrained & 1U);
  tri[t1].v = {p, c, a};
  tri[t1].n = {old.n[1], t2, t};
  tri[t1].ni = {old.ni[1], 2, 1};
  tri[t1].constrained = static_cast<std::uint8_t>((old.constrained >> 1) & 1U);
  tri[t2].v = {p, a, b};
  tri[t2].n = {old.n[2], t, t1};
  tri[t2].ni = {old.ni[2], 2, 1};
  tri[t2].constrained = static_cast<std::uint8_t>((old.constrained >> 2) & 1U);
  tri[old.n[1]].n[old.ni[1]] = t1;
  tri[old.n[1]].ni[old.ni[1]] = 0;
  tri[old.n[2]].n[old.ni[2]] = t2;
  tri[old.n[2]].ni[old.ni[2]] = 0;
  // Notes in the order t, t1, t2 (p is never the ghost).
  std::uint32_t* const at = vertex_tri_.data();
  if (b != kGhost && c != kGhost) {
    at[p] = t;
    at[b] = t;
    at[c] = t;
  }
  if (c != kGhost && a != kGhost) {
    at[p] = t1;
    at[c] = t1;
    at[a] = t1;
  }
  if (a != kGhost && b != kGhost) {
    at[p] = t2;
    at[a] = t2;
    at[b] = t2;
  }
  push_flip(t);
  push_flip(t1);
  push_flip(t2);
}

// Edge i of t (from u to v, apex a) holds p; the triangle across it has apex
// b. The four triangles (p, a, u), (p, v, a), (p, b, v), (p, u, b) replace
// the two; both halves of the edge keep its constraint bit.
void ConstrainedTriangulation::split_edge(std::uint32_t t, int i, CdtVertex p) {
  const Tri old_t = tris_[t];
  const CdtVertex a = old_t.v[i];
  const CdtVertex u = old_t.v[nx(i)];
  const CdtVertex v = old_t.v[pv(i)];
  const std::uint32_t t2 = old_t.n[i];
  const Tri old_t2 = tris_[t2];
  const int j = old_t.ni[i];
  const CdtVertex b = old_t2.v[j];
  const bool split_constraint = (old_t.constrained >> i) & 1U;

  const std::uint32_t n_au = old_t.n[pv(i)];
  const std::uint32_t n_va = old_t.n[nx(i)];
  const std::uint32_t n_bv = old_t2.n[pv(j)];
  const std::uint32_t n_ub = old_t2.n[nx(j)];
  const bool f_au = (old_t.constrained >> pv(i)) & 1U;
  const bool f_va = (old_t.constrained >> nx(i)) & 1U;
  const bool f_bv = (old_t2.constrained >> pv(j)) & 1U;
  const bool f_ub = (old_t2.constrained >> nx(j)) & 1U;
  const int j_au = old_t.ni[pv(i)];
  const int j_va = old_t.ni[nx(i)];
  const int j_bv = old_t2.ni[pv(j)];
  const int j_ub = old_t2.ni[nx(j)];

  const std::uint32_t q1 = t;
  const std::uint32_t q2 = new_tri();
  const std::uint32_t q3 = t2;
  const std::uint32_t q4 = new_tri();
  set_tri(q1, p, a, u);
  set_tri(q2, p, v, a);
  set_tri(q3, p, b, v);
  set_tri(q4, p, u, b);
  link(q1, 0, n_au, j_au);
  link(q2, 0, n_va, j_va);
  link(q3, 0, n_bv, j_bv);
  link(q4, 0, n_ub, j_ub);
  link(q1, 1, q4, 2);
  link(q1, 2, q2, 1);
  link(q2, 2, q3, 1);
  link(q3, 2, q4, 1);
  const auto bit = [](bool on, int k) {
    return static_cast<std::uint8_t>(on ? 1U << k : 0U);
  };
  if (split_constraint) {
    constraint_log_.emplace_back(undirected_key(u, v), false);
    constraint_log_.emplace_back(undirected_key(u, p), true);
    constraint_log_.emplace_back(undirected_key(p, v), true);
  }
  tris_[q1].constrained = bit(f_au, 0) | bit(split_constraint, 1);
  tris_[q2].constrained = bit(f_va, 0) | bit(split_constraint, 2);
  tris_[q3].constrained = bit(f_bv, 0) | bit(split_constraint, 1);
  tris_[q4].constrained = bit(f_ub, 0) | bit(split_constraint, 2);
  for (std::uint32_t q : {q1, q2, q3, q4}) {
    note_vertices(q);
    push_flip(q);
  }
}

// Lawson flips around the new vertex p. Every triangle on the stack has p
// at corner 0; its edge 0 (x -> y, opposite p) is flipped when the vertex w
// across it lies in the open circumcircle of (p, x, y), for a ghost triangle
// in the half-plane beyond its hull edge, never when it is a constraint. A
// flip turns t = (p, x, y) and its neighbour u = (w, y, x) into (p, x, w) and
// (p, w, y) and stacks both, t below u.
//
// The test and the flip share one read of the two triangles, and every
// access goes through local pointers: a flip makes no triangle, so the
// triangle and vertex storage stay put for the whole loop, while the
// one-byte stores (neighbour edge indices, constraint bits) may alias
// anything and would otherwise reload each vector's storage, and the work
// count, at every step. The stack lives in flip_stack_'s storage with its
// height in a register (grown only when a flip would overrun it), and the
// in-circle filter reads the coordinates straight from the point storage;
// the exact stages, which a few tests in a thousand reach, take their points
// in a call kept out of the loop.
void ConstrainedTriangulation::restore_delaunay(CdtVertex p) {
  Tri* const tri = tris_.data();
  const PlanePoint* const at_point = points_.data();
  std::uint32_t* const at_tri = vertex_tri_.data();
  const double px = at_point[p].x;
  const double py = at_point[p].y;
  const std::size_t first = flip_height_;
  std::size_t height = first;
  std::uint32_t* stack = flip_stack_.data();
  std::size_t room = flip_stack_.size();
  std::uint64_t flips = 0;
  while (height > 0) {
    const std::uint32_t t = stack[--height];
    Tri& tt = tri[t];
    if (tt.v[0] != p) broken("flip queue out of step");
    const CdtVertex x = tt.v[1];
    const CdtVertex y = tt.v[2];
    const std::uint32_t u = tt.n[0];
    const int j = tt.ni[0];
    Tri& tu = tri[u];
    const CdtVertex w = tu.v[j];
    bool flip;
    if (x == kGhost || y == kGhost || w == kGhost) [[unlikely]] {
      flip = ghost_edge_flips(at_point, p, x, y, w);
    } else {
      const PlanePoint& at_x = at_point[x];
      const PlanePoint& at_y = at_point[y];
      const PlanePoint& at_w = at_point[w];
      int sign = incircle_filtered(px, py, at_x.x, at_x.y, at_y.x, at_y.y, at_w.x, at_w.y);
      if (sign == 0) sign = incircle_unfiltered(at_point, p, x, y, w);
      flip = sign > 0;
    }
    if (!flip) continue;
    ++flips;

    const std::uint32_t n_yp = tt.n[1];
    const int j_yp = tt.ni[1];
    const unsigned ft = tt.constrained;
    const int jx = nx(j);
    const int jy = pv(j);
    const std::uint32_t n_xw = tu.n[jx];
    const std::uint32_t n_wy = tu.n[jy];
    const int j_xw = tu.ni[jx];
    const int j_wy = tu.ni[jy];
    const unsigned fu = tu.constrained;

    // t = (p, x, w): edge 0 x-w from u, edge 1 w-p the new diagonal, edge 2
    // p-x kept with its link (so corners 0 and 1, and edge 2's link and back
    // link, stay as they are); u = (p, w, y): edge 0 w-y from u, edge 1 y-p
    // from t, edge 2 the new diagonal.
    tt.v[2] = w;
    tt.n[0] = n_xw;
    tt.n[1] = u;
    tt.ni[0] = static_cast<std::uint8_t>(j_xw);
    tt.ni[1] = 2;
    tt.constrained = static_cast<std::uint8_t>(((fu >> jx) & 1U) | (ft & 4U));
    tu.v = {p, w, y};
    tu.n = {n_wy, n_yp, t};
    tu.ni = {static_cast<std::uint8_t>(j_wy), static_cast<std::uint8_t>(j_yp), 1};
    tu.constrained = static_cast<std::uint8_t>(((fu >> jy) & 1U) | (ft & 2U));
    tri[n_xw].n[j_xw] = t;
    tri[n_xw].ni[j_xw] = 0;
    tri[n_wy].n[j_wy] = u;
    tri[n_wy].ni[j_wy] = 0;
    tri[n_yp].n[j_yp] = u;
    tri[n_yp].ni[j_yp] = 1;
    // A triangle with the ghost among its corners notes none of them (p is
    // never the ghost), and u's notes come after t's: p and w end at u when
    // u is real, x at t when t is. The four vertices differ, so each gets
    // its last note at once.
    if (w != kGhost && y != kGhost) {
      at_tri[p] = u;
      at_tri[w] = u;
      at_tri[y] = u;
      if (x != kGhost) at_tri[x] = t;
    } else if (x != kGhost && w != kGhost) {
      at_tri[p] = t;
      at_tri[x] = t;
      at_tri[w] = t;
    }
    if (height + 2 > room) {
      flip_stack_.resize(2 * room);
      stack = flip_stack_.data();
      room = flip_stack_.size();
    }
    // Stacked unless the edge opposite p is a constraint (t below u).
    if (!(fu >> jx & 1U)) stack[height++] = t;
    if (!(fu >> jy & 1U)) stack[height++] = u;
  }
  flip_height_ = 0;
  // A test per entry taken from the stack: those stacked before the loop
  // and two per flip, counted whether or not a constraint kept them off it.
  // Every entry is taken before the loop ends, so testing the budget here
  // stops exactly the insertions that a test per entry would stop.
  work_ += first + 2 * flips;
  if (work_ > work_budget_) over_budget(work_budget_);
}

// ---------------------------------------------------------------------------
// Constraints

std::optional<std::pair<std::uint32_t, int>> ConstrainedTriangulation::find_edge(
    CdtVertex s, CdtVertex b) const {
  const Tri* const tri = tris_.data();
  const std::uint32_t first = vertex_tri_[s];
  std::uint32_t t = first;
  do {
    const Tri& tr = tri[t];
    const int k = tr.v[0] == s ? 0 : tr.v[1] == s ? 1 : tr.v[2] == s ? 2 : -1;
    if (k < 0) broken("corner missing from its triangle");
    if (tr.v[nx(k)] == b) return std::pair{t, pv(k)};
    if (tr.v[pv(k)] == b) return std::pair{t, nx(k)};
    t = tr.n[nx(k)];
  } while (t != first);
  return std::nullopt;
}

std::optional<ConstrainedTriangulation::Trace> ConstrainedTriangulation::existing_edge(
    CdtVertex s, CdtVertex b) const {
  const std::optional<std::pair<std::uint32_t, int>> edge = find_edge(s, b);
  if (!edge) return std::nullopt;
  Trace trace;
  trace.end = b;
  trace.edge_tri = edge->first;
  trace.edge_idx = edge->second;
  return trace;
}

ConstrainedTriangulation::Trace ConstrainedTriangulation::trace_piece(
    CdtVertex s, CdtVertex b) const {
  // An edge s-b already there (most grid and boundary constraints) is the
  // whole piece: no other neighbour of s lies on the segment then, and no
  // triangle at s holds the segment's direction inside its angle, so the
  // search below would end at this edge, found from one of its two sides,
  // which mark alike.
  if (std::optional<Trace> along = existing_edge(s, b)) return std::move(*along);
  Trace trace;
  const PlanePoint ps = points_[s];
  const PlanePoint pb = points_[b];
  const std::uint32_t first = vertex_tri_[s];

  // Find, among the triangles around s, the edge along the segment or the
  // triangle whose opposite edge the segment crosses first.
  std::uint32_t t = first;
  int crossed = -1;
  do {
    const Tri& tr = tris_[t];
    const int k = corner_index(t, s);
    const CdtVertex x = tr.v[nx(k)];
    const CdtVertex y = tr.v[pv(k)];
    if (x != kGhost && y != kGhost) {
      const int ox = orient2d(ps, points_[x], pb);
      if (ox == 0 && same_side_along_line(ps, points_[x], pb)) {
        trace.end = x;
        trace.edge_tri = t;
        trace.edge_idx = pv(k);
        return trace;
      }
      const int oy = orient2d(ps, points_[y], pb);
      if (oy == 0 && same_side_along_line(ps, points_[y], pb)) {
        trace.end = y;
        trace.edge_tri = t;
        trace.edge_idx = nx(k);
        return trace;
      }
      if (ox > 0 && oy < 0) {
        crossed = k;
        break;
      }
    }
    t = tr.n[nx(k)];
  } while (t != first);
  if (crossed < 0) broken("constraint leaves the triangulation");

  // Walk across edges R -> L (R right of the segment, L left) until the end
  // vertex or a vertex exactly on the segment.
  CdtVertex right = tris_[t].v[nx(crossed)];
  CdtVertex left = tris_[t].v[pv(crossed)];
  trace.triangles.push_back(t);
  trace.right.push_back(right);
  trace.left.push_back(left);
  trace.crosses_constraint = is_constrained(t, crossed);
  int i = crossed;
  for (std::size_t steps = 0;; ++steps) {
    if (steps > tris_.size()) broken("constraint trace does not end");
    const std::uint32_t u = tris_[t].n[i];
    if (is_ghost(u)) broken("constraint crosses the hull");
    const CdtVertex w = tris_[u].v[tris_[t].ni[i]];
    trace.triangles.push_back(u);
    if (w == b) {
      trace.end = b;
      return trace;
    }
    const int o = orient2d(ps, pb, points_[w]);
    if (o == 0) {
      trace.end = w;
      return trace;
    }
    if (o > 0) {
      i = corner_index(u, left);
      left = w;
      trace.left.push_back(w);
    } else {
      i = corner_index(u, right);
      right = w;
      trace.right.push_back(w);
    }
    if (is_constrained(u, i)) trace.crosses_constraint = true;
    t = u;
  }
}

std::optional<std::vector<ConstrainedTriangulation::Trace>>
ConstrainedTriangulation::trace_constraint(CdtVertex a, CdtVertex b) const {
  std::vector<Trace> traces;
  for (CdtVertex s = a; s != b;) {
    if (traces.size() > points_.size()) broken("constraint pieces do not end");
    Trace trace = trace_piece(s, b);
    if (trace.crosses_constraint) return std::nullopt;
    s = trace.end;
    traces.push_back(std::move(trace));
  }
  return traces;
}

bool ConstrainedTriangulation::can_add_constraint(CdtVertex a,
                                                  CdtVertex b) const {
  check_vertex(a);
  check_vertex(b);
  if (resumption_) {
    return settled_answer(
        [&](const ConstrainedTriangulation& cdt) { return cdt.can_add_constraint(a, b); });
  }
  if (a == b || !triangulated()) return true;
  return trace_constraint(a, b).has_value();
}

std::optional<std::vector<CdtEdge>> ConstrainedTriangulation::add_constraint(
    CdtVertex a, CdtVertex b) {
  check_vertex(a);
  check_vertex(b);
  end_insertion_run(true);
  if (a == b) return std::vector<CdtEdge>{};
  if (!triangulated()) return add_collinear_constraint(a, b);
  std::vector<CdtEdge> created;
  if (!add_constraint_pieces(a, b, &created)) return std::nullopt;
  return created;
}

std::optional<std::size_t> ConstrainedTriangulation::add_constraint_count(CdtVertex a,
                                                                          CdtVertex b) {
  check_vertex(a);
  check_vertex(b);
  end_insertion_run(true);
  if (a == b) return 0;
  if (!triangulated()) return add_collinear_constraint(a, b).size();
  return add_constraint_pieces(a, b, nullptr);
}

std::optional<std::size_t> ConstrainedTriangulation::add_constraint_pieces(
    CdtVertex a, CdtVertex b, std::vector<CdtEdge>* created) {
  std::size_t count = 0;
  const auto note = [&](CdtVertex s, const Trace& trace) {
    if (!add_piece(trace, s)) return;
    ++count;
    if (created) created->push_back({s, trace.end});
  };
  // An edge a-b already there (most grid constraints) is the whole
  // constraint, one piece along it: marked without building a trace or the
  // list of pieces.
  if (const std::optional<std::pair<std::uint32_t, int>> along = find_edge(a, b)) {
    if (is_constrained(along->first, along->second)) return 0;
    set_constrained(along->first, along->second, true);
    if (created) created->push_back({a, b});
    return 1;
  }
  const std::optional<std::vector<Trace>> checked = trace_constraint(a, b);
  if (!checked) return std::nullopt;
  // A piece along an existing edge only marks it, which leaves every walk
  // as it was: the checked traces hold until a piece retriangulates its
  // cavity, and the pieces after that are traced anew.
  bool retraced = false;
  std::size_t pieces = 0;
  for (CdtVertex s = a; s != b; ++pieces) {
    if (pieces > points_.size()) broken("constraint pieces do not end");
    Trace fresh;
    if (retraced) fresh = trace_piece(s, b);
    const Trace& trace = retraced ? fresh : base::checked_at(*checked, pieces);
    if (!trace.triangles.empty()) retraced = true;
    note(s, trace);
    s = trace.end;
  }
  return count;
}

bool ConstrainedTriangulation::add_piece(const Trace& trace, CdtVertex s) {
  if (trace.triangles.empty()) {
    if (is_constrained(trace.edge_tri, trace.edge_idx)) return false;
    set_constrained(trace.edge_tri, trace.edge_idx, true);
  } else {
    retriangulate_cavity(trace, s);
  }
  return true;
}

namespace {

// Triangulates the pseudo-polygon with base a -> b and the chain of vertices
// (ordered from a to b, all strictly left of a -> b): the chain vertex c
// whose circle through a, b holds no other chain vertex forms (a, b, c), and
// the sub-chains before and after c close against a -> c and c -> b.
void triangulate_pseudo_polygon(const std::vector<PlanePoint>& points,
                                CdtVertex a, CdtVertex b,
                                const std::vector<CdtVertex>& chain,
                                std::vector<std::array<CdtVertex, 3>>& out,
                                std::uint64_t& work, std::uint64_t budget) {
  struct Task {
    CdtVertex a, b;
    std::size_t lo, hi;
  };
  std::vector<Task> tasks{{a, b, 0, chain.size()}};
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    if (task.lo >= task.hi) continue;
    work += task.hi - task.lo;
    if (work > budget) over_budget(budget);
    std::size_t c = task.lo;
    for (std::size_t m = task.lo + 1; m < task.hi; ++m) {
      if (incircle(points[task.a], points[task.b], points[chain[c]],
                   points[chain[m]]) > 0) {
        c = m;
      }
    }
    out.push_back({task.a, task.b, chain[c]});
    tasks.push_back({chain[c], task.b, c + 1, task.hi});
    tasks.push_back({task.a, chain[c], task.lo, c});
  }
}

}  // namespace

void ConstrainedTriangulation::retriangulate_cavity(const Trace& trace,
                                                    CdtVertex s) {
  const CdtVertex e = trace.end;
  const std::vector<std::uint32_t>& slots = trace.triangles;
  // Tracing, sorting and relinking the cavity cost about its size again.
  work_ += slots.size();
  std::vector<std::uint32_t> members(slots);
  std::sort(members.begin(), members.end());

  // The cavity's outer edges, keyed in their direction inside the cavity.
  struct Outer {
    std::uint64_t key;
    std::uint32_t tri;
    int edge;
  };
  std::vector<Outer> outer;
  // The constraint edges of the cavity's triangles. The piece crosses none of
  // them, so each is a side of the pseudo-polygons and comes back as an edge:
  // an outer edge, or an edge that dangles into the cavity between two of its
  // triangles (a chain that visits a vertex twice, around a vertex whose
  // whole star the piece crosses but one edge).
  std::vector<std::uint64_t> kept;
  for (std::uint32_t t : slots) {
    for (int i = 0; i < 3; ++i) {
      const CdtVertex x = tris_[t].v[nx(i)];
      const CdtVertex y = tris_[t].v[pv(i)];
      if (is_constrained(t, i)) kept.push_back(undirected_key(x, y));
      const std::uint32_t u = tris_[t].n[i];
      if (std::binary_search(members.begin(), members.end(), u)) continue;
      outer.push_back({edge_key(x, y), u, tris_[t].ni[i]});
    }
  }
  std::sort(outer.begin(), outer.end(),
            [](const Outer& l, const Outer& r) { return l.key < r.key; });
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  std::size_t kept_found = 0;

  std::vector<std::array<CdtVertex, 3>> made;
  made.reserve(slots.size());
  triangulate_pseudo_polygon(points_, s, e, trace.left, made, work_, work_budget_);
  const std::vector<CdtVertex> right(trace.right.rbegin(), trace.right.rend());
  triangulate_pseudo_polygon(points_, e, s, right, made, work_, work_budget_);
  if (made.size() != slots.size()) broken("cavity re-triangulation miscounted");

  struct Inner {
    std::uint64_t key;
    std::uint32_t tri;
    int edge;
  };
  std::vector<Inner> inner;
  inner.reserve(3 * slots.size());
  for (std::size_t k = 0; k < slots.size(); ++k) {
    set_tri(slots[k], made[k][0], made[k][1], made[k][2]);
    for (int i = 0; i < 3; ++i) {
      inner.push_back({edge_key(made[k][nx(i)], made[k][pv(i)]), slots[k], i});
    }
  }
  std::sort(inner.begin(), inner.end(),
            [](const Inner& l, const Inner& r) { return l.key < r.key; });
  const auto find_inner = [&](std::uint64_t key) -> const Inner* {
    const auto it = std::lower_bound(
        inner.begin(), inner.end(), key,
        [](const Inner& l, std::uint64_t k) { return l.key < k; });
    return it != inner.end() && it->key == key ? &*it : nullptr;
  };

  for (const Inner& edge : inner) {
    const CdtVertex x = tris_[edge.tri].v[nx(edge.edge)];
    const CdtVertex y = tris_[edge.tri].v[pv(edge.edge)];
    const bool twin_inside = find_inner(edge_key(y, x)) != nullptr;
    if (std::binary_search(kept.begin(), kept.end(), undirected_key(x, y))) {
      tris_[edge.tri].constrained |= static_cast<std::uint8_t>(1U << edge.edge);
      // A dangling edge is met from both sides; count it once.
      if (!twin_inside || x < y) ++kept_found;
    }
    if (twin_inside) {
      const Inner* twin = find_inner(edge_key(y, x));
      tris_[edge.tri].n[edge.edge] = twin->tri;
      tris_[edge.tri].ni[edge.edge] = static_cast<std::uint8_t>(twin->edge);
      continue;
    }
    const auto it = std::lower_bound(
        outer.begin(), outer.end(), edge.key,
        [](const Outer& l, std::uint64_t k) { return l.key < k; });
    if (it == outer.end() || it->key != edge.key) broken("cavity boundary lost");
    link(edge.tri, edge.edge, it->tri, it->edge);
  }
  if (kept_found != kept.size()) broken("cavity re-triangulation lost a constraint edge");
  const Inner* base = find_inner(edge_key(s, e));
  if (base == nullptr) broken("constraint edge missing after re-triangulation");
  set_constrained(base->tri, base->edge, true);
  for (std::uint32_t t : slots) note_vertices(t);
}

// ---------------------------------------------------------------------------
// Output and checks

std::vector<CdtTriangle> ConstrainedTriangulation::triangles() const {
  if (resumption_) {
    return settled_answer([](const ConstrainedTriangulation& cdt) { return cdt.triangles(); });
  }
  std::vector<CdtTriangle> out;
  out.reserve(tris_.size());
  for (const Tri& tr : tris_) {
    if (tr.v[0] == kGhost || tr.v[1] == kGhost || tr.v[2] == kGhost) continue;
    int r = 0;
    if (tr.v[1] < tr.v[r]) r = 1;
    if (tr.v[2] < tr.v[r]) r = 2;
    const int r1 = nx(r);
    const int r2 = pv(r);
    // The edge from corner m to corner m + 1 lies opposite corner m + 2.
    const unsigned bits = tr.constrained;
    CdtTriangle tri;
    tri.vertices = {tr.v[r], tr.v[r1], tr.v[r2]};
    tri.constrained = {((bits >> r2) & 1U) != 0, ((bits >> r) & 1U) != 0, ((bits >> r1) & 1U) != 0};
    out.push_back(tri);
  }
  return out;
}

std::size_t ConstrainedTriangulation::triangle_count() const {
  if (resumption_) {
    return settled_answer([](const ConstrainedTriangulation& cdt) { return cdt.triangle_count(); });
  }
  std::size_t count = 0;
  for (std::uint32_t t = 0; t < tris_.size(); ++t) {
    if (!is_ghost(t)) ++count;
  }
  return count;
}

std::unordered_set<std::uint64_t> ConstrainedTriangulation::constraint_edges() const {
  std::unordered_set<std::uint64_t> edges;
  for (const auto& [key, on] : constraint_log_) {
    if (on) {
      edges.insert(key);
    } else {
      edges.erase(key);
    }
  }
  return edges;
}

std::optional<std::string> ConstrainedTriangulation::structural_defect() const {
  if (resumption_) {
    return settled_answer(
        [](const ConstrainedTriangulation& cdt) { return cdt.structural_defect(); });
  }
  const auto at = [](std::uint32_t t, const char* what) {
    return std::optional<std::string>("triangle " + std::to_string(t) + ": " + what);
  };
  const std::unordered_set<std::uint64_t> constraints = constraint_edges();
  if (!triangulated()) {
    if (!constraints.empty()) return std::string("constraint edges before the first triangle");
    if (line_order_.size() != points_.size()) {
      return std::string("line order misses vertices");
    }
    for (const auto& entry : line_order_) {
      if (points_.size() >= 2 &&
          orient2d(points_[0], points_[1], points_[entry.second]) != 0) {
        return std::string("untriangulated vertices are not collinear");
      }
    }
    return std::nullopt;
  }
  if (!line_order_.empty() || !line_constraints_.empty()) {
    return std::string("collinear phase data left over");
  }
  std::size_t ghosts = 0;
  std::size_t flagged_sides = 0;
  for (std::uint32_t t = 0; t < tris_.size(); ++t) {
    const Tri& tr = tris_[t];
    int ghost_corners = 0;
    for (int i = 0; i < 3; ++i) {
      if (tr.v[i] == kGhost) {
        ++ghost_corners;
      } else if (tr.v[i] >= points_.size()) {
        return at(t, "corner out of range");
      }
    }
    if (ghost_corners > 1) return at(t, "more than one ghost corner");
    if (tr.v[0] == tr.v[1] || tr.v[1] == tr.v[2] || tr.v[2] == tr.v[0]) {
      return at(t, "repeated corner");
    }
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t u = tr.n[i];
      if (u >= tris_.size()) return at(t, "neighbour out of range");
      int j = -1;
      for (int m = 0; m < 3; ++m) {
        if (tris_[u].v[nx(m)] == tr.v[pv(i)] && tris_[u].v[pv(m)] == tr.v[nx(i)]) j = m;
      }
      if (j < 0) return at(t, "neighbour lacks the shared edge");
      if (tris_[u].n[j] != t) return at(t, "neighbour does not point back");
      if (tr.ni[i] != j) return at(t, "neighbour's edge index is stale");
      if (is_constrained(u, j) != is_constrained(t, i)) {
        return at(t, "constraint bit differs across an edge");
      }
      if (is_constrained(t, i) && (tr.v[nx(i)] == kGhost || tr.v[pv(i)] == kGhost)) {
        return at(t, "constrained ghost edge");
      }
      if (is_constrained(t, i)) {
        ++flagged_sides;
        if (constraints.count(undirected_key(tr.v[nx(i)], tr.v[pv(i)])) == 0) {
          return at(t, "constraint flag on an edge that is no constraint");
        }
      }
    }
    if (ghost_corners == 0) {
      if (orient2d(points_[tr.v[0]], points_[tr.v[1]], points_[tr.v[2]]) <= 0) {
        return at(t, "not counter-clockwise");
      }
      for (int i = 0; i < 3; ++i) {
        const std::uint32_t u = tr.n[i];
        if (is_constrained(t, i) || is_ghost(u)) continue;
        const CdtVertex w = tris_[u].v[edge_index(u, tr.v[pv(i)], tr.v[nx(i)])];
        if (incircle(points_[tr.v[0]], points_[tr.v[1]], points_[tr.v[2]],
                     points_[w]) > 0) {
          return at(t, "unconstrained edge not locally Delaunay");
        }
      }
    } else {
      ++ghosts;
      // Ghost (y, x, g) of hull edge x -> y; the ghost across x-g belongs to
      // the hull edge w -> x. The hull must not turn right at x.
      const int k = corner_index(t, kGhost);
      const CdtVertex y = tr.v[nx(k)];
      const CdtVertex x = tr.v[pv(k)];
      const std::uint32_t prev = tr.n[nx(k)];
      if (!is_ghost(prev)) return at(t, "hull ring broken");
      const Tri& pt = tris_[prev];
      CdtVertex w = kGhost;
      for (CdtVertex c : pt.v) {
        if (c != x && c != kGhost) w = c;
      }
      if (w == kGhost || orient2d(points_[w], points_[x], points_[y]) < 0) {
        return at(t, "hull not convex");
      }
    }
  }
  for (CdtVertex v = 0; v < points_.size(); ++v) {
    const std::uint32_t t = vertex_tri_[v];
    if (t >= tris_.size() || is_ghost(t)) {
      return "vertex " + std::to_string(v) + " has no real triangle";
    }
    const auto& c = tris_[t].v;
    if (c[0] != v && c[1] != v && c[2] != v) {
      return "vertex " + std::to_string(v) + " points at a triangle without it";
    }
  }
  // Every flagged edge is a constraint and has two flagged sides, so equal
  // counts mean that no constraint edge lost its flag (or its edge).
  if (flagged_sides != 2 * constraints.size()) {
    return std::to_string(constraints.size() - flagged_sides / 2) +
           " constraint edges lost their flag or their edge";
  }
  // Euler: with h hull vertices there are 2V - h - 2 real triangles and h
  // ghosts, so 2V - 2 in all.
  if (tris_.size() + 2 != 2 * points_.size()) {
    return std::string("triangle count breaks Euler's formula");
  }
  return std::nullopt;
}

}  // namespace vantorel::kernel::meshing

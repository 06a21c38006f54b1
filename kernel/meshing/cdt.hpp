#pragma once
// Constrained Delaunay triangulation of points in the parameter plane.
//
// Vertices get dense 32-bit indices in insertion order; a point at exactly the
// position of an existing vertex gets that vertex's index. Constraint edges
// are kept as edges of the triangulation: a constraint is split at every
// vertex lying exactly on it, and a later vertex inserted exactly on a
// constraint edge splits it into two constraint edges. Every edge that is not
// a constraint is locally Delaunay (exact in-circle test), which makes the
// whole triangulation the constrained Delaunay triangulation of its vertices
// and constraints. All geometric decisions use the exact predicates of
// predicates.hpp; the result depends only on the sequence of calls.
//
// Because of that, the state after a run of insertions is remembered, and a
// later triangulation whose first calls repeat such a run is answered from
// it: while its insertions match a remembered run's points bit for bit they
// take the run's answers without any work, and at the first call that is no
// longer a repetition the remembered state is copied in (or, when no run was
// matched to its end, the matched insertions are made after all), so every
// answer and every later result are those of the calls made one by one. A
// run is remembered when its insertions end (at the first call that changes
// the triangulation otherwise, its first constraint): a face's boundary
// points, of which the next cut of the same face repeats all but the new
// hole's. Remembered runs are shared by every thread and dropped least
// recently used first past a fixed budget.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/meshing/predicates.hpp"

namespace vantorel::kernel::meshing {

using CdtVertex = std::uint32_t;

// An edge between two vertices, in the direction the call that produced it
// states.
struct CdtEdge {
  CdtVertex from = 0;
  CdtVertex to = 0;
  friend bool operator==(const CdtEdge&, const CdtEdge&) = default;
};

// One inner triangle: its vertices in counter-clockwise order, and for each
// edge k (from vertices[k] to vertices[(k + 1) % 3]) whether it is a
// constraint.
struct CdtTriangle {
  std::array<CdtVertex, 3> vertices{};
  std::array<bool, 3> constrained{};

  CdtEdge edge(int k) const { return {vertices[k], vertices[(k + 1) % 3]}; }
};

// The work one triangulation may spend restoring the Delaunay property: an
// in-circle test per flip candidate after a point insertion, and for the
// cavities its constraints cut, k (tracing, sorting, relinking) plus up to
// k²/2 tests to fill a cavity of k triangles. An ordinary face (a grid of
// 60,000 points and its boundary) spends a few million, while a boundary
// strung along a sliver (a control point thrown 10^10 away) makes every step
// sweep the whole grid and would run for hours. Ten times the ordinary
// spending (a fraction of a second of fast tests, seconds of exact ones):
// past it the triangulation stops (a panic naming the budget), and the face
// it was meshing is dropped with that reason.
inline constexpr std::uint64_t kTriangulationWorkBudget = std::uint64_t{1} << 25;

// The steps one triangulation may walk locating the points it inserts (a
// triangle entered, or one looked at by the scan a walk falls back on).
// Points given in order (loops, grid rows) walk a few steps each from the
// last one, so an ordinary face walks well under a million. A grid whose
// cells are 10^14 times taller than wide (a surface stretched by a weight
// that lost its decimal point) sends the walk along whole rows: thousands
// of steps for each of millions of points, for minutes, while every
// insertion still flips little. Sixty-four million steps, twice the
// in-circle budget, leave ordinary faces far inside it (a grid of 16,000
// points walks under 2^17) and stop such a thin grid after a million or so
// points, some seconds in. Past them the triangulation stops (a panic
// naming the budget), and the face it was meshing is dropped with that
// reason.
inline constexpr std::uint64_t kPointLocationBudget = std::uint64_t{1} << 26;

// Counts since the process started (or the last clear): runs of insertions
// remembered, triangulations resumed from one, and insertions answered from
// remembered runs without work.
struct RememberedTriangulationCounts {
  std::uint64_t remembered = 0;
  std::uint64_t resumed = 0;
  std::uint64_t answered = 0;
};

RememberedTriangulationCounts remembered_triangulation_counts();

// Drops every remembered run and sets the counts to zero (tests, benchmarks).
void clear_remembered_triangulations();

// A triangulation as a run of insertions left it (cdt.cpp).
struct RememberedCdtRun;

class ConstrainedTriangulation {
 public:
  ConstrainedTriangulation() = default;
  // With another work budget than kTriangulationWorkBudget, or another
  // walking budget than kPointLocationBudget (tests of the accounting spend
  // small ones).
  explicit ConstrainedTriangulation(std::uint64_t work_budget,
                                    std::uint64_t walk_budget = kPointLocationBudget)
      : work_budget_(work_budget), walk_budget_(walk_budget) {}

  // Inserts a point. Returns the index of the new vertex, or of the vertex
  // already at exactly this position; none when a coordinate is not finite or
  // outside the range the exact predicates support (is_supported_coordinate).
  // Panics when the triangulation would need a vertex index of 2^32 - 1 or
  // more.
  std::optional<CdtVertex> insert(PlanePoint p);

  // Makes room for `vertices` vertices in all (and their triangles), so that
  // inserting up to that many moves no storage. Changes no result.
  void reserve(std::size_t vertices);

  std::size_t vertex_count() const { return points_.size(); }
  // Panics when v is not a vertex index.
  PlanePoint position(CdtVertex v) const {
    if (v >= points_.size()) check_vertex(v);
    return points_[v];
  }

  // Whether the constraint a-b can be added: false exactly when the segment
  // would cross the interior of an existing constraint edge at a point that
  // is no vertex. Panics when a or b is not a vertex index.
  bool can_add_constraint(CdtVertex a, CdtVertex b) const;

  // Adds the constraint a-b, split at the vertices lying exactly on it.
  // Returns the constraint edges it created, in order from a to b and each
  // directed towards b (empty when all pieces already were constraints, or
  // a = b); none, with nothing changed, when the segment would cross an
  // existing constraint. Panics when a or b is not a vertex index.
  std::optional<std::vector<CdtEdge>> add_constraint(CdtVertex a, CdtVertex b);
  // The same as add_constraint, answering only how many constraint edges it
  // created (for callers that need no list of them).
  std::optional<std::size_t> add_constraint_count(CdtVertex a, CdtVertex b);

  // The inner triangles in the triangulation's own deterministic order, each
  // listed from its smallest vertex index. Empty while the vertices are all
  // collinear.
  std::vector<CdtTriangle> triangles() const;
  std::size_t triangle_count() const;

  // A description of the first broken invariant of the internal structure,
  // none when it is sound: among others, the constraint flags must mark
  // exactly the constraint edges added so far (split at vertices inserted on
  // them). Linear in the size; meant for tests and checks.
  std::optional<std::string> structural_defect() const;

 private:
  // Triangle record. Edge i lies opposite corner i and runs from
  // v[(i + 1) % 3] to v[(i + 2) % 3]; n[i] is the triangle across it and
  // ni[i] the index of the same edge in n[i], kept with the link so that no
  // step has to search its neighbour's corners.
  struct alignas(32) Tri {
    std::array<CdtVertex, 3> v;
    std::array<std::uint32_t, 3> n;
    std::uint8_t constrained;  // bit i: edge i is a constraint
    std::array<std::uint8_t, 3> ni;
  };
  struct Location;
  struct Trace;
  // While every call so far repeats the start of remembered runs: the runs
  // still matching (all longer than `matched`), the longest one matched to
  // its end, and the count of calls matched. Only points_ is kept up to date
  // meanwhile (position and vertex_count answer from it).
  struct Resumption {
    std::vector<std::shared_ptr<const RememberedCdtRun>> live;
    std::shared_ptr<const RememberedCdtRun> settled;
    std::size_t matched = 0;
  };

  // Insertion run bookkeeping.
  CdtVertex insert_point(PlanePoint p);
  void begin_resumption(PlanePoint p);
  std::optional<CdtVertex> resume_step(PlanePoint p);
  // Brings the triangulation to the state its calls so far make; `noted`:
  // counted, and the run it copies marked as used (not for the copies
  // that answer queries).
  void settle(bool noted = true);
  // Before a call that changes more than insertions do: remembers the run
  // when worth it (`remember`) and ends the bookkeeping.
  void end_insertion_run(bool remember);
  // This triangulation, or, while resuming, a settled copy of it (for the
  // queries that read more than the vertices).
  template <class F>
  auto settled_answer(F&& read) const;

  bool triangulated() const { return !tris_.empty(); }
  bool is_ghost(std::uint32_t t) const;
  void check_vertex(CdtVertex v) const;

  // Collinear phase.
  CdtVertex push_point(PlanePoint p);
  std::optional<CdtVertex> insert_collinear(PlanePoint p);
  void build_first_triangles(CdtVertex apex);
  std::vector<CdtEdge> add_collinear_constraint(CdtVertex a, CdtVertex b);

  // Point insertion.
  CdtVertex walk_start(PlanePoint p);
  Location locate(PlanePoint p);
  Location locate_by_scan(PlanePoint p) const;
  void split_triangle(std::uint32_t t, CdtVertex p);
  void split_edge(std::uint32_t t, int i, CdtVertex p);
  void restore_delaunay(CdtVertex p);

  // Constraint insertion.
  // The edge s-b of the triangulation (a triangle holding it and the edge's
  // index there, the first met turning around s); none without one.
  std::optional<std::pair<std::uint32_t, int>> find_edge(CdtVertex s, CdtVertex b) const;
  // The piece s-b along an edge s-b of the triangulation; none without one.
  std::optional<Trace> existing_edge(CdtVertex s, CdtVertex b) const;
  Trace trace_piece(CdtVertex s, CdtVertex b) const;
  // The pieces of a-b in order, traced on the present triangulation; none
  // when one crosses a constraint. The triangulation must be triangulated.
  std::optional<std::vector<Trace>> trace_constraint(CdtVertex a, CdtVertex b) const;
  // Adds every piece; each created edge goes to `created` when given.
  // Returns the count of created edges, none when a piece would cross a
  // constraint (then nothing changed).
  std::optional<std::size_t> add_constraint_pieces(CdtVertex a, CdtVertex b,
                                                   std::vector<CdtEdge>* created);
  // Whether the piece created a constraint edge (s to trace.end).
  bool add_piece(const Trace& trace, CdtVertex s);
  void retriangulate_cavity(const Trace& trace, CdtVertex s);

  // Structure helpers.
  std::uint32_t new_tri();
  void set_tri(std::uint32_t t, CdtVertex a, CdtVertex b, CdtVertex c);
  void link(std::uint32_t t, int i, std::uint32_t u, int j);
  int edge_index(std::uint32_t t, CdtVertex x, CdtVertex y) const;
  int corner_index(std::uint32_t t, CdtVertex v) const;
  void set_constrained(std::uint32_t t, int i, bool on);
  bool is_constrained(std::uint32_t t, int i) const;
  void note_vertices(std::uint32_t t);
  void push_flip(std::uint32_t t);
  std::uint32_t next_random();

  std::vector<PlanePoint> points_;
  std::vector<Tri> tris_;
  std::vector<std::uint32_t> vertex_tri_;  // a real triangle at each vertex
  CdtVertex last_vertex_ = 0;
  std::uint64_t work_budget_ = kTriangulationWorkBudget;
  std::uint64_t work_ = 0;  // spent against work_budget_ so far
  std::uint64_t walk_budget_ = kPointLocationBudget;
  std::uint64_t walked_ = 0;  // steps spent against walk_budget_ so far
  std::uint64_t walk_state_ = 0x9e3779b97f4a7c15ULL;
  std::size_t walk_samples_ = 0;  // vertices sampled per walk start
  // Triangles whose edge 0 awaits a test: the first flip_height_ entries
  // (the storage only grows, so that pushing is a store).
  std::vector<std::uint32_t> flip_stack_;
  std::size_t flip_height_ = 0;
  // Once triangulated: every change to the set of constraint edges, in
  // order (the key of its smaller and larger vertex, and whether it became a
  // constraint), kept apart from the flags so that a lost flag can be
  // noticed. Appending costs no look-up in the grid's tens of thousands of
  // constraints; only structural_defect replays it into the set.
  std::vector<std::pair<std::uint64_t, bool>> constraint_log_;
  std::unordered_set<std::uint64_t> constraint_edges() const;

  // Before the first triangle exists (at most one position, or all positions
  // on one line): the vertices in lexicographic order of (x, y), which is an
  // order along the line, and the constraint edges between neighbours in it.
  std::map<std::pair<double, double>, CdtVertex> line_order_;
  std::set<std::pair<CdtVertex, CdtVertex>> line_constraints_;

  // While only insertions were made: their points and answers, in order.
  bool insertions_only_ = true;
  std::vector<PlanePoint> run_points_;
  std::vector<CdtVertex> run_answers_;
  std::optional<Resumption> resumption_;
  // The length of the remembered run this state was copied from (0: none).
  std::size_t resumed_length_ = 0;
};

}  // namespace vantorel::kernel::meshing

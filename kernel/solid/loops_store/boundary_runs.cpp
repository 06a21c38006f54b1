#include "kernel/solid/loops_store/boundary_runs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/geometry/bounded_nearest.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_recognition.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/solid/intersection/point_distance.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

using core::Vector3;

namespace {

// Front vertex points of every edge use, in walking direction of the use.
std::vector<Point3> boundary_vertex_points(const MeshedFace& face) {
  std::vector<Point3> out;
  for (const topology::MeshedWire& w : face.boundaries())
    for (const topology::MeshedEdge& e : w) out.push_back(e.front().point());
  return out;
}

bool finite_point(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Grid shape: about this many cells per segment, sides of at most kMaxSide
// cells, and a segment whose grown box covers more than kMaxSpan cells is
// tested for every sample instead of being listed cell by cell.
constexpr double kCellsPerSegment = 2.0;
constexpr std::size_t kMaxSide = 256;
constexpr std::size_t kMaxSpan = 64;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Where the samples of one question lie: the box of the polylines asked
// about, grown by `grow` (split pieces end at boundary vertices up to 4·tol
// beyond their polyline). `bounded` is false when some point is not finite:
// then no segment is left out for lying far away.
struct QueryBox {
  double lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
  bool bounded = true;

  void add(const Point3& p) {
    if (!finite_point(p)) {
      bounded = false;
      return;
    }
    const double c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::fmin(lo[a], c[a]);
      hi[a] = std::fmax(hi[a], c[a]);
    }
  }
  void add(const std::vector<Point3>& pts) {
    for (const Point3& p : pts) add(p);
  }
  double scale() const {
    double s = 0.0;
    for (int a = 0; a < 3; ++a) s = std::fmax(s, std::fmax(std::abs(lo[a]), std::abs(hi[a])));
    return std::isfinite(s) ? s : 0.0;
  }
};

// The boundary segments of one face that can matter to one question, binned
// into a uniform grid of cells over their boxes. A segment closer than tol
// to a sample has a point within tol of it in every coordinate, and that
// point lies in the segment's box up to the rounding of s + d·t; `reach`
// (twice tol plus a relative allowance for that rounding, and for samples
// a + d·k/4 rounding out of their polyline's box) grows every box, so a
// segment whose grown box misses the query box is left out, and each segment
// that can pass the distance test is listed in the sample's cell. The
// answers are the linear scan's: the tests are the same, only segments that
// cannot pass are skipped, and both questions asked (is any segment near, is
// any near one aligned) do not depend on the order the segments are taken
// in. So a face with many holes costs a sample only the loops beside it.
class BoundaryIndex {
 public:
  // kScan keeps every segment and leaves the grid out: every sample tests
  // every segment.
  enum Mode { kGrid, kScan };

  // The face's edge polylines are read in place, each under its curve's
  // lock, and only the kept segments are copied out. A segment's reach
  // allows for the rounding at its own size and the samples'; the grid lists
  // every kept segment with the largest reach of them.
  BoundaryIndex(const MeshedFace& face, double tol, const QueryBox& query, Mode mode = kGrid) {
    const double query_scale = query.scale();
    const bool filter = mode == kGrid && query.bounded;
    double reach = 2.0 * tol + kReachRounding * query_scale;
    for (const topology::MeshedWire& w : face.boundaries())
      for (const topology::MeshedEdge& e : w)
        e.curve_handle().read([&](const auto& curve) {
          const std::vector<Point3>& poly = curve.points;
          if (filter && edge_out_of_reach(poly, query, tol, query_scale)) return;
          for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
            const Point3& s = poly[i];
            const Point3& t = poly[i + 1];
            const double own = 2.0 * tol + kReachRounding * std::max(query_scale, std::max(size_of(s), size_of(t)));
            if (filter && std::isfinite(own) && !may_reach(s, t, query, own)) continue;
            if (std::isfinite(own)) reach = std::max(reach, own);
            segments_.push_back({s, t, poly.size() == 2});
          }
        });
    if (mode == kGrid) build(tol, reach);
  }

  std::size_t segment_count() const noexcept { return segments_.size(); }

  // Calls f(s, e, straight) for every segment that may lie within tol of p
  // (straight: its edge's mesh is that one segment), until f returns true.
  template <class F>
  bool any_candidate_of_edge(const Point3& p, F&& f) const {
    if (!gridded_ || !finite_point(p)) {
      for (const Segment& g : segments_)
        if (f(g.s, g.e, g.straight)) return true;
      return false;
    }
    for (const std::uint32_t id : always_)
      if (f(segments_[id].s, segments_[id].e, segments_[id].straight)) return true;
    const std::size_t c = cell_index(cell_of(p.x, 0), cell_of(p.y, 1), cell_of(p.z, 2));
    for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) {
      const Segment& g = segments_[ids_[k]];
      if (f(g.s, g.e, g.straight)) return true;
    }
    return false;
  }

  // Calls f(s, e) for every segment that may lie within tol of p, until f
  // returns true; returns whether it did.
  template <class F>
  bool any_candidate(const Point3& p, F&& f) const {
    if (!gridded_ || !finite_point(p)) {
      for (const Segment& g : segments_)
        if (f(g.s, g.e)) return true;
      return false;
    }
    for (const std::uint32_t id : always_)
      if (f(segments_[id].s, segments_[id].e)) return true;
    const std::size_t c = cell_index(cell_of(p.x, 0), cell_of(p.y, 1), cell_of(p.z, 2));
    for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k)
      if (f(segments_[ids_[k]].s, segments_[ids_[k]].e)) return true;
    return false;
  }

 private:
  struct Segment {
    Point3 s, e;
    bool straight;  // the whole polyline of its edge: a line's mesh
  };

  static double coord(const Point3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

  // The largest coordinate magnitude of a finite point, 0 otherwise.
  static double size_of(const Point3& p) {
    if (!finite_point(p)) return 0.0;
    return std::max(std::abs(p.x), std::max(std::abs(p.y), std::abs(p.z)));
  }

  // Whether every segment of the polyline is one the test below leaves out:
  // its points are all finite and their box, grown by a reach no segment's
  // own exceeds (the largest coordinate of the box bounds each segment's
  // size), misses the query box. A face with many holes then pays a quick
  // pass over the points of the edges far from the question instead of the
  // segment test, and keeps the very segments, in the same order, with the
  // same reach.
  static bool edge_out_of_reach(const std::vector<Point3>& poly, const QueryBox& query, double tol,
                                double query_scale) {
    if (poly.size() < 2) return false;
    double lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
    bool finite = true;
    for (const Point3& p : poly) {
      finite = finite && finite_point(p);
      lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
      lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
      lo[2] = std::min(lo[2], p.z), hi[2] = std::max(hi[2], p.z);
    }
    if (!finite) return false;
    double size = query_scale;
    for (int a = 0; a < 3; ++a) size = std::max(size, std::max(std::abs(lo[a]), std::abs(hi[a])));
    const double reach = 2.0 * tol + kReachRounding * size;
    if (!std::isfinite(reach)) return false;
    for (int a = 0; a < 3; ++a)
      if (lo[a] - reach > query.hi[a] || hi[a] + reach < query.lo[a]) return true;
    return false;
  }

  // False only when the segment's box grown by reach misses the query box;
  // a segment with a non-finite end is always kept (so the comparisons below
  // meet finite values only).
  static bool may_reach(const Point3& s, const Point3& e, const QueryBox& query, double reach) {
    if (!finite_point(s) || !finite_point(e)) return true;
    for (int a = 0; a < 3; ++a) {
      const double lo = std::min(coord(s, a), coord(e, a)), hi = std::max(coord(s, a), coord(e, a));
      if (lo - reach > query.hi[a] || hi + reach < query.lo[a]) return false;
    }
    return true;
  }

  std::size_t cell_of(double x, int axis) const {
    const double f = std::floor((x - origin_[axis]) / cell_);
    if (!(f > 0.0)) return 0;
    if (f >= static_cast<double>(side_[axis] - 1)) return side_[axis] - 1;
    return static_cast<std::size_t>(f);
  }

  std::size_t cell_index(std::size_t i, std::size_t j, std::size_t k) const {
    return (i * side_[1] + j) * side_[2] + k;
  }

  void build(double tol, double reach) {
    const std::size_t n = segments_.size();
    if (n < 16 || n > std::numeric_limits<std::uint32_t>::max() || !(tol > 0.0) || !std::isfinite(reach))
      return;
    double lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
    for (const Segment& g : segments_) {
      if (!finite_point(g.s) || !finite_point(g.e)) continue;
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::fmin(lo[a], std::fmin(coord(g.s, a), coord(g.e, a)));
        hi[a] = std::fmax(hi[a], std::fmax(coord(g.s, a), coord(g.e, a)));
      }
    }
    double extent[3];
    for (int a = 0; a < 3; ++a) {
      origin_[a] = lo[a] - reach;
      extent[a] = std::fmax(0.0, hi[a] - lo[a]) + 2.0 * reach;
    }
    if (!std::isfinite(extent[0] + extent[1] + extent[2])) return;
    // The cell edge: cubes when all three extents are wide enough, squares
    // over the two largest when the boundary is nearly flat, a row of cells
    // when it is nearly straight; never below the reach.
    double sorted[3] = {extent[0], extent[1], extent[2]};
    std::sort(sorted, sorted + 3, std::greater<>());
    const double target = kCellsPerSegment * static_cast<double>(n);
    double h = std::cbrt(sorted[0] * sorted[1] * sorted[2] / target);
    if (!(h <= sorted[2])) h = std::sqrt(sorted[0] * sorted[1] / target);
    if (!(h <= sorted[1])) h = sorted[0] / target;
    cell_ = std::fmax(h, reach);
    std::size_t cells = 1;
    for (int a = 0; a < 3; ++a) {
      side_[a] = static_cast<std::size_t>(
          std::clamp(std::ceil(extent[a] / cell_), 1.0, static_cast<double>(kMaxSide)));
      cells *= side_[a];
    }
    // Each segment's cell range per axis; the ranges are monotone in the
    // coordinate, so a sample inside the grown box falls in the range.
    struct Span {
      std::size_t lo[3], hi[3];
    };
    std::vector<Span> spans(n);
    std::vector<std::uint32_t> counts(cells + 1, 0);
    for (std::size_t id = 0; id < n; ++id) {
      const Segment& g = segments_[id];
      Span& sp = spans[id];
      std::size_t covered = 1;
      if (finite_point(g.s) && finite_point(g.e)) {
        for (int a = 0; a < 3; ++a) {
          sp.lo[a] = cell_of(std::fmin(coord(g.s, a), coord(g.e, a)) - reach, a);
          sp.hi[a] = cell_of(std::fmax(coord(g.s, a), coord(g.e, a)) + reach, a);
          covered *= sp.hi[a] - sp.lo[a] + 1;
        }
      }
      if (!finite_point(g.s) || !finite_point(g.e) || covered > kMaxSpan) {
        always_.push_back(static_cast<std::uint32_t>(id));
        sp.lo[0] = 1;  // an empty range: listed in no cell
        sp.hi[0] = 0;
        continue;
      }
      for_cells(sp.lo, sp.hi, [&](std::size_t c) { ++counts[c + 1]; });
    }
    for (std::size_t c = 0; c < cells; ++c) counts[c + 1] += counts[c];
    start_ = counts;
    ids_.resize(start_.back());
    for (std::size_t id = 0; id < n; ++id)
      for_cells(spans[id].lo, spans[id].hi,
                [&](std::size_t c) { ids_[counts[c]++] = static_cast<std::uint32_t>(id); });
    gridded_ = true;
  }

  template <class F>
  void for_cells(const std::size_t (&lo)[3], const std::size_t (&hi)[3], F&& f) const {
    if (lo[0] > hi[0]) return;
    for (std::size_t i = lo[0]; i <= hi[0]; ++i)
      for (std::size_t j = lo[1]; j <= hi[1]; ++j)
        for (std::size_t k = lo[2]; k <= hi[2]; ++k) f(cell_index(i, j, k));
  }

  std::vector<Segment> segments_;
  bool gridded_ = false;
  double origin_[3] = {0, 0, 0};
  double cell_ = 1.0;
  std::size_t side_[3] = {1, 1, 1};
  std::vector<std::uint32_t> start_;  // cells + 1 offsets into ids_
  std::vector<std::uint32_t> ids_;
  std::vector<std::uint32_t> always_;
};

bool sample_leaves(const Point3& a, const Point3& b, int k, const BoundaryIndex& boundary,
                   double tol) {
  const Vector3 d = b - a;
  const double length = core::magnitude(d);
  const Point3 p = a + d * (static_cast<double>(k) * 0.25);
  const bool near = boundary.any_candidate(
      p, [&](const Point3& s, const Point3& e) { return segment_distance(p, s, e) < tol; });
  if (!near) return true;
  if (length >= tol && k >= 1 && k <= 3) {
    const Vector3 w = d / length;
    return !boundary.any_candidate(p, [&](const Point3& s, const Point3& e) {
      const Vector3 sv = e - s;
      const double sl = core::magnitude(sv);
      if (!(sl > kDivisionFloor)) return false;
      return segment_distance(p, s, e) < tol && std::abs(core::dot(sv, w)) / sl >= 0.9;
    });
  }
  return false;
}

bool polyline_leaves(const std::vector<Point3>& polyline, const BoundaryIndex& boundary, double tol) {
  for (std::size_t i = 0; i + 1 < polyline.size(); ++i)
    for (int k = 0; k <= 4; ++k)
      if (sample_leaves(polyline[i], polyline[i + 1], k, boundary, tol)) return true;
  return false;
}

// How near, relative to its size, a face's vertex must lie to both surfaces
// for a crossing's end beside it to be taken there: a rounding of the
// vertex's own coordinates, far below any gap the meshes mean.
constexpr double kOnBothSurfaces = 1e-9;

// How far either side of a mesh node the point where the crossing leaves
// an edge is looked for, in lengths of the longer polyline segment at the
// node: the node lies within a chord of that point, and a segment of the
// crossing is at least a chord long where it leaves the edge.
constexpr double kBranchWindow = 2.0;

struct Split {
  std::size_t t;
  Point3 v;
  // The run ends inside an edge, which runs along `along` there: v is only
  // the polyline's point, to be brought onto the point where the crossing
  // leaves the edge.
  bool inside_edge = false;
  Vector3 along;
  // The point where the crossing leaves an edge it ran along: it stands
  // before a vertex cut at the same index.
  bool branch = false;
  // A run along both faces' boundaries ends at the vertex v and the polyline
  // turns back over the run from there: the crossing may leave the edge
  // before the vertex, on the run's segment `back` → v.
  std::optional<Point3> back;
};

// Which segments of the polyline lie along the face's boundary: none of
// their samples leaves it.
std::vector<bool> segments_along(const std::vector<Point3>& pts, const BoundaryIndex& boundary, double tol) {
  const std::size_t m = pts.size() - 1;
  std::vector<bool> along(m);
  for (std::size_t k = 0; k < m; ++k) {
    bool leaves = false;
    for (int s = 0; s <= 4 && !leaves; ++s)
      leaves = sample_leaves(pts[k], pts[k + 1], s, boundary, tol);
    along[k] = !leaves;
  }
  return along;
}

// The splits one face's boundary runs ask for.
void collect_splits(const std::vector<Point3>& pts, const MeshedFace& face, const std::vector<bool>& along,
                    std::vector<Split>& splits, double tol) {
  const std::size_t m = pts.size() - 1;
  std::optional<std::vector<Point3>> vertex_points;  // taken at the first run end
  const double reach = 4.0 * tol;
  std::size_t pos = 0;
  while (pos < m) {
    if (!along[pos]) {
      ++pos;
      continue;
    }
    std::size_t e = pos;
    while (e < m && along[e]) ++e;
    if (pos == 0 && e == m) return;  // the whole polyline lies along this boundary
    double length = 0.0;
    for (std::size_t k = pos; k < e; ++k) length += core::magnitude(pts[k + 1] - pts[k]);
    if (!(reach > length)) {
      for (std::size_t j : {pos, e}) {
        if (j == 0 || j >= m) continue;
        if (!vertex_points) vertex_points = boundary_vertex_points(face);
        const std::vector<Point3>& vertices = *vertex_points;
        std::optional<std::size_t> best;
        double best_d = 0.0;
        for (std::size_t q = 0; q < vertices.size(); ++q) {
          const double dq = core::magnitude(vertices[q] - pts[j]);
          if (dq < reach && (!best || dq < best_d)) {
            best = q;
            best_d = dq;
          }
        }
        if (!best) {
          // A run that ends inside an edge: the crossing may leave the edge
          // there (a loft side whose section's side lies in the other face
          // crosses it along a ruling that starts on that side). The edge
          // need not bound the other face too: a section's side inside the
          // other face's plane is an edge of the loft alone, and the ruling
          // still leaves it. Joined to the run, the crossing would bound its
          // faces along the edge and back; cut there, the run is the edge
          // itself and the rest starts on it. The cut is kept only where the
          // surfaces are found to part near the node (below).
          const Vector3 run = j == e ? pts[j] - pts[j - 1] : pts[j + 1] - pts[j];
          const Vector3 leaving = j == e ? pts[j + 1] - pts[j] : pts[j] - pts[j - 1];
          const double run_length = core::magnitude(run);
          const double reach_out = kBranchWindow * std::max(run_length, core::magnitude(leaving));
          splits.push_back({j, pts[j], true, run_length > 0.0 ? run * (reach_out / run_length) : run, false, {}});
          continue;
        }
        const Point3 v = vertices[*best];
        // The meshes reach the vertex along the edge and come back to where
        // the crossing parts from it: a loft side whose section's side lies
        // in the other face (along that face's edge or inside it) crosses
        // it along a ruling that starts short of the section's corner.
        {
          const bool front = j == pos;
          const Vector3 run = front ? pts[j + 1] - pts[j] : pts[j] - pts[j - 1];
          const Vector3 beside = front ? pts[j] - pts[j - 1] : pts[j + 1] - pts[j];
          if (core::dot(run, beside) < 0.0) {
            splits.push_back({j, v, false, {}, false, front ? pts[j + 1] : pts[j - 1]});
            continue;
          }
        }
        std::size_t t = 1;
        double t_d = core::magnitude(pts[1] - v);
        for (std::size_t q = 2; q < m; ++q) {
          const double dq = core::magnitude(pts[q] - v);
          if (dq < t_d) {
            t = q;
            t_d = dq;
          }
        }
        splits.push_back({t, v, false, {}, false, {}});
      }
    }
    pos = e;
  }
}

// Where a crossing leaves an edge that lies in both surfaces. Both
// surfaces hold the edge, and the crossing's other branch parts from it
// where their normals meet: f = n0 · (t × n1) changes sign there, t along
// the edge. The mesh polylines run along such an edge and leave it at a
// mesh node, or cut the corner to the edge's end vertex, up to a chord away
// from that point; a curve started at the node or the vertex would bound
// its faces along the edge and back. The roots are searched on points
// brought onto both surfaces.
class BranchSearch {
 public:
  BranchSearch(const geometry::Surface& surface0, const geometry::Surface& surface1)
      : surface0_(surface0), surface1_(surface1) {}

  // The roots of f on the segment a → b, in order from a: kSamples pieces,
  // each sign change bisected. f is the sine of the normals' angle, so a
  // sample where the normals count as parallel tells no side: its sign is
  // rounding (flush planes, or a side tangent to the other face along the
  // whole edge, give nothing else), and the change is taken between the
  // samples either side of it that do tell.
  std::vector<Point3> roots(const Point3& a, const Point3& b) const {
    std::vector<Point3> out;
    const Vector3 d = b - a;
    const double length = core::magnitude(d);
    if (!(length > 0.0) || !std::isfinite(length)) return out;
    const Vector3 t = d / length;
    std::optional<double> previous;  // the last sample that tells a side
    double previous_s = 0.0;
    for (int i = 0; i <= kSamples; ++i) {
      const double s1 = length * i / kSamples;
      const std::optional<double> here = value(a + t * s1, t);
      if (!here) return out;
      if (!(std::abs(*here) >= kParallelNormals)) continue;
      if (previous && (*previous < 0.0) != (*here < 0.0))
        if (const std::optional<Point3> root = bisect(a, t, previous_s, s1, *previous)) out.push_back(*root);
      previous = here;
      previous_s = s1;
    }
    return out;
  }

 private:
  static constexpr int kSamples = 16;

  std::optional<BothSurfacesPoint> on_both(const Point3& p) const {
    return project_to_both_surfaces(std::nullopt, surface0_, surface1_, p);
  }

  std::optional<double> value(const Point3& p, const Vector3& t) const {
    const std::optional<BothSurfacesPoint> q = on_both(p);
    if (!q) return std::nullopt;
    const Vector3 n0 = geometry::normal(surface0_, q->uv0[0], q->uv0[1]);
    const Vector3 n1 = geometry::normal(surface1_, q->uv1[0], q->uv1[1]);
    const double f = core::dot(n0, core::cross(t, n1));
    return std::isfinite(f) ? std::optional<double>(f) : std::nullopt;
  }

  std::optional<Point3> bisect(const Point3& a, const Vector3& t, double lo, double hi, double f_lo) const {
    for (int i = 0; i < 60 && hi - lo > kBisectionShare * std::max(std::abs(lo), std::abs(hi));
         ++i) {
      const double mid = 0.5 * (lo + hi);
      const std::optional<double> f = value(a + t * mid, t);
      if (!f) return std::nullopt;
      if ((*f < 0.0) == (f_lo < 0.0)) {
        lo = mid;
        f_lo = *f;
      } else {
        hi = mid;
      }
    }
    const std::optional<BothSurfacesPoint> q = on_both(a + t * (0.5 * (lo + hi)));
    if (!q) return std::nullopt;
    return q->point;
  }

  const geometry::Surface& surface0_;
  const geometry::Surface& surface1_;
};

// The root nearest the node, within `along` either side of it.
std::optional<Point3> branch_near(const BranchSearch& search, const Point3& node, const Vector3& along) {
  const std::vector<Point3> roots = search.roots(node - along, node + along);
  std::optional<Point3> best;
  for (const Point3& r : roots)
    if (!best || core::magnitude(r - node) < core::magnitude(*best - node)) best = r;
  return best;
}

// The root nearest the run's end node pts[j] among `inside` (the run's own)
// and those beyond the node, away from the run, within the window an end
// inside an edge is searched in.
Point3 run_end_branch(const std::vector<Point3>& pts, std::size_t j, bool front, const std::vector<Point3>& inside,
                      const BranchSearch& search) {
  const Point3& node = pts[j];
  const Vector3 run = front ? pts[j + 1] - node : node - pts[j - 1];
  const Vector3 leaving = front ? node - pts[j - 1] : pts[j + 1] - node;
  const double run_length = core::magnitude(run);
  std::vector<Point3> candidates = inside;
  if (run_length > 0.0) {
    const double reach_out = kBranchWindow * std::max(run_length, core::magnitude(leaving));
    const Vector3 out = run * ((front ? -reach_out : reach_out) / run_length);
    for (const Point3& r : search.roots(node, node + out)) candidates.push_back(r);
  }
  Point3 best = inside.front();
  for (const Point3& r : candidates)
    if (core::magnitude(r - node) < core::magnitude(best - node)) best = r;
  return best;
}

// Runs inside the polyline along both faces' boundaries (an edge that lies
// in both surfaces) that the crossing leaves at points of the edge: the
// polyline enters and leaves such a run at its ends, which are cut at the
// first and last of those points instead (before any vertex cut there).
// The meshes join the edge up to a chord from where the crossing leaves it,
// on either side, so a run may hold only one of the two points: an end is
// then cut at the point nearest it, the run's or one just beyond the end
// (a loft side leaving a block's face at a degree or two along the edge
// crosses it along rulings from two points of the edge; cutting both ends
// at the one inside would join the far ruling to the near one's foot).
void branch_splits(const std::vector<Point3>& pts, const std::vector<bool>& along0,
                   const std::vector<bool>& along1, const BranchSearch& search, std::vector<Split>& splits) {
  const std::size_t m = pts.size() - 1;
  std::size_t pos = 1;
  while (pos < m) {
    if (!(along0[pos] && along1[pos])) {
      ++pos;
      continue;
    }
    std::size_t e = pos;
    while (e < m && along0[e] && along1[e]) ++e;
    if (e < m && !along0[pos - 1] && !along1[pos - 1] && !along0[e] && !along1[e]) {
      std::vector<Point3> roots;
      for (std::size_t k = pos; k < e; ++k)
        for (const Point3& r : search.roots(pts[k], pts[k + 1])) roots.push_back(r);
      if (roots.size() == 1) {
        splits.push_back({pos, run_end_branch(pts, pos, true, roots, search), false, {}, true, {}});
        splits.push_back({e, run_end_branch(pts, e, false, roots, search), false, {}, true, {}});
      } else if (!roots.empty()) {
        splits.push_back({pos, roots.front(), false, {}, true, {}});
        splits.push_back({e, roots.back(), false, {}, true, {}});
      }
    }
    pos = e;
  }
}

// The direction of the face's boundary segment nearest p, where one lies
// within tol of it.
std::optional<Vector3> boundary_direction(const BoundaryIndex& boundary, const Point3& p, double tol) {
  std::optional<Vector3> best;
  double best_d = tol;
  boundary.any_candidate(p, [&](const Point3& a, const Point3& b) {
    const double d = segment_distance(p, a, b);
    if (d < best_d && core::magnitude(b - a) > 0.0) {
      best_d = d;
      best = b - a;
    }
    return false;
  });
  return best;
}

// A polyline that leaves both boundaries from its first (or last) point,
// which lies on an edge of each face, the two edges along each other, and
// no vertex of either face near: the crossing starts inside an edge that
// lies in both surfaces, at the mesh node nearest the point where it leaves
// it. That end is moved onto the point itself.
void end_on_branch(PairCurveItem& item, bool front, const std::vector<bool>& along0, const std::vector<bool>& along1,
                   const MeshedFace& face0, const BoundaryIndex& boundary0, const MeshedFace& face1,
                   const BoundaryIndex& boundary1, const BranchSearch& search, double tol) {
  std::vector<Point3>& pts = item.polyline;
  const std::size_t m = pts.size() - 1;
  const std::size_t k = front ? 0 : m;
  const std::size_t segment = front ? 0 : m - 1;
  if (along0[segment] || along1[segment]) return;
  const Point3 end = pts[k];
  const std::optional<Vector3> t0 = boundary_direction(boundary0, end, tol);
  const std::optional<Vector3> t1 = boundary_direction(boundary1, end, tol);
  if (!t0 || !t1) return;
  if (std::abs(core::dot(*t0, *t1)) < 0.9 * core::magnitude(*t0) * core::magnitude(*t1)) return;
  for (const MeshedFace* face : {&face0, &face1})
    for (const Point3& v : boundary_vertex_points(*face))
      if (core::magnitude(v - end) < 4.0 * tol) return;
  const double reach_out = kBranchWindow * core::magnitude(pts[front ? 1 : m - 1] - end);
  const std::optional<Point3> b = branch_near(search, end, *t0 * (reach_out / core::magnitude(*t0)));
  if (!b) return;
  pts[k] = *b;
  std::vector<Point3>& leader = item.curve->leader.points;
  if (leader.size() == pts.size()) leader[front ? 0 : leader.size() - 1] = *b;
}

// An end of the polyline beside a vertex of either face that lies on both
// surfaces (a block's corner on a helicoid that holds the block's edge):
// the crossing ends at the vertex, and the meshes stop it a node short.
// Moved onto the vertex, the end is the one both faces place; left short,
// the face whose loops lack that vertex takes it as an end of its own a
// hair beside the other face's.
void end_on_vertex(PairCurveItem& item, bool front, const MeshedFace& face0, const MeshedFace& face1, double tol) {
  std::vector<Point3>& pts = item.polyline;
  const std::size_t k = front ? 0 : pts.size() - 1;
  const Point3 end = pts[k];
  std::optional<Point3> best;
  for (const MeshedFace* face : {&face0, &face1})
    for (const Point3& v : boundary_vertex_points(*face)) {
      const double d = core::magnitude(v - end);
      if (d < 4.0 * tol && d > 0.0 && (!best || d < core::magnitude(*best - end))) best = v;
    }
  if (!best) return;
  const geometry::Surface& s0 = item.curve->surface0;
  const geometry::Surface& s1 = item.curve->surface1;
  const std::optional<BothSurfacesPoint> q = project_to_both_surfaces(std::nullopt, s0, s1, *best);
  if (!q) return;
  const double within = kOnBothSurfaces * std::max({1.0, std::abs(best->x), std::abs(best->y), std::abs(best->z)});
  if (!(core::magnitude(s0.evaluate(q->uv0[0], q->uv0[1]) - *best) <= within &&
        core::magnitude(s1.evaluate(q->uv1[0], q->uv1[1]) - *best) <= within))
    return;
  pts[k] = *best;
  std::vector<Point3>& leader = item.curve->leader.points;
  if (leader.size() == pts.size()) leader[k] = *best;
}

struct Piece {
  std::size_t start, end;
  std::optional<Point3> start_override, end_override;
};

std::vector<Point3> cut_points(const std::vector<Point3>& pts, const Piece& p) {
  std::vector<Point3> out(pts.begin() + static_cast<std::ptrdiff_t>(p.start),
                          pts.begin() + static_cast<std::ptrdiff_t>(p.end));
  if (p.start_override) out.front() = *p.start_override;
  if (p.end_override) out.back() = *p.end_override;
  return out;
}

// A mesh node inside an edge where one item was cut, and the point the
// crossing really leaves the edge at, which took the node's place.
struct NodeMove {
  Point3 node;
  Point3 to;
};

// Where another item's polyline ends at a node that a cut moved (the
// crossing's branches meet there: the run along the edge on one side, the
// ruling leaving it on the other), that end is moved with it. Left at the
// node, the run would reach past the point where the other branch now
// starts, the two pieces of the edge would overlap, and the faces on
// either side would be bounded along the edge and back.
void follow_moved_nodes(PairCurveItem& piece, const std::vector<NodeMove>& moves, double tol) {
  std::vector<Point3>& pts = piece.polyline;
  if (pts.size() < 2 || !piece.curve) return;
  for (const bool front : {true, false}) {
    const std::size_t k = front ? 0 : pts.size() - 1;
    const std::size_t next = front ? 1 : pts.size() - 2;
    for (const NodeMove& mv : moves) {
      if (!(core::magnitude(pts[k] - mv.node) <= kSameNodeShare * tol)) continue;
      // Only a move that keeps the end segment's direction: one that would
      // fold the piece back over its next point is no junction of this one.
      if (!(core::dot(pts[next] - mv.to, pts[next] - pts[k]) > 0.0)) break;
      pts[k] = mv.to;
      std::vector<Point3>& leader = piece.curve->leader.points;
      if (leader.size() == pts.size()) leader[k] = mv.to;
      break;
    }
  }
}

std::vector<PairCurveItem> split_item(PairCurveItem item, const MeshedFace& face0,
                                      const BoundaryIndex& boundary0, const MeshedFace& face1,
                                      const BoundaryIndex& boundary1, double tol,
                                      std::vector<NodeMove>* moves = nullptr) {
  const std::vector<Point3>& pts = item.polyline;
  const std::size_t n = pts.size();
  std::vector<PairCurveItem> out;
  // Without a curve a single segment has no end to move and nothing to cut.
  if (n < 2 || (n == 2 && !item.curve)) {
    out.push_back(std::move(item));
    return out;
  }
  const std::vector<bool> along0 = segments_along(pts, boundary0, tol);
  const std::vector<bool> along1 = segments_along(pts, boundary1, tol);
  std::optional<BranchSearch> search;
  if (item.curve) {
    search.emplace(item.curve->surface0, item.curve->surface1);
    for (const bool front : {true, false}) {
      end_on_branch(item, front, along0, along1, face0, boundary0, face1, boundary1, *search, tol);
      end_on_vertex(item, front, face0, face1, tol);
    }
  }
  if (n == 2) {
    out.push_back(std::move(item));
    return out;
  }
  const std::size_t m = n - 1;
  std::vector<Split> splits;
  collect_splits(pts, face0, along0, splits, tol);
  collect_splits(pts, face1, along1, splits, tol);

  // A run end inside an edge is cut only at the point where the crossing
  // leaves the edge. Where no such point lies near (the surfaces touch along
  // the whole edge, as flush planes or a side tangent to the other face do,
  // or no surfaces are known), the mesh node says nothing about where the
  // crossing parts from the edge, and the polyline stays whole there.
  for (Split& s : splits)
    if (s.inside_edge) {
      const std::optional<Point3> b = search ? branch_near(*search, s.v, s.along) : std::nullopt;
      if (b) {
        if (moves) moves->push_back({s.v, *b});
        s.v = *b;
        s.inside_edge = false;
      }
    }
  std::erase_if(splits, [](const Split& s) { return s.inside_edge; });
  // A run that the polyline follows to a vertex and back is cut where the
  // crossing leaves the edge, the root on the run nearest the vertex; with
  // none there the crossing leaves at the vertex itself.
  for (Split& s : splits)
    if (s.back && search) {
      std::optional<Point3> nearest;
      for (const Point3& r : search->roots(*s.back, s.v))
        if (!nearest || core::magnitude(r - s.v) < core::magnitude(*nearest - s.v)) nearest = r;
      if (nearest && core::magnitude(*nearest - s.v) >= 4.0 * tol) {
        s.v = *nearest;
        s.branch = true;
      }
    }
  if (search) branch_splits(pts, along0, along1, *search, splits);
  std::stable_sort(splits.begin(), splits.end(),
                   [](const Split& a, const Split& b) {
                     return a.t < b.t || (a.t == b.t && a.branch && !b.branch);
                   });
  std::vector<Split> unique;
  for (const Split& s : splits)
    if (unique.empty() || unique.back().t != s.t) unique.push_back(s);

  std::vector<Piece> pieces;
  std::size_t start = 0;
  std::optional<Point3> start_override;
  for (const Split& s : unique) {
    if (s.t <= start) continue;
    pieces.push_back({start, s.t + 1, start_override, s.v});
    start = s.t;
    start_override = s.v;
  }
  if (start < m) pieces.push_back({start, n, start_override, std::nullopt});
  if (pieces.size() < 2) {
    out.push_back(std::move(item));
    return out;
  }
  for (const Piece& p : pieces) {
    PairCurveItem piece{cut_points(pts, p), std::nullopt};
    if (item.curve) {
      piece.curve = IntersectionCurve{geometry::clone(item.curve->surface0),
                                      geometry::clone(item.curve->surface1),
                                      {cut_points(item.curve->leader.points, p)}};
    }
    out.push_back(std::move(piece));
  }
  return out;
}

std::optional<core::Point2> locate(const geometry::Surface& s, const Point3& p);

// How far from the other surface, relative to the run's size, a straight
// boundary edge may pass where a crossing runs along it for the crossing
// still to be that edge: about what a body's surface measure allows an edge
// to miss its face by.
constexpr double kStraightEdgeOff = 1e-5;

// A polyline that runs within tol along straight edges of a face's boundary
// (a block's edge) while a curved other surface crosses the edge at both of
// its ends and bulges past it between, farther off than kStraightEdgeOff:
// the crossing is a curve of its own beside the edge, not the edge. A side
// swept along a helix that touches a block's upright edge crosses it twice
// 0.04 mm apart and lies 8e-4 mm past it between; taken as the edge, the
// body had a straight edge that far off the side's face, and its volume
// could only be read off its meshes. A plane cannot bulge: one that leans
// off the edge (a turned side lying on the block's edge) is the edge
// contacts' own case. Edges of any other shape are left to the tol test
// alone: their meshes lie a chord off them.
bool runs_beside_straight_edges(const std::vector<Point3>& polyline, const BoundaryIndex& boundary,
                                const geometry::Surface& other, double tol) {
  if (polyline.size() < 2 || geometry::recognize_plane(other)) return false;
  double size = 1.0;
  for (const Point3& p : polyline)
    if (finite_point(p)) size = std::max({size, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
  const double limit = kStraightEdgeOff * size;
  // How far the straight edge's point beside p lies off the other surface,
  // signed by the surface's normal; none where no straight edge alone lies
  // within tol of p.
  const auto off_edge = [&](const Point3& p) -> std::optional<double> {
    std::optional<Point3> foot;
    double best = tol;
    bool straight_only = true;
    boundary.any_candidate_of_edge(p, [&](const Point3& a, const Point3& b, bool straight) {
      const double d = segment_distance(p, a, b);
      if (!(d < tol)) return false;
      if (!straight) {
        straight_only = false;
        return true;
      }
      if (d < best) {
        const Vector3 ab = b - a;
        const double l2 = core::dot(ab, ab);
        const double t = l2 > 0.0 ? std::clamp(core::dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
        best = d;
        foot = a + ab * t;
      }
      return false;
    });
    if (!straight_only || !foot) return std::nullopt;
    const std::optional<core::Point2> uv = locate(other, *foot);
    if (!uv) return std::nullopt;
    const Vector3 off = *foot - other.evaluate(uv->x, uv->y);
    const Vector3 n = geometry::normal(other, uv->x, uv->y);
    const double distance = core::magnitude(off);
    if (!std::isfinite(distance)) return std::nullopt;
    return core::dot(off, n) < 0.0 ? -distance : distance;
  };
  double widest = 0.0;
  for (std::size_t i = 0; i + 1 < polyline.size(); ++i)
    for (int k = i == 0 ? 1 : 0; k < 4; ++k)
      if (const std::optional<double> d = off_edge(polyline[i] + (polyline[i + 1] - polyline[i]) * (0.25 * k)))
        if (std::abs(*d) > std::abs(widest)) widest = *d;
  if (!(std::abs(widest) > limit)) return false;
  // At both ends the surface has come back to the edge (nearer than half
  // the widest gap: the ends are mesh nodes, a chord from the crossings) or
  // has crossed it: the bulge lies between. A surface that only leans off
  // the edge has one end as far off as the run's widest point.
  for (const Point3& end : {polyline.front(), polyline.back()}) {
    const std::optional<double> d = off_edge(end);
    if (!d) return false;
    const bool crossed = (*d < 0.0) != (widest < 0.0);
    if (!crossed && !(std::abs(*d) < 0.5 * std::abs(widest))) return false;
  }
  return true;
}

std::optional<IntersectionRecord> classify_item(PairCurveItem item, const BoundaryIndex& boundary0,
                                                const BoundaryIndex& boundary1, double tol,
                                                bool* beside = nullptr) {
  if (!item.curve) return std::nullopt;
  const bool h = polyline_leaves(item.polyline, boundary0, tol);
  const bool u = polyline_leaves(item.polyline, boundary1, tol);
  if (beside && h != u &&
      runs_beside_straight_edges(item.polyline, h ? boundary1 : boundary0,
                                 h ? item.curve->surface0 : item.curve->surface1, tol))
    *beside = true;
  if (!h && !u) return std::nullopt;
  IntersectionRecord r{std::move(*item.curve), std::move(item.polyline), 0, 1};
  if (h && !u) {
    r.along_boundary = 1;
    r.leaves_first_boundary = 1;
  } else if (!h && u) {
    r.along_boundary = 1;
    r.leaves_first_boundary = 0;
  }
  return r;
}

// The query box of whole polylines, grown by 4·tol for the boundary
// vertices that split pieces may end at, with room to spare.
QueryBox query_box_of(const std::vector<Point3>& pts, double tol) {
  QueryBox box;
  box.add(pts);
  for (int a = 0; a < 3; ++a) {
    box.lo[a] -= 8.0 * tol;
    box.hi[a] += 8.0 * tol;
  }
  return box;
}

}  // namespace

bool sample_leaves_boundary(Point3 a, Point3 b, int k, const MeshedFace& face, double tol) {
  return sample_leaves(a, b, k, BoundaryIndex(face, tol, query_box_of({a, b}, tol)),
                       tol);
}

bool leaves_face_boundary(const std::vector<Point3>& polyline, const MeshedFace& face, double tol) {
  return polyline_leaves(polyline, BoundaryIndex(face, tol, query_box_of(polyline, tol)),
                         tol);
}

std::vector<std::uint8_t> samples_leave_boundary(const std::vector<std::array<Point3, 2>>& segments,
                                                 const MeshedFace& face, double tol) {
  QueryBox query;
  for (const auto& [a, b] : segments) {
    query.add(a);
    query.add(b);
  }
  const BoundaryIndex index(face, tol, query);
  std::vector<std::uint8_t> out;
  for (const auto& [a, b] : segments)
    for (int k = 0; k <= 4; ++k) out.push_back(sample_leaves(a, b, k, index, tol) ? 1 : 0);
  return out;
}

bool sample_leaves_by_scan(Point3 a, Point3 b, int k, const MeshedFace& face, double tol) {
  return sample_leaves(
      a, b, k, BoundaryIndex(face, tol, QueryBox{}, BoundaryIndex::kScan), tol);
}

std::vector<PairCurveItem> split_at_boundary_runs(PairCurveItem item, const MeshedFace& face0,
                                                  const MeshedFace& face1, double tol) {
  const QueryBox query = query_box_of(item.polyline, tol);
  const BoundaryIndex boundary0(face0, tol, query);
  const BoundaryIndex boundary1(face1, tol, query);
  return split_item(std::move(item), face0, boundary0, face1, boundary1, tol);
}

bool passes_tangency_filter(const PairCurveItem& item, const geometry::Surface& surface0,
                            const geometry::Surface& surface1) {
  if (!item.curve) return false;
  return std::any_of(item.polyline.begin(), item.polyline.end(), [&](const Point3& p) {
    return !surfaces_tangent_at(surface0, surface1, p);
  });
}

std::optional<IntersectionRecord> classify_boundary_coincidence(PairCurveItem item,
                                                                const MeshedFace& face0,
                                                                const MeshedFace& face1,
                                                                double tol) {
  if (!item.curve) return std::nullopt;
  const QueryBox query = query_box_of(item.polyline, tol);
  const BoundaryIndex boundary0(face0, tol, query);
  const BoundaryIndex boundary1(face1, tol, query);
  return classify_item(std::move(item), boundary0, boundary1, tol);
}

// Both boundaries are indexed once for all items of the pair, each with only
// the segments that can come near the items' polylines.
std::vector<IntersectionRecord> records_of_pair_curves(std::vector<PairCurveItem> items,
                                                       const MeshedFace& face0,
                                                       const MeshedFace& face1, double tol,
                                                       std::vector<std::size_t>* beside_straight_edges) {
  std::vector<IntersectionRecord> out;
  if (items.empty()) return out;
  // Every piece lies within its item's polyline grown by 4·tol.
  QueryBox query;
  for (const PairCurveItem& item : items) query.add(item.polyline);
  for (int a = 0; a < 3; ++a) {
    query.lo[a] -= 8.0 * tol;
    query.hi[a] += 8.0 * tol;
  }
  const BoundaryIndex boundary0(face0, tol, query);
  const BoundaryIndex boundary1(face1, tol, query);
  std::vector<NodeMove> moves;
  std::vector<PairCurveItem> pieces;
  for (PairCurveItem& item : items)
    for (PairCurveItem& piece : split_item(std::move(item), face0, boundary0, face1, boundary1, tol, &moves))
      pieces.push_back(std::move(piece));
  if (!moves.empty())
    for (PairCurveItem& piece : pieces) follow_moved_nodes(piece, moves, tol);
  for (PairCurveItem& piece : pieces) {
    if (!piece.curve || !passes_tangency_filter(piece, piece.curve->surface0, piece.curve->surface1)) continue;
    bool beside = false;
    if (auto r = classify_item(std::move(piece), boundary0, boundary1, tol,
                               beside_straight_edges ? &beside : nullptr)) {
      if (beside) beside_straight_edges->push_back(out.size());
      out.push_back(std::move(*r));
    }
  }
  return out;
}

namespace {

std::optional<core::Point2> locate(const geometry::Surface& s, const Point3& p) {
  if (auto uv = geometry::find_parameter(s, p, std::nullopt, 100)) return uv;
  if (auto uv = geometry::nearest_parameter(s, p, std::nullopt, 100)) return uv;
  return geometry::bounded_nearest_parameter(s, p);
}

}  // namespace

std::optional<BothSurfacesPoint> project_to_both_surfaces(
    const std::optional<BothSurfacesPoint>& known, const geometry::Surface& surface0,
    const geometry::Surface& surface1, Point3 p) {
  if (known) return known;
  const auto a = locate(surface0, p);
  if (!a) return std::nullopt;
  const auto b = locate(surface1, p);
  if (!b) return std::nullopt;
  const Point3 sa = surface0.evaluate(a->x, a->y);
  const Point3 sb = surface1.evaluate(b->x, b->y);
  const Point3 mid = Point3::from_vec((sa.to_vec() + sb.to_vec()) / 2.0);
  return BothSurfacesPoint{{a->x, a->y}, mid, {b->x, b->y}};
}

}  // namespace vantorel::kernel::solid

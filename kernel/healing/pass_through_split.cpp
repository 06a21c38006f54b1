/*
 * Finds, for each edge present on entry, the existing vertices its curve runs through, and cuts
 * the edge there. The wires first yield two filters, the neighbour vertices to leave out and the
 * mask of interior vertices, and the remaining vertices go into a grid. Each edge then asks the
 * grid for vertices near its sample box, projects them onto its curve, and keeps those that pass
 * the distance and parameter tests, sorted and thinned. Pieces are appended to the edge list while
 * the wires still name the old edges; the wires are rewritten once, after the last edge. Vertex
 * indices must stay fixed throughout, since the filters, the grid and the split points all hold
 * them.
 */
#include "kernel/healing/pass_through_split.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/number_text.hpp"
#include "base/total_order.hpp"
#include "base/trace.hpp"
#include "kernel/healing/closed_edge_split.hpp"
#include "kernel/healing/curve_cuts.hpp"
#include "kernel/healing/edge_uses.hpp"
#include "kernel/healing/tolerances.hpp"
#include "kernel/modeling/curve_search.hpp"
#include "kernel/traits/model_curve_division.hpp"

namespace vantorel::kernel::healing {

namespace {

using core::Point3;
using topology::CompressedEdgeIndex;
using topology::CompressedShell;

// A vertex projected onto the edge's curve: t is the parameter found and distance2 the squared
// distance from the vertex to the curve there.
struct Candidate {
  std::size_t vertex;
  Point3 point;
  double t;
  double distance2;
};

// A cut at parameter t, with the vertex that the pieces on both sides will share.
struct SplitPoint {
  double t;
  std::size_t vertex;
};

double distance2(const Point3& a, const Point3& b) { return core::magnitude2(a - b); }

// For each edge, the far ends of the edges before and after it in its wires. In a triangle with
// vertices 0, 1, 2 the edge from 0 to 1 gets vertex 2 from both neighbours; such duplicates do no
// harm, as the lists are only searched.
std::unordered_map<std::size_t, std::vector<std::size_t>> neighbour_exclusions(
    const CompressedShell& shell) {
  std::unordered_map<std::size_t, std::vector<std::size_t>> out;
  for (const auto& face : shell.faces)
    for (const auto& wire : face.boundaries) {
      if (wire.size() < 2) continue;
      for (std::size_t i = 0; i < wire.size(); ++i) {
        const CompressedEdgeIndex a = wire[i], b = wire[(i + 1) % wire.size()];
        // An edge followed directly by itself is no neighbour of its own; without this its own
        // ends would be listed.
        if (a.index == b.index) continue;
        out[a.index].push_back(end_of(shell, b));
        out[b.index].push_back(start_of(shell, a));
      }
    }
  return out;
}

// Marks the vertices that cannot be part of a crack. With three used edges at a vertex, each used
// twice, the counts are 3 and 3 and it is interior; if one of them is used once they are 3 and 2
// and it stays open. A vertex without used edges is open too.
std::vector<bool> interior_vertex_mask(const CompressedShell& shell, std::size_t n) {
  std::vector<std::size_t> uses(shell.edges.size(), 0);
  for (const auto& face : shell.faces)
    for (const auto& wire : face.boundaries)
      for (const CompressedEdgeIndex& u : wire) ++uses[u.index];
  std::vector<std::size_t> incident(shell.vertices.size(), 0), shared(shell.vertices.size(), 0);
  for (std::size_t e = 0; e < n; ++e) {
    if (uses[e] == 0) continue;
    const auto [a, b] = shell.edges[e].vertices;
    auto tally = [&](std::size_t v) {
      ++incident[v];
      if (uses[e] != 1) ++shared[v];
    };
    tally(a);
    if (b != a) tally(b);  // one vertex when front equals back
  }
  std::vector<bool> mask(shell.vertices.size());
  for (std::size_t v = 0; v < mask.size(); ++v)
    mask[v] = incident[v] >= 2 && incident[v] == shared[v];
  return mask;
}

// Starts inside out, with lo at infinity and hi at minus infinity, so the first finite point sets
// both and a box without points contains nothing.
struct Bounds {
  double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  std::numeric_limits<double>::infinity()};
  double hi[3] = {-std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity()};
  void add(const Point3& p) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (p[i] < lo[i]) lo[i] = p[i];  // NaN leaves the bound unchanged
      if (p[i] > hi[i]) hi[i] = p[i];
    }
  }
  bool contains(const Point3& p, double tol) const {
    // Written as a negated conjunction so that a NaN coordinate is rejected.
    for (std::size_t i = 0; i < 3; ++i)
      if (!(p[i] >= lo[i] - tol && p[i] <= hi[i] + tol)) return false;
    return true;
  }
};

// The vertices an edge may pass through (those not inside the shell's
// surface), binned in a uniform grid of about one per cell so that an edge
// screens only the cells its box meets: a mesh of many small facets has as
// many edges as vertices, and screening every vertex for every edge made
// the pass quadratic. `near` lists, in ascending order as the full screen
// met them, the vertices of the cells a box (widened by tol) meets.
class VertexScreen {
 public:
  VertexScreen(const CompressedShell& shell, const std::vector<bool>& interior) {
    for (std::size_t v = 0; v < shell.vertices.size(); ++v) {
      if (interior[v]) continue;
      const Point3& p = shell.vertices[v];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        unbinned_.push_back(v);  // no cell holds it; every screen tries it
        continue;
      }
      binned_.push_back(v);
      bounds_.add(p);
    }
    if (binned_.empty()) return;
    double extent = 0;
    for (std::size_t i = 0; i < 3; ++i) extent = std::max(extent, bounds_.hi[i] - bounds_.lo[i]);
    const double per_axis = std::cbrt(static_cast<double>(binned_.size()));
    // The cell is a cube sized from the longest side: 1000 vertices over a length of 10 give cells
    // of side 1. Vertices that all coincide have no extent and get side 1.
    cell_ = extent > 0 ? extent / std::max(1.0, per_axis) : 1.0;
    // Keeps the divisor finite and positive when the extent overflows or the quotient underflows
    // to zero.
    if (!std::isfinite(cell_) || !(cell_ > 0)) cell_ = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < 3; ++i)
      cells_[i] = std::min(kMaxCellsPerAxis, capped_cells((bounds_.hi[i] - bounds_.lo[i]) / cell_));
    // A counting sort packs all cells into one array: cell c owns members_ from starts_[c] up to
    // starts_[c + 1], hence the one extra slot. Counts of 2, 0 and 1 become starts 0, 2, 2, 3.
    starts_.assign(cells_[0] * cells_[1] * cells_[2] + 1, 0);
    std::vector<std::size_t> cell_of(binned_.size());
    for (std::size_t k = 0; k < binned_.size(); ++k) {
      cell_of[k] = cell_index(shell.vertices[binned_[k]]);
      ++starts_[cell_of[k] + 1];
    }
    for (std::size_t c = 1; c < starts_.size(); ++c) starts_[c] += starts_[c - 1];
    members_.resize(binned_.size());
    // Write positions per cell, copied because starts_ itself must keep the beginnings of the
    // cells.
    std::vector<std::size_t> fill(starts_.begin(), starts_.end() - 1);
    for (std::size_t k = 0; k < binned_.size(); ++k) members_[fill[cell_of[k]]++] = binned_[k];
  }

  // Replaces out with a superset of the binned vertices in the widened box, plus all the unbinned
  // ones; the caller still has to test each against the box.
  void near(const Bounds& box, double tol, std::vector<std::size_t>& out) const {
    out.assign(unbinned_.begin(), unbinned_.end());
    if (binned_.empty()) return;
    std::size_t lo[3], hi[3], span = 1;
    for (std::size_t i = 0; i < 3; ++i) {
      const double a = box.lo[i] - tol, b = box.hi[i] + tol;
      // The early return skips the sort, which is fine because unbinned_ was filled in ascending
      // order.
      if (!(a <= bounds_.hi[i] && b >= bounds_.lo[i])) return;  // NaN boxes meet nothing either
      lo[i] = axis_cell(std::max(a, bounds_.lo[i]), i);
      hi[i] = axis_cell(std::min(b, bounds_.hi[i]), i);
      span *= hi[i] - lo[i] + 1;
    }
    // When the box meets at least as many cells as there are vertices, walking the cells costs
    // more than taking the whole list: 500 vertices against 8 by 8 by 8 = 512 cells, for example.
    if (span >= binned_.size()) {
      out.insert(out.end(), binned_.begin(), binned_.end());
    } else {
      for (std::size_t x = lo[0]; x <= hi[0]; ++x)
        for (std::size_t y = lo[1]; y <= hi[1]; ++y)
          for (std::size_t z = lo[2]; z <= hi[2]; ++z) {
            // Must number the cells exactly as cell_index does.
            const std::size_t c = (x * cells_[1] + y) * cells_[2] + z;
            out.insert(out.end(), members_.begin() + static_cast<std::ptrdiff_t>(starts_[c]),
                       members_.begin() + static_cast<std::ptrdiff_t>(starts_[c + 1]));
          }
    }
    // Cells come out in grid order. Ascending vertex order matters later, because it decides which
    // of two vertices at the same parameter is kept.
    std::sort(out.begin(), out.end());
  }

 private:
  // Keeps the grid's size bounded however the vertices spread.
  static constexpr std::size_t kMaxCellsPerAxis = 256;

  // 1 + the whole cells in `ratio`, within the cap (NaN and below 0 give 1).
  static std::size_t capped_cells(double ratio) {
    if (!(ratio > 0)) return 1;
    // Checked before the cast, since converting a double too large for the integer type is
    // undefined.
    if (!(ratio < static_cast<double>(kMaxCellsPerAxis))) return kMaxCellsPerAxis;
    return static_cast<std::size_t>(ratio) + 1;
  }
  // Clamps to the first and last cell, so a vertex on the upper border still has one. It never
  // decreases as value grows, which is why the cells between those of a box's two corners hold
  // every binned vertex inside the box.
  std::size_t axis_cell(double value, std::size_t i) const {
    const double k = std::floor((value - bounds_.lo[i]) / cell_);
    if (!(k > 0)) return 0;
    if (!(k < static_cast<double>(cells_[i] - 1))) return cells_[i] - 1;
    return static_cast<std::size_t>(k);
  }
  std::size_t cell_index(const Point3& p) const {
    return (axis_cell(p.x, 0) * cells_[1] + axis_cell(p.y, 1)) * cells_[2] + axis_cell(p.z, 2);
  }

  Bounds bounds_;
  double cell_ = 1;
  std::size_t cells_[3] = {1, 1, 1};
  std::vector<std::size_t> binned_, unbinned_, starts_, members_;
};

// The mode must match exactly, including case. With the variable unset or unknown the curve is not
// evaluated at all.
bool debug_selects(const topology::Curve& curve, double t0, double t1) {
  const char* value = std::getenv("MT_BOOL_DEBUG_PASS_THROUGH");
  if (value == nullptr) return false;
  const std::string_view mode(value);
  const bool translated = mode == "translated", origin = mode == "origin", all = mode == "all";
  if (!translated && !origin && !all) return false;
  const Point3 m = curve.evaluate((t0 + t1) * 0.5);
  auto in = [&m](double x0, double x1, double y0, double y1, double z0, double z1) {
    return x0 < m.x && m.x < x1 && y0 < m.y && m.y < y1 && z0 < m.z && m.z < z1;
  };
  const bool in_translated = in(0.75, 1.01, 0.65, 0.86, -0.01, 0.3);
  const bool in_origin = in(-0.01, 0.35, 0.15, 0.35, -0.01, 0.05);
  return (translated && in_translated) || (origin && in_origin) ||
         (all && (in_translated || in_origin));
}

// The tests compare this text literally, down to brackets and spacing.
std::string candidate_list(const std::vector<Candidate>& candidates) {
  std::string out = "[";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) out += ", ";
    const Candidate& c = candidates[i];
    out += "(" + std::to_string(c.vertex) + ", " + core::debug_text(c.point) + ", " +
           base::debug_number(c.t) + ", " + base::debug_number(c.distance2) + ")";
  }
  return out + "]";
}

std::string split_list(const std::vector<SplitPoint>& splits) {
  std::string out = "[";
  for (std::size_t i = 0; i < splits.size(); ++i) {
    if (i > 0) out += ", ";
    out += "(" + base::debug_number(splits[i].t) + ", " + std::to_string(splits[i].vertex) + ")";
  }
  return out + "]";
}

std::string flag(bool b) { return b ? "true" : "false"; }

// Cuts edge e at the sorted split points; returns its pieces (e first).
std::vector<std::size_t> cut_edge(CompressedShell& shell, std::size_t e,
                                  const std::vector<SplitPoint>& splits) {
  // Saved first, because the edge's back vertex is overwritten below and the last piece still has
  // to end there.
  const std::size_t b = shell.edges[e].vertices.second;
  std::vector<double> params;
  for (const SplitPoint& s : splits) params.push_back(s.t);
  // The edge's own curve becomes the first piece and the later pieces are returned in order, so
  // the cuts must come in ascending.
  std::vector<topology::Curve> rests = split_at_parameters(shell.edges[e].curve, params);
  shell.edges[e].vertices.second = splits[0].vertex;
  // The cut vertex may lie up to tol off the curve, so the vertex positions are handed over with
  // the piece. A straight line keeps its own ends, as the tests check with a vertex 0.001 off the
  // edge.
  snap_parameter_curve_ends(shell.edges[e].curve, shell.vertices[shell.edges[e].vertices.first],
                            shell.vertices[splits[0].vertex]);
  std::vector<std::size_t> pieces{e};
  for (std::size_t j = 0; j < rests.size(); ++j) {
    const std::size_t from = splits[j].vertex;
    // Each piece ends where the next begins. An edge from 0 to 1 cut at vertices 3 and 7 becomes 0
    // to 3, 3 to 7 and 7 to 1.
    const std::size_t to = j + 1 < splits.size() ? splits[j + 1].vertex : b;
    snap_parameter_curve_ends(rests[j], shell.vertices[from], shell.vertices[to]);
    pieces.push_back(shell.edges.size());
    shell.edges.push_back({{from, to}, std::move(rests[j])});
  }
  return pieces;
}

}  // namespace

void split_pass_through_edges(CompressedShell& shell, double tol) {
  // Fixed before the loop, as cutting appends edges; the new pieces are not examined again.
  const std::size_t n = shell.edges.size();
  const auto exclusions = neighbour_exclusions(shell);
  const std::vector<bool> interior = interior_vertex_mask(shell, n);
  const VertexScreen screen(shell, interior);
  std::vector<std::size_t> near;
  const double tol2 = tol * tol;
  PieceMap split_table;
  for (std::size_t e = 0; e < n; ++e) {
    static const std::vector<std::size_t> kNone;
    // An edge has no entry when no wire uses it or when it has no neighbour other than itself.
    auto ex = exclusions.find(e);
    const std::vector<std::size_t>& excluded = ex == exclusions.end() ? kNone : ex->second;
    // This reference points into shell.edges and dangles once cut_edge appends a piece, so it must
    // not be used after that call.
    const topology::Curve& curve = shell.edges[e].curve;
    const auto [t0, t1] = curve.parameter_range();
    const bool debug = debug_selects(curve, t0, t1);
    // The clearance that prevents pieces of almost no parameter length; a range of length 4 gives
    // 4.01e-8.
    const double eps = std::abs(t1 - t0) * kSplitParameterShare + kSplitParameterFloor;
    Bounds box;
    // The box surrounds sample points rather than the curve itself, which may bulge slightly
    // beyond them between samples.
    for (const Point3& p :
         traits::model_curve_division(curve, t0, t1, std::max(tol, double{kPassThroughChordFloor}))
             .points)
      box.add(p);
    const auto [front, back] = shell.edges[e].vertices;
    std::vector<Candidate> candidates;
    screen.near(box, tol, near);
    for (const std::size_t v : near) {
      if (v == front || v == back) continue;
      if (std::find(excluded.begin(), excluded.end(), v) != excluded.end()) continue;
      const Point3& p = shell.vertices[v];
      // The grid answers by whole cells, so this exact test spares far vertices the costly search
      // for the nearest parameter.
      if (!box.contains(p, tol)) continue;
      const std::optional<double> t = modeling::nearest_parameter(curve, p, std::nullopt, 100);
      if (!t) continue;
      candidates.push_back({v, p, *t, distance2(p, curve.evaluate(*t))});
    }
    if (debug)
      base::trace_line("debug pass-through edge front=" + core::debug_text(shell.vertices[front]) +
                       " back=" + core::debug_text(shell.vertices[back]) +
                       " midpoint=" + core::debug_text(curve.evaluate((t0 + t1) * 0.5)) +
                       " candidates=" + candidate_list(candidates));
    std::vector<SplitPoint> splits;
    for (const Candidate& c : candidates) {
      // A distance of exactly tol counts as on the curve but not as clear of an end. With tol 0.01
      // the limit is 1e-4: a vertex 0.001 off the curve passes with 1e-6, one 0.1 off fails with
      // 0.01, and one 0.005 from the front vertex is not clear with 2.5e-5.
      const bool on_curve = c.distance2 <= tol2;
      const bool clear_of_ends = distance2(c.point, shell.vertices[front]) > tol2 &&
                                 distance2(c.point, shell.vertices[back]) > tol2;
      if (debug)
        base::trace_line("debug pass-through candidate index=" + std::to_string(c.vertex) +
                         " point=" + core::debug_text(c.point) + " t=" + base::plain_number(c.t) +
                         " distance2=" + base::plain_number(c.distance2) +
                         " on_curve=" + flag(on_curve) + " clear_of_ends=" + flag(clear_of_ends));
      // The ends are also checked by parameter, since a vertex away from both end vertices can
      // still project onto the very end of the range. A NaN parameter fails here too.
      if (on_curve && clear_of_ends && t0 + eps < c.t && c.t < t1 - eps)
        splits.push_back({c.t, c.vertex});
    }
    if (splits.size() >= 2) {
      // Stable, so vertices at equal parameters keep their index order and the lowest is the one
      // kept.
      std::stable_sort(splits.begin(), splits.end(), [](const SplitPoint& a, const SplitPoint& b) {
        return base::total_order_less(a.t, b.t);
      });
      std::vector<SplitPoint> kept{splits[0]};
      for (std::size_t i = 1; i < splits.size(); ++i) {
        // Compared with the last point kept, not the last one seen. Vertices 3 and 6 both at (1,
        // 0, 0) and vertex 7 further along leave 3 and 7.
        const SplitPoint& last = kept.back();
        if (splits[i].vertex == last.vertex || std::abs(splits[i].t - last.t) <= eps ||
            distance2(shell.vertices[splits[i].vertex], shell.vertices[last.vertex]) <= tol2)
          continue;
        kept.push_back(splits[i]);
      }
      splits = std::move(kept);
    }
    if (debug) base::trace_line("debug pass-through splits=" + split_list(splits));
    if (!splits.empty()) split_table[e] = cut_edge(shell, e, splits);
  }
  // One rewrite for all cuts: a use of a cut edge is replaced by its pieces, in reverse order
  // where the use is reversed.
  if (!split_table.empty()) rewrite_wires(shell, split_table);
}

}  // namespace vantorel::kernel::healing

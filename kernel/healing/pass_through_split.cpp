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

struct Candidate {
  std::size_t vertex;
  Point3 point;
  double t;
  double distance2;
};

struct SplitPoint {
  double t;
  std::size_t vertex;
};

double distance2(const Point3& a, const Point3& b) { return core::magnitude2(a - b); }

std::unordered_map<std::size_t, std::vector<std::size_t>> neighbour_exclusions(
    const CompressedShell& shell) {
  std::unordered_map<std::size_t, std::vector<std::size_t>> out;
  for (const auto& face : shell.faces)
    for (const auto& wire : face.boundaries) {
      if (wire.size() < 2) continue;
      for (std::size_t i = 0; i < wire.size(); ++i) {
        const CompressedEdgeIndex a = wire[i], b = wire[(i + 1) % wire.size()];
        if (a.index == b.index) continue;
        out[a.index].push_back(end_of(shell, b));
        out[b.index].push_back(start_of(shell, a));
      }
    }
  return out;
}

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
    for (std::size_t i = 0; i < 3; ++i)
      if (!(p[i] >= lo[i] - tol && p[i] <= hi[i] + tol)) return false;
    return true;
  }
};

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
  const std::size_t b = shell.edges[e].vertices.second;
  std::vector<double> params;
  for (const SplitPoint& s : splits) params.push_back(s.t);
  std::vector<topology::Curve> rests = split_at_parameters(shell.edges[e].curve, params);
  shell.edges[e].vertices.second = splits[0].vertex;
  snap_parameter_curve_ends(shell.edges[e].curve, shell.vertices[shell.edges[e].vertices.first],
                            shell.vertices[splits[0].vertex]);
  std::vector<std::size_t> pieces{e};
  for (std::size_t j = 0; j < rests.size(); ++j) {
    const std::size_t from = splits[j].vertex;
    const std::size_t to = j + 1 < splits.size() ? splits[j + 1].vertex : b;
    snap_parameter_curve_ends(rests[j], shell.vertices[from], shell.vertices[to]);
    pieces.push_back(shell.edges.size());
    shell.edges.push_back({{from, to}, std::move(rests[j])});
  }
  return pieces;
}

}  // namespace

void split_pass_through_edges(CompressedShell& shell, double tol) {
  const std::size_t n = shell.edges.size();
  const auto exclusions = neighbour_exclusions(shell);
  const std::vector<bool> interior = interior_vertex_mask(shell, n);
  const double tol2 = tol * tol;
  PieceMap split_table;
  for (std::size_t e = 0; e < n; ++e) {
    static const std::vector<std::size_t> kNone;
    auto ex = exclusions.find(e);
    const std::vector<std::size_t>& excluded = ex == exclusions.end() ? kNone : ex->second;
    const topology::Curve& curve = shell.edges[e].curve;
    const auto [t0, t1] = curve.parameter_range();
    const bool debug = debug_selects(curve, t0, t1);
    const double eps = std::abs(t1 - t0) * kSplitParameterShare + kSplitParameterFloor;
    Bounds box;
    for (const Point3& p :
         traits::model_curve_division(curve, t0, t1, std::max(tol, double{kPassThroughChordFloor}))
             .points)
      box.add(p);
    const auto [front, back] = shell.edges[e].vertices;
    std::vector<Candidate> candidates;
    for (std::size_t v = 0; v < shell.vertices.size(); ++v) {
      if (v == front || v == back || interior[v]) continue;
      if (std::find(excluded.begin(), excluded.end(), v) != excluded.end()) continue;
      const Point3& p = shell.vertices[v];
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
      const bool on_curve = c.distance2 <= tol2;
      const bool clear_of_ends = distance2(c.point, shell.vertices[front]) > tol2 &&
                                 distance2(c.point, shell.vertices[back]) > tol2;
      if (debug)
        base::trace_line("debug pass-through candidate index=" + std::to_string(c.vertex) +
                         " point=" + core::debug_text(c.point) + " t=" + base::plain_number(c.t) +
                         " distance2=" + base::plain_number(c.distance2) +
                         " on_curve=" + flag(on_curve) + " clear_of_ends=" + flag(clear_of_ends));
      if (on_curve && clear_of_ends && t0 + eps < c.t && c.t < t1 - eps)
        splits.push_back({c.t, c.vertex});
    }
    if (splits.size() >= 2) {
      std::stable_sort(splits.begin(), splits.end(), [](const SplitPoint& a, const SplitPoint& b) {
        return base::total_order_less(a.t, b.t);
      });
      std::vector<SplitPoint> kept{splits[0]};
      for (std::size_t i = 1; i < splits.size(); ++i) {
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
  if (!split_table.empty()) rewrite_wires(shell, split_table);
}

}  // namespace vantorel::kernel::healing

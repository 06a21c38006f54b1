/*
 * Searches a shell for one removable face at a time, then edits the shell in place and searches
 * again from the beginning. The search gathers where each edge is used, tests candidate faces
 * first by their wiring and then by sampled curve distance, and returns indices into the shell as
 * it stands. Those indices and the use table go stale with each edit, so neither is carried over
 * to the next round.
 */
#include "kernel/healing/sliver_removal.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "kernel/healing/edge_uses.hpp"

namespace vantorel::kernel::healing {

namespace {

using core::Point3;
using topology::CompressedEdgeIndex;
using topology::CompressedShell;

struct Use {
  std::size_t face, boundary, position;
};

// A face that runs over an edge twice gets two entries under that edge, and a use whose index is
// past the edge list is dropped.
std::vector<std::vector<Use>> use_table(const CompressedShell& shell) {
  std::vector<std::vector<Use>> uses(shell.edges.size());
  for (std::size_t f = 0; f < shell.faces.size(); ++f)
    for (std::size_t k = 0; k < shell.faces[f].boundaries.size(); ++k)
      for (std::size_t p = 0; p < shell.faces[f].boundaries[k].size(); ++p) {
        const std::size_t e = shell.faces[f].boundaries[k][p].index;
        if (e < uses.size()) uses[e].push_back({f, k, p});
      }
  return uses;
}

std::vector<Point3> sample_edge_curve(const topology::Curve& curve) {
  const auto [t0, t1] = curve.parameter_range();
  std::vector<Point3> out;
  out.reserve(33);
  for (int i = 0; i <= 32; ++i) out.push_back(curve.evaluate(t0 + i * (t1 - t0) / 32.0));
  return out;
}

bool finite(const std::vector<Point3>& points) {
  for (const Point3& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  return true;
}

double distance_to_polyline(const Point3& p, const std::vector<Point3>& line) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const core::Vector3 d = line[i + 1] - line[i];
    const double len2 = core::dot(d, d);
    double u = 0.0;
    // A zero-length segment keeps u = 0 and is measured from its start. Otherwise the foot is held
    // on the segment: from (0,0) to (4,0), the point (5,3) gives 20/16 = 1.25, clamped to 1.
    if (len2 > 0.0) u = std::clamp(core::dot(p - line[i], d) / len2, 0.0, 1.0);
    const double dist = core::magnitude(line[i] + d * u - p);
    if (dist < best) best = dist;  // NaN never wins
  }
  return best;
}

// One-sided: a short curve lying along part of a longer one passes, so the caller tests both
// directions.
bool within(const std::vector<Point3>& a, const std::vector<Point3>& b, double tol) {
  for (const Point3& p : a)
    if (!(distance_to_polyline(p, b) <= tol)) return false;
  return true;
}

// The other use of `edge` when it has exactly two uses and exactly one lies
// in face f.
std::optional<Use> other_use(const std::vector<Use>& uses, std::size_t f) {
  if (uses.size() != 2) return std::nullopt;
  const bool first_in = uses[0].face == f, second_in = uses[1].face == f;
  // Equal flags mean both uses are in f, as on a seam, or neither is.
  if (first_in == second_in) return std::nullopt;
  return first_in ? uses[1] : uses[0];
}

struct Sliver {
  std::size_t face;
  CompressedEdgeIndex kept;
  Use rerouted;
};

std::optional<Sliver> find_sliver(const CompressedShell& shell, double tol) {
  const std::vector<std::vector<Use>> uses = use_table(shell);
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    const auto& boundaries = shell.faces[f].boundaries;
    if (boundaries.size() != 1 || boundaries[0].size() != 2) continue;
    const CompressedEdgeIndex a = boundaries[0][0], b = boundaries[0][1];
    if (a.index >= shell.edges.size() || b.index >= shell.edges.size()) continue;
    const std::optional<Use> g = other_use(uses[b.index], f);
    if (!g || a.index == b.index) continue;
    if (start_of(shell, a) == end_of(shell, a)) continue;
    if (start_of(shell, a) != end_of(shell, b) || end_of(shell, a) != start_of(shell, b)) continue;
    // The first edge needs a neighbour too: it loses the sliver's use and gains the rerouted one,
    // so it ends with two again.
    if (!other_use(uses[a.index], f)) continue;
    const std::vector<Point3> sa = sample_edge_curve(shell.edges[a.index].curve);
    const std::vector<Point3> sb = sample_edge_curve(shell.edges[b.index].curve);
    if (!finite(sa) || !finite(sb)) continue;
    if (!within(sa, sb, tol) || !within(sb, sa, tol)) continue;
    return Sliver{f, a, *g};
  }
  return std::nullopt;
}

}  // namespace

void remove_two_edge_sliver_faces(CompressedShell& shell, double tolerance) {
  while (std::optional<Sliver> s = find_sliver(shell, tolerance)) {
    CompressedEdgeIndex& use =
        shell.faces[s->rerouted.face].boundaries[s->rerouted.boundary][s->rerouted.position];
    // Read before the overwrite, since use refers into the shell. The kept edge's ends differ, so
    // comparing its first vertex with this start settles the direction.
    const std::size_t start = start_of(shell, use);
    use = {s->kept.index, shell.edges[s->kept.index].vertices.first == start};
    // Erasing comes after rerouting because it shifts the index of every later face, possibly the
    // neighbour's.
    shell.faces.erase(shell.faces.begin() + static_cast<std::ptrdiff_t>(s->face));
    if (shell.face_stable_ids && s->face < shell.face_stable_ids->size())
      shell.face_stable_ids->erase(shell.face_stable_ids->begin() +
                                   static_cast<std::ptrdiff_t>(s->face));
  }
}

}  // namespace vantorel::kernel::healing

// Notation: (a, b) and (c, e) are the entity's first and second parameter
// ranges (after the orientation exchange), tl the tolerance in the entity's
// coordinates, N a number of equal steps. Equal steps are a + (i·(b − a))/N
// for i < N and a + ((b − a)·N)/N last, the product formed before the
// division. In the grid refinement U, V are the lists, mu, mv the interval
// marks of one pass, (s, t) the probe fractions of a cell.
#include "kernel/traits/surface_division.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <variant>

#include "base/panic.hpp"
#include "kernel/geometry/point_hash.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/surface_grid.hpp"
#include "kernel/traits/curve_division.hpp"
#include "kernel/traits/model_curve_division.hpp"
#include "kernel/traits/step_curve_division.hpp"
#include "kernel/traits/tolerances.hpp"

namespace vantorel::kernel::traits {
namespace {

namespace step = geometry::step_geometry;
using core::Point3;
using core::Vector3;
using geometry::Processor;

constexpr double kHalfPi = std::numbers::pi / 2.0;

// ---- equal steps

std::vector<double> equal_steps(double a, double b, std::uint64_t n) {
  std::vector<double> out;
  out.reserve(n + 1);
  const double extent = b - a;
  const double count = static_cast<double>(n);
  for (std::uint64_t i = 0; i < n; ++i)
    out.push_back(a + (static_cast<double>(i) * extent) / count);
  out.push_back(a + (extent * count) / count);
  return out;
}

// ⌊extent/α⌋ + 1 steps; one step for a negative or NaN count. A sphere has
// no natural bound on its count (a huge radius over a small tolerance, or a
// huge range), so the count is refused beyond the closed-form limit.
std::uint64_t sphere_steps(double extent, double alpha) {
  const double k = std::floor(extent / alpha);
  if (!(k >= 0.0)) return 1;
  if (k > static_cast<double>(kMaxUniformDivisionSteps))
    base::panic("sphere parameter division would need more than " +
                std::to_string(kMaxUniformDivisionSteps + 1) + " steps in one direction");
  return static_cast<std::uint64_t>(k) + 1;
}

// The sphere's step angle: chords of 2·acos(1 − x) with x = min(tl/r, 1)
// (a NaN ratio counts as 1). The angle depends on the ratio alone, so the
// tolerance's floor is held to the caller's tolerance (placed_division),
// not to tl in the sphere's own coordinates: a ball of radius 0.002 placed
// at 5000 times its size (a boolean's normalized copy) has tl 4e-7 in its
// own frame for a chord of 0.002, and was stopped there.
double sphere_step_angle(double radius, double tl) {
  double x = tl / radius;
  if (!(x < 1.0)) x = 1.0;
  return 2.0 * std::acos(1.0 - x);
}

// ---- revolutions

// Equal steps about the axis through o with direction axis over (c, e) for
// a profile sampled at `points` (entity coordinates).
std::vector<double> rotation_list(const std::vector<Point3>& points, const Point3& o,
                                  const Vector3& axis, std::pair<double, double> range, double tl) {
  double farthest = 0.0;
  for (const Point3& p : points) {
    const Vector3 w = p - o;
    const double h = core::dot(axis, w);
    const double r = core::magnitude(w - axis * h);
    if (r > farthest) farthest = r;  // NaN distances lose
  }
  const double rho = std::sqrt(farthest);
  double x = 1.0 - tl / rho;
  if (!(x > -1.0)) x = -1.0;
  const double theta = std::acos(x);
  const auto [c, e] = range;
  const double q = std::floor((e - c) / theta);
  std::uint64_t n = 1;
  if (std::isfinite(q))
    n = static_cast<std::uint64_t>(std::clamp(q, 0.0, static_cast<double>(kMaxRotationSteps))) + 1;
  return equal_steps(c, e, n);
}

// The measuring meshes' rotation list (RotationSteps::kChordPowerOfTwo).
std::vector<double> chord_rotation_list(const std::vector<Point3>& points, const Point3& o,
                                        const Vector3& axis, std::pair<double, double> range,
                                        double tl) {
  double farthest = 0.0;
  for (const Point3& p : points) {
    const Vector3 w = p - o;
    const double h = core::dot(axis, w);
    const double r = core::magnitude(w - axis * h);
    if (r > farthest) farthest = r;  // NaN distances lose
  }
  // A quarter turn at most, as a curve on the axis would otherwise get one
  // step for the whole turn.
  double theta = farthest > 0.0 ? std::sqrt(8.0 * tl / farthest) : kHalfPi;
  if (!(theta < kHalfPi)) theta = kHalfPi;
  const auto [c, e] = range;
  const double needed = (e - c) / theta;
  std::uint64_t n = 1;
  while (n < kMaxRotationSteps && static_cast<double>(n) < needed) n *= 2;
  return equal_steps(c, e, n);
}

// Placed kinds: the entity divided over the (exchanged) rectangle with the
// tolerance in its own coordinates, the lists exchanged back.
template <class Entity, class Divide>
SurfaceDivision placed_division(const Processor<Entity>& surface, ParameterRectangle range,
                                double tol, Divide divide) {
  if constexpr (std::is_same_v<Entity, geometry::Sphere>)
    if (!division_tolerance_ok(tol)) panic_division_tolerance();
  if (!surface.orientation) std::swap(range.first, range.second);
  const double tl = geometry::entity_tolerance(surface.transform, tol);
  SurfaceDivision out = divide(surface.entity, range, tl);
  if (!surface.orientation) std::swap(out.u, out.v);
  return out;
}

SurfaceDivision rectangle_ends(const ParameterRectangle& range) {
  return {{range.first.first, range.first.second}, {range.second.first, range.second.second}};
}

// ---- grid refinement

// Per direction, whether the surface is one straight span that way (degree
// 1 between two knots).
struct LinearDirections {
  bool u = false;
  bool v = false;
};

struct CellProbe {
  bool coarse = false;
  bool mark_u = false;
  bool mark_v = false;
};

// The surface points at a cell's corners: p00 = S(u0, v0), p01 = S(u0, v1),
// p10 = S(u1, v0), p11 = S(u1, v1).
struct CellCorners {
  const Point3& p00;
  const Point3& p01;
  const Point3& p10;
  const Point3& p11;
};

// Cells of a grid that is ruled across a straight direction (see
// refine_ruled_grid) are probed there; these are the others.
// `centre` is S at the cell's midpoints, (u0 + u1)·0.5 and (v0 + v1)·0.5.
template <class Evaluate>
CellProbe probe_cell(const Evaluate& S, double u0, double u1, double v0, double v1, double tol,
                     const Point3& centre, const CellCorners& corners, GridMarking marking) {
  const auto [h1, h2] = geometry::point_hash_pair(centre);
  const double s = (0.2 * h1 + (-0.1)) + 0.5;
  const double t = (0.2 * h2 + (-0.1)) + 0.5;
  const Point3 test = S(u1 * s + u0 * (1.0 - s), v1 * t + v0 * (1.0 - t));
  const Point3& p00 = corners.p00;
  const Point3& p01 = corners.p01;
  const Point3& p10 = corners.p10;
  const Point3& p11 = corners.p11;

  // The same sum for each coordinate, written out: the compiler kept the
  // loop over an index that picked each coordinate at run time.
  const auto blend = [&](double c00, double c01, double c10, double c11) {
    return c11 * s * t +
           (c10 * s * (1.0 - t) + (c01 * (1.0 - s) * t + c00 * (1.0 - s) * (1.0 - t)));
  };
  const Vector3 d = Point3(blend(p00.x, p01.x, p10.x, p11.x), blend(p00.y, p01.y, p10.y, p11.y),
                           blend(p00.z, p01.z, p10.z, p11.z)) -
                    test;
  const double d2 = d.z * d.z + (d.y * d.y + d.x * d.x);
  if (!(tol * tol < d2)) return {};

  const auto edge_mid = [](const Point3& a, const Point3& b) { return a + (b - a) * 0.5; };
  // Distances to the two edges of constant u, and to those of constant v.
  const double du =
      core::distance(test, edge_mid(p00, p01)) + core::distance(test, edge_mid(p10, p11));
  const double dv =
      core::distance(test, edge_mid(p00, p10)) + core::distance(test, edge_mid(p01, p11));
  // A cell more than kSlenderCell times longer one way than the other
  // (by its corner chords): see GridMarking.
  constexpr double kSlenderCell = 8.0;
  const double chord_u = std::fmax(core::distance(p00, p10), core::distance(p01, p11));
  const double chord_v = std::fmax(core::distance(p00, p01), core::distance(p10, p11));
  // How far a cell edge bows away from its chord at the probe fractions:
  // the edges along u bend with the surface along u.
  const auto bow = [](const Point3& on_surface, const Point3& a, const Point3& b, double f) {
    return core::distance(on_surface, a + (b - a) * f);
  };
  const double us = u1 * s + u0 * (1.0 - s), vt = v1 * t + v0 * (1.0 - t);
  if (marking != GridMarking::kLongerExtent &&
      (chord_u > kSlenderCell * chord_v || chord_v > kSlenderCell * chord_u)) {
    const std::array<double, 2> along_u{bow(S(us, v0), p00, p10, s), bow(S(us, v1), p01, p11, s)};
    const std::array<double, 2> along_v{bow(S(u0, vt), p00, p01, t), bow(S(u1, vt), p10, p11, t)};
    // A direction is left whole only where it is straight within a
    // thousandth of the tolerance and the other direction bends alike at
    // both its edges (within a tenth): the same bend all along the cell,
    // as on a cylinder, cone or extrusion. Elsewhere (twisted or tapering
    // patches) the extent rule below decides as for display.
    const auto alike = [](const std::array<double, 2>& b) {
      return std::abs(b[0] - b[1]) <= 0.1 * std::fmax(b[0], b[1]);
    };
    const double straight = kStraightShare * tol;
    const auto bends = [&](const std::array<double, 2>& b) { return std::fmax(b[0], b[1]) > straight; };
    if (chord_v > chord_u && !bends(along_v) && bends(along_u) && alike(along_u))
      return {true, true, false};
    if (chord_u > chord_v && !bends(along_u) && bends(along_v) && alike(along_v))
      return {true, false, true};
  }
  const CellProbe by_extent = du > 2.0 * dv   ? CellProbe{true, true, false}
                              : dv > 2.0 * du ? CellProbe{true, false, true}
                                              : CellProbe{true, true, true};
  if (marking != GridMarking::kBendingShares && marking != GridMarking::kSlenderBendingShares)
    return by_extent;
  // The blend's error is about the bow of the cell's edges along u plus
  // that along v, and halving an interval quarters its own share alone, so
  // a direction whose bow is under half the other's is left whole. A long
  // cell whose bend lies across its short extent (a loft's side leaving a
  // wide straight edge upright) marks the short extent: split along its
  // length again and again, its cells came out square, a hundred times
  // more than the bend asked for. A square cell of a torus bends five
  // times more round its tube than round its axis: split both ways it
  // ended with four times the rows round the axis that its bend needed.
  const double bow_u = std::fmax(bow(S(us, v0), p00, p10, s), bow(S(us, v1), p01, p11, s));
  const double bow_v = std::fmax(bow(S(u0, vt), p00, p01, t), bow(S(u1, vt), p10, p11, t));
  // A cell the extent rule splits both ways keeps that where its edges'
  // bows fall short of half its deviation: the error lies elsewhere.
  constexpr double kBowsShare = 0.5;
  if (by_extent.mark_u && by_extent.mark_v && !(bow_u + bow_v >= kBowsShare * std::sqrt(d2)))
    return by_extent;
  if (bow_v > 2.0 * bow_u) return {true, false, true};
  if (bow_u > 2.0 * bow_v) return {true, true, false};
  return by_extent;
}

// The midpoint of an interval: the parameter of its cells' centres and the
// value a split inserts, one expression for both.
double midpoint(double a, double b) { return (a + b) * 0.5; }

std::vector<double> with_midpoints(const std::vector<double>& list,
                                   const std::vector<char>& marks) {
  std::vector<double> out;
  out.reserve(list.size() * 2);
  out.push_back(list.front());
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    if (marks[i]) out.push_back(midpoint(list[i], list[i + 1]));
    out.push_back(list[i + 1]);
  }
  return out;
}

// Per line of `list`, its index in the list with_midpoints makes.
std::vector<std::size_t> positions_after_split(const std::vector<char>& marks,
                                               std::size_t lines) {
  std::vector<std::size_t> out(lines);
  for (std::size_t k = 0, n = 0; k < lines; ++k, ++n) {
    out[k] = n;
    if (k < marks.size() && marks[k]) ++n;
  }
  return out;
}

// The midpoints of every interval of a list.
std::vector<double> interval_midpoints(const std::vector<double>& list) {
  std::vector<double> out(list.size() < 2 ? 0 : list.size() - 1);
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = midpoint(list[k], list[k + 1]);
  return out;
}

// Per interval of the list with_midpoints makes: whether it is half of an
// interval split in this pass.
std::vector<char> split_halves(const std::vector<char>& marks) {
  std::vector<char> out;
  out.reserve(marks.size() * 2);
  for (const char m : marks) {
    out.push_back(m);
    if (m) out.push_back(1);
  }
  return out;
}

// Node sources for refine_grid: spline surfaces sum their nodes from
// windows shared along the grid lines, anything else is asked node by node.
template <class Surface>
auto grid_points_of(const Surface& surface) {
  return [&surface](const std::vector<double>& U, const std::vector<double>& V) {
    return geometry::SurfaceGridPoints(surface, U, V);
  };
}

template <class Evaluate>
auto node_by_node(const Evaluate& S) {
  struct Nodes {
    const Evaluate* S;
    const std::vector<double>* U;
    const std::vector<double>* V;
    Point3 point(std::size_t i, std::size_t j) const { return (*S)((*U)[i], (*V)[j]); }
  };
  return [&S](const std::vector<double>& U, const std::vector<double>& V) {
    return Nodes{&S, &U, &V};
  };
}

// The fractions at which a ruled cell's two bending edges are probed, the
// middle one first (see refine_ruled_grid).
constexpr std::array<double, 3> kEdgeFractions{0.5, 0.4, 0.6};

// The cells of a grid of nu × nv lines (at least two each).
std::uint64_t grid_cells(std::size_t nu, std::size_t nv) {
  return static_cast<std::uint64_t>(nu - 1) * static_cast<std::uint64_t>(nv - 1);
}

// Whether another refinement pass may run over the grid U × V, charging its
// cells to the budget: not when no cell is left to test, nor when the
// passes or the budget have run out (which marks the budget stopped early).
bool take_pass(std::uint32_t passes, const std::vector<double>& U, const std::vector<double>& V,
               GridRefinementBudget& budget) {
  if (passes == 0) {
    budget.stopped_early = true;
    return false;
  }
  if (U.size() < 2 || V.size() < 2) return false;  // no cells to test
  const std::uint64_t cells = grid_cells(U.size(), V.size());
  if (budget.remaining < cells) {
    budget.stopped_early = true;
    budget.out_of_cells = true;
    return false;
  }
  budget.remaining -= cells;
  return true;
}

// Whether take_pass would refuse the next pass, with `passes` left, over a
// grid of nu × nv lines for want of cells. The refinements then hand that
// grid back at once, marking the budget as take_pass does, without first
// carrying their nodes over to it for a pass that never runs: near the
// budget that grid has millions of nodes, and filling their store cost more
// than the whole refinement before it.
bool next_pass_unpaid(std::uint32_t passes, std::size_t nu, std::size_t nv,
                      const GridRefinementBudget& budget) {
  if (passes == 0 || nu < 2 || nv < 2) return false;
  return budget.remaining < grid_cells(nu, nv);
}

// A grid on a surface that is one straight span along one direction (the
// straight list T) and bends along the other (the bending list B), refined
// as refine_grid refines it: each cell is ruled between its two edges
// across the straight direction, so its distance from the bilinear blend of
// its corners is at most the larger bow of those edges from their chords.
// They alone are measured, at fixed fractions (so that congruent faces get
// congruent grids), and only the bending direction is ever split.
//
// A cell is split when any of its six probes bows more than `tol` from its
// chord, whatever their order, so the middle probes are asked first and the
// others only when neither of those decides it. A node is a function of its
// two parameters alone, and so is kept from pass to pass: the old lines keep
// their points, and a split interval's new line is its middle probes' line
// (u1·0.5 + u0·0.5 is (u0 + u1)·0.5 bit for bit; the points are kept only
// where the two agree). The grids, and every point the nodes give, are those
// of evaluating every probe and node afresh in every pass.
//
// `bend_u`: u is the bending direction (v is straight).
template <class MakeNodes>
void refine_ruled_grid(const MakeNodes& make_nodes, std::vector<double>& U, std::vector<double>& V,
                       double tol, std::uint32_t passes, GridRefinementBudget& budget,
                       bool bend_u) {
  std::vector<double>& B = bend_u ? U : V;
  const std::vector<double>& T = bend_u ? V : U;
  std::vector<char> fresh(B.size() < 2 ? 0 : B.size() - 1, 1);
  // The points of the nodes met so far, by (bending index, straight index).
  std::vector<std::optional<Point3>> kept(B.size() * T.size());
  for (;; --passes) {
    if (!take_pass(passes, U, V, budget)) return;

    const std::size_t nt = T.size();
    auto nodes = make_nodes(U, V);
    const auto node = [&](std::size_t b, std::size_t t) -> const Point3& {
      std::optional<Point3>& cell = kept[b * nt + t];
      if (!cell) cell = bend_u ? nodes.point(b, t) : nodes.point(t, b);
      return *cell;
    };
    // The probes, from a grid of the probe parameters across the straight
    // direction's lines: every probe line is met by one probe on each end
    // of the cell's straight interval.
    std::vector<double> probe_list;
    probe_list.reserve(3 * (B.size() - 1));
    for (std::size_t b = 0; b + 1 < B.size(); ++b)
      for (const double f : kEdgeFractions) probe_list.push_back(B[b + 1] * f + B[b] * (1.0 - f));
    auto probes = bend_u ? make_nodes(probe_list, V) : make_nodes(U, probe_list);
    const auto probe = [&](std::size_t b, std::size_t k, std::size_t t) {
      return bend_u ? probes.point(3 * b + k, t) : probes.point(t, 3 * b + k);
    };
    // The middle probes of this pass, by (bending interval, straight index).
    std::vector<std::optional<Point3>> middles((B.size() - 1) * nt);

    std::vector<char> marks(B.size() - 1, 0);
    for (std::size_t b = 0; b + 1 < B.size(); ++b) {
      if (!fresh[b]) continue;
      for (std::size_t t = 0; t + 1 < nt; ++t) {
        // How far the probe at kEdgeFractions[k] of the edge on the
        // straight direction's end t + side bows from that edge's chord.
        const auto bow = [&](std::size_t k, std::size_t side) {
          const Point3& a = node(b, t + side);
          const Point3& c = node(b + 1, t + side);
          const Point3 on_surface = probe(b, k, t + side);
          if (k == 0) middles[b * nt + t + side] = on_surface;
          return core::distance(on_surface, a + (c - a) * kEdgeFractions[k]);
        };
        double worst = std::fmax(std::fmax(0.0, bow(0, 0)), bow(0, 1));
        if (!(worst > tol))
          for (std::size_t k = 1; k < kEdgeFractions.size(); ++k)
            worst = std::fmax(worst, std::fmax(bow(k, 0), bow(k, 1)));
        if (worst > tol) marks[b] = 1;
      }
    }

    std::vector<double> next = with_midpoints(B, marks);
    if (next.size() == B.size()) return;
    if (next_pass_unpaid(passes - 1, bend_u ? next.size() : U.size(),
                         bend_u ? V.size() : next.size(), budget)) {
      B = std::move(next);
      take_pass(passes - 1, U, V, budget);
      return;
    }
    std::vector<std::optional<Point3>> next_kept(next.size() * nt);
    for (std::size_t b = 0, n = 0; b < B.size(); ++b, ++n) {
      std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(b * nt), nt,
                  next_kept.begin() + static_cast<std::ptrdiff_t>(n * nt));
      if (b + 1 == B.size() || !marks[b]) continue;
      ++n;
      if (std::bit_cast<std::uint64_t>(next[n]) != std::bit_cast<std::uint64_t>(probe_list[3 * b]))
        continue;
      std::copy_n(middles.begin() + static_cast<std::ptrdiff_t>(b * nt), nt,
                  next_kept.begin() + static_cast<std::ptrdiff_t>(n * nt));
    }
    B = std::move(next);
    kept = std::move(next_kept);
    fresh = split_halves(marks);
  }
}

// A cell whose u-interval and v-interval both come unchanged from the last
// pass is a cell that pass probed and found fine (had it marked either, that
// interval would have been split); the probe is a function of the cell's
// parameters alone, so it is not asked again and the marks come out as if
// it had been.
//
// `make_nodes(U, V)` gives a node source over two lists: its point(i, j) is
// S(U[i], V[j]) exactly (for spline surfaces summed from windows shared
// along the grid lines). Every point is a function of its two parameters
// alone, so where a point comes from does not change the grid:
// - a node is kept from pass to pass (the old lines keep their points);
// - the centres of a pass are the nodes of the grid of the interval
//   midpoints, so a centre shares its windows with the row and column of
//   cells it lies in instead of building both for itself;
// - the centre of a cell that marks both its intervals is the node where
//   the two new lines cross (a split inserts the same midpoint), so it is
//   kept as that node. (Only those: a cell found fine whose row and column
//   others mark would do too, but keeping every centre for that would hold
//   a second grid of points through a pass.)
// The probes, marks, passes and budget charges are those of evaluating
// every node and centre afresh in every pass.
template <class Evaluate, class MakeNodes>
void refine_grid(const Evaluate& S, const MakeNodes& make_nodes, std::vector<double>& U,
                 std::vector<double>& V, double tol, std::uint32_t passes,
                 GridRefinementBudget& budget, GridMarking marking, LinearDirections linear = {}) {
  if (marking != GridMarking::kLongerExtent && marking != GridMarking::kSlenderBendingDirection &&
      marking != GridMarking::kSlenderBendingShares && linear.u != linear.v) {
    refine_ruled_grid(make_nodes, U, V, tol, passes, budget, linear.v);
    return;
  }
  std::vector<char> fresh_u(U.size() < 2 ? 0 : U.size() - 1, 1);
  std::vector<char> fresh_v(V.size() < 2 ? 0 : V.size() - 1, 1);
  // The points of the nodes met so far, by i·|V| + j.
  std::vector<std::optional<Point3>> kept(U.size() * V.size());
  struct Centre {
    std::size_t i, j;
    Point3 point;
  };
  std::vector<Centre> split_centres;
  for (;; --passes) {
    if (!take_pass(passes, U, V, budget)) return;

    const std::size_t nv = V.size();
    std::vector<char> mu(U.size() - 1, 0);
    std::vector<char> mv(nv - 1, 0);
    auto nodes = make_nodes(U, V);
    const auto node = [&](std::size_t i, std::size_t j) -> const Point3& {
      std::optional<Point3>& point = kept[i * nv + j];
      if (!point) point = nodes.point(i, j);
      return *point;
    };
    const std::vector<double> mid_u = interval_midpoints(U);
    const std::vector<double> mid_v = interval_midpoints(V);
    auto centres = make_nodes(mid_u, mid_v);
    split_centres.clear();
    for (std::size_t i = 0; i + 1 < U.size(); ++i) {
      for (std::size_t j = 0; j + 1 < nv; ++j) {
        if (mu[i] && mv[j]) continue;
        if (!fresh_u[i] && !fresh_v[j]) continue;
        const CellCorners corners{node(i, j), node(i, j + 1), node(i + 1, j), node(i + 1, j + 1)};
        const Point3 centre = centres.point(i, j);
        const CellProbe probe =
            probe_cell(S, U[i], U[i + 1], V[j], V[j + 1], tol, centre, corners, marking);
        if (probe.mark_u) mu[i] = 1;
        if (probe.mark_v) mv[j] = 1;
        if (probe.mark_u && probe.mark_v) split_centres.push_back({i, j, centre});
      }
    }

    std::vector<double> next_u = with_midpoints(U, mu);
    std::vector<double> next_v = with_midpoints(V, mv);
    if (next_u.size() == U.size() && next_v.size() == V.size()) return;
    if (next_pass_unpaid(passes - 1, next_u.size(), next_v.size(), budget)) {
      U = std::move(next_u);
      V = std::move(next_v);
      take_pass(passes - 1, U, V, budget);
      return;
    }
    const std::vector<std::size_t> at_u = positions_after_split(mu, U.size());
    const std::vector<std::size_t> at_v = positions_after_split(mv, nv);
    const std::size_t next_nv = next_v.size();
    std::vector<std::optional<Point3>> next_kept(next_u.size() * next_nv);
    for (std::size_t i = 0; i < U.size(); ++i)
      for (std::size_t j = 0; j < nv; ++j) next_kept[at_u[i] * next_nv + at_v[j]] = kept[i * nv + j];
    for (const Centre& c : split_centres)
      next_kept[(at_u[c.i] + 1) * next_nv + at_v[c.j] + 1] = c.point;
    U = std::move(next_u);
    V = std::move(next_v);
    kept = std::move(next_kept);
    fresh_u = split_halves(mu);
    fresh_v = split_halves(mv);
  }
}

// One direction of the rectangle cut down to the surface's knot range. An
// ordered range that reaches beyond the knot range is clipped to it; one
// inside it, a reversed one or one with a NaN end is taken as it is.
struct ClippedRange {
  std::pair<double, double> inner;
  bool outside = false;  // clipped, and no interval of the knot range is left
};

ClippedRange clip_to_knot_range(std::pair<double, double> range, std::pair<double, double> knots) {
  const auto [r0, r1] = range;
  if (!(r0 <= r1) || !(r0 < knots.first || r1 > knots.second)) return {range};
  const double lo = r0 < knots.first ? knots.first : r0;
  const double hi = r1 > knots.second ? knots.second : r1;
  return {{lo, hi}, !(lo < hi)};
}

// The list refined over `inner` with the rectangle's own ends put back
// where they lie beyond it.
void restore_ends(std::vector<double>& list, std::pair<double, double> range,
                  std::pair<double, double> inner) {
  if (range.first < inner.first) list.insert(list.begin(), range.first);
  if (range.second > inner.second) list.push_back(range.second);
}

// A B-spline surface beyond its knot range is only the continuation of its
// end spans: no face lies there, and a rational continuation can pass
// through a zero of its weight, near which no grid is fine enough: the
// refinement would spend its whole cell budget there and leave a grid of
// tens of millions of points. (Boundary points found on that continuation
// stretch a face's box out there.) The grid is therefore refined inside the
// knot range only; beyond it each list keeps just the rectangle's end.
// Whether the surface's largest weight is more than kHeavyWeightRatio
// times its smallest (the weights are positive: files are checked for it,
// and model surfaces are built so).
bool has_heavy_weight(const geometry::NurbsSurface& surface) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = 0.0;
  for (const std::vector<core::Vector4>& row : surface.non_rationalized().control_points())
    for (const core::Vector4& p : row) {
      lo = std::fmin(lo, p.w);
      hi = std::fmax(hi, p.w);
    }
  return lo > 0.0 && hi > kHeavyWeightRatio * lo;
}

template <class Surface>
SurfaceDivision refined_division_of(const Surface& surface, const ParameterRectangle& range,
                                    double tol, GridMarking marking) {
  if (!division_tolerance_ok(tol)) panic_division_tolerance();
  ParameterRectangle inner = range;
  if constexpr (requires { surface.parameter_range(); }) {
    const auto [knots_u, knots_v] = surface.parameter_range();
    const ClippedRange u = clip_to_knot_range(range.first, knots_u);
    const ClippedRange v = clip_to_knot_range(range.second, knots_v);
    if (u.outside || v.outside) return rectangle_ends(range);
    inner = {u.inner, v.inner};
  }
  SurfaceDivision out = rectangle_ends(inner);
  GridRefinementBudget budget;
  bool heavy = false;
  if constexpr (std::is_same_v<Surface, geometry::NurbsSurface>) {
    heavy = has_heavy_weight(surface);
    if (heavy) budget.remaining = kHeavyWeightCellBudget;
  }
  refine_parameter_grid(surface, out.u, out.v, tol, kGridRefinementPasses, budget, marking);
  if (budget.out_of_cells && heavy)
    base::panic("surface division would need more than " + std::to_string(kHeavyWeightCellBudget) +
                " grid cells to meet its tolerance (its weights differ more than " +
                std::to_string(static_cast<long long>(kHeavyWeightRatio)) + " times)");
  if (budget.out_of_cells)
    base::panic("surface division would need more than " + std::to_string(kGridCellBudget) +
                " grid cells to meet its tolerance");
  restore_ends(out.u, range.first, inner.first);
  restore_ends(out.v, range.second, inner.second);
  return out;
}

// ---- remembered measuring divisions (MeasuringDivisionMemo)

// The most divisions of one kind remembered at once; beyond it the memo
// starts afresh (a body of thousands of spline faces, or scopes that
// overlap without end, keeps its memory bounded).
constexpr std::size_t kRememberedDivisions = 4096;

std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

template <class Surface>
struct RememberedDivision {
  Surface surface;
  std::array<std::uint64_t, 5> key;  // the rectangle's four ends and the tolerance, by bits
  GridMarking marking;
  SurfaceDivision division;
};

struct DivisionMemoStore {
  std::mutex mutex;
  std::size_t scopes = 0;
  std::vector<RememberedDivision<geometry::BsplineSurface<Point3>>> bsplines;
  std::vector<RememberedDivision<geometry::NurbsSurface>> nurbs;

  auto& of(const geometry::BsplineSurface<Point3>&) { return bsplines; }
  auto& of(const geometry::NurbsSurface&) { return nurbs; }
};

DivisionMemoStore& division_memo() {
  static DivisionMemoStore store;
  return store;
}

std::array<std::uint64_t, 5> division_key(const ParameterRectangle& range, double tol) {
  return {bits_of(range.first.first), bits_of(range.first.second), bits_of(range.second.first),
          bits_of(range.second.second), bits_of(tol)};
}

template <class Surface>
std::optional<SurfaceDivision> remembered_division(const Surface& surface,
                                                   const std::array<std::uint64_t, 5>& key,
                                                   GridMarking marking) {
  DivisionMemoStore& memo = division_memo();
  const std::lock_guard lock(memo.mutex);
  if (memo.scopes == 0) return std::nullopt;
  for (const auto& entry : memo.of(surface))
    if (entry.key == key && entry.marking == marking && entry.surface == surface)
      return entry.division;
  return std::nullopt;
}

template <class Surface>
void remember_division(const Surface& surface, const std::array<std::uint64_t, 5>& key,
                       GridMarking marking, const SurfaceDivision& division) {
  DivisionMemoStore& memo = division_memo();
  const std::lock_guard lock(memo.mutex);
  if (memo.scopes == 0) return;
  auto& entries = memo.of(surface);
  if (entries.size() >= kRememberedDivisions) entries.clear();
  entries.push_back({surface, key, marking, division});
}

bool memo_open() {
  DivisionMemoStore& memo = division_memo();
  const std::lock_guard lock(memo.mutex);
  return memo.scopes != 0;
}

// A spline surface's refined division, remembered while a measuring memo
// lives; T-splines and every other grid are refined each time.
template <class Surface>
SurfaceDivision refined_division(const Surface& surface, const ParameterRectangle& range,
                                 double tol, GridMarking marking) {
  constexpr bool kRemembered = std::is_same_v<Surface, geometry::BsplineSurface<Point3>> ||
                               std::is_same_v<Surface, geometry::NurbsSurface>;
  if constexpr (kRemembered) {
    if (marking == GridMarking::kBendingShares && memo_open()) {
      const std::array<std::uint64_t, 5> key = division_key(range, tol);
      if (std::optional<SurfaceDivision> known = remembered_division(surface, key, marking))
        return *std::move(known);
      SurfaceDivision division = refined_division_of(surface, range, tol, marking);
      remember_division(surface, key, marking, division);
      return division;
    }
  }
  return refined_division_of(surface, range, tol, marking);
}

// ---- imported kinds

SurfaceDivision step_sphere_division(const geometry::Sphere& sphere,
                                     const ParameterRectangle& range, double tl) {
  const double alpha = sphere_step_angle(sphere.radius, tl);
  const auto [a, b] = range.first;
  const auto [c, e] = range.second;
  SurfaceDivision out;
  out.u = equal_steps(a, b, sphere_steps(b - a, alpha));
  // Latitude steps are laid out on the polar angle π/2 − v, so the list
  // runs from e down to c.
  const double phi0 = kHalfPi - e;
  const double phi1 = kHalfPi - c;
  out.v = equal_steps(phi0, phi1, sphere_steps(phi1 - phi0, alpha));
  for (double& v : out.v) v = kHalfPi - v;
  return out;
}

SurfaceDivision step_elementary_division(const step::ElementarySurface& surface,
                                         const ParameterRectangle& range, double tol) {
  if (std::holds_alternative<geometry::Plane>(surface.kind)) return rectangle_ends(range);
  if (const auto* sphere = std::get_if<step::SphereSurface>(&surface.kind))
    return placed_division(*sphere, range, tol, step_sphere_division);
  if (const auto* torus = std::get_if<step::TorusSurface>(&surface.kind))
    return placed_division(*torus, range, tol, torus_parameter_division);
  if (const auto* cylinder = std::get_if<step::CylinderSurface>(&surface.kind))
    return revolved_line_parameter_division(*cylinder, range, tol);
  return revolved_line_parameter_division(std::get<step::ConeSurface>(surface.kind), range, tol);
}

SurfaceDivision step_swept_division(const step::SweptSurface& surface,
                                    const ParameterRectangle& range, double tol) {
  if (const auto* extrusion = std::get_if<step::ExtrusionSurface>(&surface.kind)) {
    const auto [u0, u1] = range.first;
    return {curve_division(extrusion->curve, u0, u1, tol).params,
            {range.second.first, range.second.second}};
  }
  const auto divide = [](const step::RevolvedCurve& entity, const ParameterRectangle& r,
                         double tl) {
    Division<Point3> profile = curve_division(entity.curve, r.first.first, r.first.second, tl);
    std::vector<double> v = rotation_list(profile.points, entity.origin, entity.axis, r.second, tl);
    return SurfaceDivision{std::move(profile.params), std::move(v)};
  };
  return placed_division(std::get<step::RevolutionSurface>(surface.kind), range, tol, divide);
}

// ---- model kinds

SurfaceDivision model_sphere_division(const geometry::Sphere& sphere,
                                      const ParameterRectangle& range, double tl) {
  const double alpha = sphere_step_angle(sphere.radius, tl);
  const auto [a, b] = range.first;
  const auto [c, e] = range.second;
  return {equal_steps(a, b, sphere_steps(b - a, alpha)),
          equal_steps(c, e, sphere_steps(e - c, alpha))};
}

SurfaceDivision model_revolution_division(const geometry::RevolutionSurface& entity,
                                          const ParameterRectangle& range, double tl,
                                          RotationSteps rotation) {
  Division<Point3> profile =
      model_curve_division(entity.curve, range.first.first, range.first.second, tl);
  std::vector<double> v =
      rotation == RotationSteps::kChordPowerOfTwo
          ? chord_rotation_list(profile.points, entity.revolution.origin, entity.revolution.axis,
                                range.second, tl)
          : rotation_list(profile.points, entity.revolution.origin, entity.revolution.axis,
                          range.second, tl);
  return {std::move(profile.params), std::move(v)};
}

// ---- nesting the measuring passes

// The coarse measuring pass's tolerance over the fine pass's.
constexpr double kCoarsePassRatio = 4.0;

// Only the grids of faces bounded along their parameter lines are halved
// (kBendingShares): a face trimmed across its grid meshes its cut cells
// along boundary polylines that the two passes sample each on its own, so
// its meshes do not nest however its grid is made, and halved grids left
// an offset loft of such faces ten times farther off its volume.
bool halves_coarse_pass(RotationSteps rotation, GridMarking marking) {
  return rotation == RotationSteps::kHalvedCoarsePass && marking == GridMarking::kBendingShares;
}

bool is_plane(const step::Surface& surface) {
  const auto* elementary = std::get_if<step::ElementarySurface>(&surface.kind);
  return elementary && std::holds_alternative<geometry::Plane>(elementary->kind);
}

constexpr std::array<double, 3> kStraightProbes{0.25, 0.5, 0.75};

// Whether the surface is straight (kStraightShare) along the whole first
// list `along` (two values) at every value of `across`; `u_first`: the
// first list is the u list.
template <class Surface>
bool straight_along(const Surface& surface, const std::vector<double>& along,
                    const std::vector<double>& across, bool u_first, double tol) {
  const auto at = [&](double a, double b) {
    return u_first ? surface.evaluate(a, b) : surface.evaluate(b, a);
  };
  for (const double w : across) {
    const Point3 p0 = at(along[0], w), p1 = at(along[1], w);
    for (const double f : kStraightProbes) {
      // Off the line through the chord's ends: a rational ruling runs
      // along its line at a pace of its weights.
      const Vector3 chord = p1 - p0;
      const Vector3 off = at(along[0] + (along[1] - along[0]) * f, w) - p0;
      const double length = core::magnitude(chord);
      const double away =
          length > 0.0 ? core::magnitude(core::cross(off, chord)) / length : core::magnitude(off);
      if (!(away <= kStraightShare * tol)) return false;
    }
  }
  return true;
}

// Every interval of both lists halved at its midpoint (a descending list
// stays descending), except a direction left whole along which the surface
// is straight: a ruled side's rulings. A row put between their ends
// measured a ruled loft from a rectangle to a circle 3e-5 off its volume,
// and adds nothing where the surface is straight.
template <class Surface>
SurfaceDivision halved_intervals(const Surface& surface, const SurfaceDivision& division,
                                 double tol) {
  const auto halved = [&](const std::vector<double>& list, const std::vector<double>& other,
                          bool u_first) {
    if (list.size() < 2) return list;
    if (list.size() == 2 && straight_along(surface, list, other, u_first, tol)) return list;
    return with_midpoints(list, std::vector<char>(list.size() - 1, 1));
  };
  return {halved(division.u, division.v, true), halved(division.v, division.u, false)};
}

}  // namespace

// ---------------------------------------------------------------- entries

MeasuringDivisionMemo::MeasuringDivisionMemo() {
  DivisionMemoStore& memo = division_memo();
  const std::lock_guard lock(memo.mutex);
  ++memo.scopes;
}

MeasuringDivisionMemo::~MeasuringDivisionMemo() {
  DivisionMemoStore& memo = division_memo();
  const std::lock_guard lock(memo.mutex);
  if (--memo.scopes != 0) return;
  memo.bsplines.clear();
  memo.bsplines.shrink_to_fit();
  memo.nurbs.clear();
  memo.nurbs.shrink_to_fit();
}

SurfaceDivision torus_parameter_division(const geometry::Torus& torus,
                                         const ParameterRectangle& range, double tol) {
  const auto [a, b] = range.first;
  const auto [c, e] = range.second;
  return {
      unit_circle_division<Point2>(a, b, tol / (torus.large_radius + torus.small_radius)).params,
      unit_circle_division<Point2>(c, e, tol / torus.small_radius).params};
}

SurfaceDivision revolved_line_parameter_division(const Processor<step::RevolvedLine>& surface,
                                                 const ParameterRectangle& range, double tol) {
  const auto divide = [](const step::RevolvedLine& entity, const ParameterRectangle& r, double tl) {
    Division<Point3> profile = line_division(entity.line, r.first.first, r.first.second);
    std::vector<double> v = rotation_list(profile.points, entity.origin, entity.axis, r.second, tl);
    return SurfaceDivision{std::move(profile.params), std::move(v)};
  };
  return placed_division(surface, range, tol, divide);
}

SurfaceDivision surface_parameter_division(const step::Surface& surface,
                                           const ParameterRectangle& range, double tol,
                                           GridMarking marking, RotationSteps rotation) {
  if (halves_coarse_pass(rotation, marking) && !is_plane(surface))
    return halved_intervals(
        surface, surface_parameter_division(surface, range, kCoarsePassRatio * tol, marking), tol);
  if (const auto* elementary = std::get_if<step::ElementarySurface>(&surface.kind))
    return step_elementary_division(*elementary, range, tol);
  if (const auto* swept = std::get_if<step::SweptSurface>(&surface.kind))
    return step_swept_division(*swept, range, tol);
  if (const auto* bspline = std::get_if<geometry::BsplineSurface<Point3>>(&surface.kind))
    return refined_division(*bspline, range, tol, marking);
  return refined_division(std::get<geometry::NurbsSurface>(surface.kind), range, tol, marking);
}

SurfaceDivision surface_parameter_division(const geometry::Surface& surface,
                                           const ParameterRectangle& range, double tol,
                                           GridMarking marking, RotationSteps rotation) {
  if (halves_coarse_pass(rotation, marking) &&
      !std::holds_alternative<geometry::Plane>(surface.kind))
    return halved_intervals(surface,
                            surface_parameter_division(surface, range, kCoarsePassRatio * tol,
                                                       marking, RotationSteps::kChordPowerOfTwo),
                            tol);
  // Grids the fine pass does not halve take the measuring passes' steps.
  if (rotation == RotationSteps::kHalvedCoarsePass) rotation = RotationSteps::kChordPowerOfTwo;
  return std::visit(
      [&](const auto& kind) -> SurfaceDivision {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, geometry::Plane>) {
          return rectangle_ends(range);
        } else if constexpr (std::is_same_v<Kind, geometry::RevolutedCurve>) {
          return placed_division(kind, range, tol,
                                 [rotation](const geometry::RevolutionSurface& entity,
                                            const ParameterRectangle& r, double tl) {
                                   return model_revolution_division(entity, r, tl, rotation);
                                 });
        } else if constexpr (std::is_same_v<Kind, geometry::SphericalSurface>) {
          return placed_division(kind, range, tol, model_sphere_division);
        } else if constexpr (std::is_same_v<Kind, geometry::ToroidalSurface>) {
          return placed_division(kind, range, tol, torus_parameter_division);
        } else {
          return refined_division(kind, range, tol, marking);
        }
      },
      surface.kind);
}

// Polynomial sides keep the slender rule even where they are of degree 1,
// and the extent rule where they bend across a cell's short extent: the
// blends along a box's edges are such sides, and measured on grids with
// fewer rows the eight congruent corners of a rounded box no longer agreed
// within a millionth of their removed volume.
void refine_parameter_grid(const geometry::BsplineSurface<Point3>& surface, std::vector<double>& u,
                           std::vector<double>& v, double tol, std::uint32_t passes,
                           GridRefinementBudget& budget, GridMarking marking) {
  if (marking == GridMarking::kBendingShares) marking = GridMarking::kBendingDirection;
  if (marking == GridMarking::kSlenderBendingShares) marking = GridMarking::kSlenderBendingDirection;
  refine_grid([&](double a, double b) { return surface.evaluate(a, b); },
              grid_points_of(surface), u, v, tol, passes, budget, marking);
}

void refine_parameter_grid(const geometry::NurbsSurface& surface, std::vector<double>& u,
                           std::vector<double>& v, double tol, std::uint32_t passes,
                           GridRefinementBudget& budget, GridMarking marking) {
  const auto straight = [](std::size_t degree, const geometry::KnotVec& knots) {
    return degree == 1 && knots.len() == 4;
  };
  const LinearDirections linear{straight(surface.u_degree(), surface.knot_vecs().first),
                                straight(surface.v_degree(), surface.knot_vecs().second)};
  // A side straight one way (a cylinder's or cone's) cut across both ways
  // keeps its rows near the loops: the shares would leave it none along
  // its straight direction.
  if (marking == GridMarking::kSlenderBendingShares && linear.u != linear.v)
    marking = GridMarking::kSlenderBendingDirection;
  refine_grid([&](double a, double b) { return surface.evaluate(a, b); },
              grid_points_of(surface), u, v, tol, passes, budget, marking, linear);
}

void refine_parameter_grid(const geometry::TsplineSurface& surface, std::vector<double>& u,
                           std::vector<double>& v, double tol, std::uint32_t passes,
                           GridRefinementBudget& budget, GridMarking marking) {
  const auto evaluate = [&](double a, double b) { return surface.evaluate(a, b); };
  refine_grid(evaluate, node_by_node(evaluate), u, v, tol, passes, budget, marking);
}

}  // namespace vantorel::kernel::traits

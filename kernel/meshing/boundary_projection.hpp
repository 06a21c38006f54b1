#pragma once
// Boundary point projection: the (u, v) of every point of a face's boundary
// loop on the face's surface, for both surface families (model Surface and
// imported step_geometry::Surface).
//
// Notation. P the 3-D point being placed; S, S_u, S_v the surface point and
// its first partial derivatives; (pu, pv) the previous pair (the (u, v) of
// the last entry of the pass, absent at its start); tol the pass tolerance
// (acceptance distance of the rescues; its tenth, at least 1e-6, is the slack
// of the seam choice); n the loop's point count, s the start index, k the
// number of points the pass has visited.
//
// One pass visits the points (s + k) mod n for k = 0 … n (n + 1 visits unless
// the pass asks otherwise), so the start point is placed first and again last.
// Each visit gives one entry, or two where the previous entry lies on a
// collapsed boundary (S_u or S_v vanishes there): the extra entry sits at the
// corner and carries the previous point (the pole the corner lies on), the
// other carries P. The first point that cannot be placed ends the pass with
// no result at all.
//
// Per point: the pass's first hint (first point only, used unchanged), else
// the pass's search with (pu, pv) as hint, else the pole test (an iso-line
// u = u_lo or u = u_hi that collapses to P's position), the Newton rescue
// from (pu, pv) (only while MT_MESH_VERIFIED_FOOTPOINT is not "0") and the
// sampled rescue; then, in each direction with a closed (or periodic) range
// [lo, hi], the seam choice for a coordinate that overshoots the range; then
// the pass's wrap into the domain. A point searched or rescued within the
// pass tolerance (at most the pole test's 1e-3) of a collapsed u bound's
// point is put on that line, at the previous pair's v (its own at the
// start), before the seam choice.
//
// The pass's search (find_surface_parameter or its siblings) and the wrap
// (wrap_surface_parameter) are the tessellation's and are passed in.
// Diagnostics go to standard error while MT_DEBUG_BOUNDARY_PROJECTION is
// present (looked up at every line): a BPROJ_RESCUE line for each rescued
// point, a BPROJ_FAIL line for a failing one.
//
// The templates below are instantiated for ModelSurface and StepSurface in
// boundary_projection.cpp.
#include <array>
#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/geometry/foot_point.hpp"
#include "kernel/geometry/parameter_bound.hpp"
#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing {

// (u, v) and the 3-D point it was computed for.
using SurfaceSample = mesh::BoundaryPoint;

// Per direction, the range [lo, hi] in which the seam choice keeps a pass:
// the closed-but-not-periodic directions of a model surface, the periodic
// directions of an imported one.
struct ClosedRanges {
  std::optional<ParameterInterval> u;
  std::optional<ParameterInterval> v;

  const std::optional<ParameterInterval>& operator[](int d) const { return d == 0 ? u : v; }
};

// The pass's point search: (P, hint) → (u, v). An empty function finds nothing.
using BoundaryPointSearch =
    std::function<std::optional<Point2>(const Point3& point, std::optional<Point2> hint)>;
// The pass's wrap into the surface's domain: (pair, previous pair) → pair, or
// nothing to refuse it. An empty function keeps every finite pair.
using BoundaryParameterWrap =
    std::function<std::optional<Point2>(const Point2& uv, std::optional<Point2> previous)>;

// ---- the two surface families

inline constexpr std::size_t kBoundaryNewtonTrials = 100;

// The foot-point Newton iteration from (start, 0): the converged (u, v, s), or
// nothing (singular Jacobian, budget spent).
std::optional<geometry::FootPoint> boundary_foot_point(const ModelSurface& surface,
                                                       const Point3& point, const Point2& start,
                                                       std::size_t trials);
std::optional<geometry::FootPoint> boundary_foot_point(const StepSurface& surface,
                                                       const Point3& point, const Point2& start,
                                                       std::size_t trials);

// The grid-and-pattern nearest search over [u_lo, u_hi] × [v_lo, v_hi] with n
// divisions ((n + 1)² nodes, then 60 rounds of 5 × 5). The imported form stops
// with "min > max, or either was NaN. min = …, max = …" for a reversed or NaN
// box, as its clamping does.
geometry::SampledParameter boundary_sampled_nearest(const ModelSurface& surface,
                                                    const Point3& point, double u_lo, double u_hi,
                                                    double v_lo, double v_hi, std::size_t n);
geometry::SampledParameter boundary_sampled_nearest(const StepSurface& surface,
                                                    const Point3& point, double u_lo, double u_hi,
                                                    double v_lo, double v_hi, std::size_t n);

template <class S>
concept BoundaryProjectionSurface =
    TessellationSurface<S> &&
    requires(const S& s, const Point3& p, const Point2& uv, double x, std::size_t n) {
      {
        s.parameter_range()
      } -> std::convertible_to<std::pair<geometry::ParameterBounds, geometry::ParameterBounds>>;
      { boundary_foot_point(s, p, uv, n) } -> std::same_as<std::optional<geometry::FootPoint>>;
      { boundary_sampled_nearest(s, p, x, x, x, x, n) } -> std::same_as<geometry::SampledParameter>;
    };

// ---- one pass

struct BoundaryPass {
  std::span<const Point3> points;
  std::size_t start = 0;
  // Points visited; points.size() + 1 when absent.
  std::optional<std::size_t> visits;
  std::optional<Point2> first_hint;
  double tolerance = 0.0;
  ClosedRanges closed;
  std::string attempt;  // printed as attempt= in the diagnostic lines
  BoundaryPointSearch search;
  BoundaryParameterWrap wrap;
  // Measuring passes: each point's search starts where the last step leads
  // (kept only within two steps of the previous pair, else searched from the
  // previous pair). Other passes search from the previous pair.
  bool predicted_starts = false;
};

struct BoundaryPassState {
  std::optional<Point2> previous;
  std::optional<Point2> pending;  // the first hint until the first point takes it
  std::size_t visited = 0;        // k: grows with every visit, a failing one included
  bool failed = false;
  std::optional<Point3> previous_point;  // the 3-D point of `previous`
  std::optional<Point2> before_previous;  // the pair placed before `previous`
  std::optional<Point2> third_previous;   // the pair placed before `before_previous`
  // Whether `previous` was put on a collapsed line from a point beside it.
  bool previous_moved_to_pole = false;

  static BoundaryPassState begin(const BoundaryPass& pass) {
    return {std::nullopt, pass.first_hint, 0, false, std::nullopt, std::nullopt, std::nullopt, false};
  }
};

// The one or two entries of one point.
struct ProjectedEntries {
  std::array<SurfaceSample, 2> entries{};
  std::size_t count = 0;

  const SurfaceSample* begin() const { return entries.data(); }
  const SurfaceSample* end() const { return entries.data() + count; }
  std::size_t size() const { return count; }
  const SurfaceSample& operator[](std::size_t i) const { return entries.at(i); }
};

// Places one point and advances the state; nothing (with `failed` set and,
// while the switch is present, the BPROJ_FAIL line written) when it cannot.
template <BoundaryProjectionSurface S>
std::optional<ProjectedEntries> project_boundary_point(const S& surface, const BoundaryPass& pass,
                                                       BoundaryPassState& state,
                                                       const Point3& point);

// The whole pass: every entry in visit order, or nothing when a point fails
// (or the loop has no points).
template <BoundaryProjectionSurface S>
std::optional<std::vector<SurfaceSample>> project_boundary_loop(const S& surface,
                                                                const BoundaryPass& pass);

// ---- where a spline surface certainly moves

// The knot spans of direction d (0: u, 1: v) of `surface`, in knot order,
// on whose closure the first derivative along d (S_u or S_v) stays well
// away from zero wherever the other parameter lies in its knot domain, so
// that no point there passes the collapsed-boundary test of the corner
// entries (every coordinate of the derivative within 1e-6 of zero): proved
// from the control net, never sampled. A span the net does not settle (a
// collapsed side, a derivative that turns back) is left out, and so is
// every span of a net with a weight that is not positive, a point that is
// not finite or knots out of order.
std::vector<ParameterInterval> clear_derivative_spans(const geometry::NurbsSurface& surface,
                                                      int d);

// ---- the rescues

// While MT_MESH_VERIFIED_FOOTPOINT is not "0": the Newton foot point from the
// previous pair (budget 100), when finite and within tol of P.
template <BoundaryProjectionSurface S>
std::optional<Point2> rescue_from_previous_parameter(const S& surface, const Point3& point,
                                                     const Point2& previous, double tolerance);

// Over a bounded range with u_lo < u_hi and v_lo < v_hi: the sampled nearest
// pair (32 divisions), improved by the Newton foot point from it when that is
// strictly closer; accepted within tol of P.
template <BoundaryProjectionSurface S>
std::optional<Point2> rescue_by_sampling(const S& surface, const Point3& point, double tolerance);

// ---- the diagnostic lines

// "BPROJ_RESCUE face=… attempt=… vertex=i/n[ rung=sampled] uv=(u,v) residual=… tolerance=…".
std::string boundary_rescue_line(std::string_view attempt, std::size_t vertex, std::size_t n,
                                 bool sampled, const Point2& uv, double residual,
                                 double tolerance);

// The Newton attempt of the failure line, from the hint or else from the
// middle of the bounded directions (0 for an unbounded one):
// "uv=(u,v) dist=d" or "diverged".
template <BoundaryProjectionSurface S>
std::string describe_foot_point_attempt(const S& surface, const Point3& point,
                                        std::optional<Point2> hint,
                                        const geometry::ParameterBounds& u_range,
                                        const geometry::ParameterBounds& v_range);

// The BPROJ_FAIL line for the point visited k-th in a pass from `start` over
// n points: at stage "normalize-rejected" when `raw` (the pair the wrap
// refused) is present, else at stage "solver-none".
template <BoundaryProjectionSurface S>
std::string boundary_projection_failure_line(const S& surface, std::string_view attempt,
                                             std::size_t start, std::size_t k, std::size_t n,
                                             const Point3& point, std::optional<Point2> previous,
                                             std::optional<Point2> raw);

// Writes that line to standard error (callers check the switch).
template <BoundaryProjectionSurface S>
void report_boundary_projection_failure(const S& surface, std::string_view attempt,
                                        std::size_t start, std::size_t k, std::size_t n,
                                        const Point3& point, std::optional<Point2> previous,
                                        std::optional<Point2> raw);

}  // namespace vantorel::kernel::meshing

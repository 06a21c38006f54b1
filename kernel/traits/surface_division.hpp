#pragma once
// Grids on a surface's parameter rectangle for triangulation: one list of u
// values and one of v values, fine enough that the surface between
// neighbouring grid lines stays within a tolerance of its bilinear blend.
//
// Closed forms for planes (the rectangle's ends), spheres, tori and
// revolutions; the curve division for extruded and revolved curves; an
// adaptive grid refinement for B-spline, rational and T-spline surfaces.
// Placed kinds (Processors) divide their entity with the tolerance divided
// by the placement's scale (geometry::max_scale), exchanging the two ranges
// before and the two lists after when orientation is false.
//
// Steps: a sphere of radius r steps by α = 2·acos(1 − min(tl/r, 1)), a
// revolution by α = acos(max(1 − tl/√R, −1)) with R the largest distance of
// the divided profile from the axis (the square root is the rule, not a
// typo of R); either list has ⌊extent/α⌋ + 1 equal steps. Revolutions clamp
// that count to 262145 steps; sphere lists refuse more than 262145 steps
// with a stop instead of allocating without bound.
//
// Grid refinement (surface S, lists U and V, tol): each pass charges
// (|U| − 1)·(|V| − 1) cells to a budget of 8,388,608 and tests every cell
// whose u and v intervals are not both marked yet: with (s, t) from
// point_hash_pair of the cell centre's point, mapped into [0.4, 0.6), the
// point S at fractions (s, t) is compared with the bilinear blend of the
// four corners; a cell deviating by more than tol marks its longer extent
// (u when the u-extent is over twice the v-extent, v likewise, else both;
// measuring grids may mark by bending instead, see GridMarking).
// Marked intervals get their midpoints; passes repeat until nothing is
// marked, 100 passes are done or the budget cannot pay for a pass. The
// divisions of B-spline and rational surfaces refine only the part of the
// rectangle inside the knot range; an ordered range reaching beyond it keeps
// just its own end there, and a rectangle that leaves no interval of the
// knot range in a direction gets its ends alone.
//
// Refusals (stops): "tolerance must be no less than 1e-6" for refining kinds
// and spheres below 1e-6 (after scaling), "transform matrix must be
// invertible!" for placements with dependent columns, "surface division
// would need more than 8388608 grid cells to meet its tolerance" for a
// refining kind whose refinement found a pass due that the cell budget could
// not pay for ("surface division would need more than 262144 grid cells to
// meet its tolerance (its weights differ more than 10000 times)" for a
// rational surface refined on the heavy-weight budget, below), and those of
// the curve and circle divisions used underneath.
// Grids only grow and a pass charges every cell of its grid, so that grid
// holds more than a hundredth of the budget (more than its rest, too; grids
// that double each pass hold millions) and still misses its tolerance:
// every mesh made on it would be wrong and seconds long (a rational torus
// with one weight at 7e15 instead of 0.7 divided one quarter into
// 4097 x 2053 nodes, and each of its measuring meshes took seven seconds),
// so its face is left without a mesh and names this instead. Passes that
// run out alone stop nothing: the grid they leave is small, short of its
// tolerance only where it was still being split.
#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/geometry/tspline_surface.hpp"

namespace vantorel::kernel::traits {

struct SurfaceDivision {
  std::vector<double> u;
  std::vector<double> v;

  friend bool operator==(const SurfaceDivision&, const SurfaceDivision&) = default;
};

// ((u0, u1), (v0, v1)).
using ParameterRectangle = std::pair<std::pair<double, double>, std::pair<double, double>>;

// Which interval a cell that deviates from its bilinear blend marks. Display
// grids mark the cell's longer extent, which keeps their cells near square.
// Bending grids do the same except on a cell more than 8 times longer one
// way than the other whose long edges are straight (within a thousandth of
// the tolerance) while its short edges both bow alike (within a tenth):
// there only the bending direction is marked, so that a long face with the
// same bend all along (a slender cylinder's side) is not cut along its
// straight length into thousands of rows that add nothing to its accuracy.
// Measuring grids (kBendingDirection) go further on a rational surface that
// is one straight span (degree 1 between two knots) in exactly one
// direction, a cylinder's or cone's side: every cell is ruled, probed by
// the bows of its two edges across the straight direction at the fractions
// 0.4, 0.5 and 0.6, and marks only the bending direction whatever its
// shape. The boolean's decision grids (kSlenderBendingDirection) keep the
// slender rule alone: the crossing curves of a result are seeded from them.
// Mass properties' grids (kBendingShares) are measuring grids on which a
// deviating cell splits only the direction its edges bow in (at the probe's
// fractions) where that bow is over twice the other's: a wide, short cell
// bent only across its width, or a torus's near-square cell, which bends
// more round its tube than round its axis. (A cell the extent rule splits
// both ways does so still where the bows make up under half its deviation.)
// Mass properties' grids of faces whose loops cross the grid
// (kSlenderBendingShares) split cells by the same shares, on the slender
// rule's grid, where the surface is curved both ways; a side straight one
// way keeps the slender rule alone, and with it its rows near the loops.
enum class GridMarking : std::uint8_t {
  kLongerExtent,
  kBendingDirection,
  kSlenderBendingDirection,
  kBendingShares,
  kSlenderBendingShares,
};

inline constexpr std::uint64_t kGridCellBudget = 8388608;
// A rational surface whose largest weight is more than kHeavyWeightRatio
// times its smallest is refined on kHeavyWeightCellBudget cells instead.
// Its points are weighted means of its control points, and a quadratic
// basis weighs a point R times heavier than its neighbours as t², so from
// t ≈ 1/√R on that point takes over: past R = 1e4 the span is pulled into a
// tip a hundredth of a span wide or less, which no grid meets a display
// tolerance on without splitting its whole rows thousands of times (one
// weight of a rational torus at 65476 instead of 0.7071 left 530 × 13720
// nodes after 15 passes and then ran out, seconds a face and hundreds of
// megabytes). Exact conics keep their weights within √2 of each other, and
// fitted rational surfaces within a few times. A budget only ever stops
// passes, so a grid that fits the smaller one is the grid the larger would
// give, bit for bit.
inline constexpr double kHeavyWeightRatio = 1e4;
inline constexpr std::uint64_t kHeavyWeightCellBudget = 262144;
inline constexpr std::uint32_t kGridRefinementPasses = 100;
// The largest step count of a revolution's rotation list before the +1.
inline constexpr std::uint64_t kMaxRotationSteps = 262144;

// How a revolution's angle is divided. kRootRule: the steps every mesh
// has always taken (their chord follows the square root of the radius, so
// a revolution of radius 100 is cut four times coarser than its tolerance
// and one of radius 0.01 ten times finer). kChordPowerOfTwo, for measuring
// meshes: steps of sqrt(8 tl / r), whose chord error r (1 − cos(θ / 2))
// stays within tl at the farthest radius r, their count rounded up to a
// power of two (at most kMaxRotationSteps). The measuring passes at tl and
// 4 tl then cut a revolution into exactly n and n / 2 steps, the ratio
// their extrapolation assumes; whole counts taken each on its own left the
// passes' error ratio off 4 and a revolved body up to 4e-4 off its volume.
//
// kHalvedCoarsePass, for the fine of the two measuring passes: a mass
// properties grid (GridMarking::kBendingShares) of any surface but a plane
// is divided as the coarse pass divides it (four times the tolerance,
// kChordPowerOfTwo for model revolutions, the root rule for imported ones)
// and each of its intervals is then halved at its midpoint; other grids
// are divided as with kChordPowerOfTwo.
// The fine grid's lines then hold the coarse grid's and each coarse cell is
// four fine ones, so the passes' errors keep the ratio 4 cell by cell.
// Refined on their own, the two grids did not nest: a cell's split was
// decided at a probe hashed from its centre, and the observed ratio landed
// anywhere in 4.01-4.34, leaving lofts 1e-6 to 5e-5 off their volume at
// the box's tolerance.
enum class RotationSteps : std::uint8_t { kRootRule, kChordPowerOfTwo, kHalvedCoarsePass };

// Imported surfaces. A sphere's latitude list (the entity's second one) runs
// from the range's upper end down to its lower end; every other list ascends
// with its range. Their revolutions keep the root rule; kHalvedCoarsePass
// halves the coarse pass's division as for model surfaces.
SurfaceDivision surface_parameter_division(const geometry::step_geometry::Surface& surface,
                                           const ParameterRectangle& range, double tol,
                                           GridMarking marking = GridMarking::kLongerExtent,
                                           RotationSteps rotation = RotationSteps::kRootRule);
// Imported cylinders and cones: a line revolved about an axis, placed.
SurfaceDivision revolved_line_parameter_division(
    const geometry::Processor<geometry::step_geometry::RevolvedLine>& surface,
    const ParameterRectangle& range, double tol);

// Model surfaces; every list ascends with its range.
SurfaceDivision surface_parameter_division(const geometry::Surface& surface,
                                           const ParameterRectangle& range, double tol,
                                           GridMarking marking = GridMarking::kLongerExtent,
                                           RotationSteps rotation = RotationSteps::kRootRule);

// The torus's own grid (before placement): u as a unit circle with tolerance
// tol/(R + r), v with tol/r (unit_circle_division, each refusing below 1e-6).
SurfaceDivision torus_parameter_division(const geometry::Torus& torus,
                                         const ParameterRectangle& range, double tol);

// While one lives (on any thread), the refined divisions of B-spline and
// rational surfaces on mass properties' grids (GridMarking::kBendingShares)
// are remembered by the surface's value, the rectangle's and tolerance's
// bits and the marking, and handed back when asked again. The fine
// measuring pass divides each such face at the coarse pass's tolerance
// before halving it (RotationSteps::kHalvedCoarsePass), so the two passes
// would otherwise refine the same grid twice. A division is a function of
// those inputs alone, so a remembered one is the one refining would make,
// whichever call or thread asked first. The last to end forgets them all.
class MeasuringDivisionMemo {
 public:
  MeasuringDivisionMemo();
  ~MeasuringDivisionMemo();
  MeasuringDivisionMemo(const MeasuringDivisionMemo&) = delete;
  MeasuringDivisionMemo& operator=(const MeasuringDivisionMemo&) = delete;
};

struct GridRefinementBudget {
  std::uint64_t remaining = kGridCellBudget;
  bool stopped_early = false;  // set when the budget or the passes ran out
  bool out_of_cells = false;   // set when a pass was due that the budget could not pay for
};

// Refines u and v in place (each starts as its two range ends); at most
// `passes` passes. No tolerance check here.
void refine_parameter_grid(const geometry::BsplineSurface<core::Point3>& surface,
                           std::vector<double>& u, std::vector<double>& v, double tol,
                           std::uint32_t passes, GridRefinementBudget& budget,
                           GridMarking marking = GridMarking::kLongerExtent);
void refine_parameter_grid(const geometry::NurbsSurface& surface, std::vector<double>& u,
                           std::vector<double>& v, double tol, std::uint32_t passes,
                           GridRefinementBudget& budget,
                           GridMarking marking = GridMarking::kLongerExtent);
void refine_parameter_grid(const geometry::TsplineSurface& surface, std::vector<double>& u,
                           std::vector<double>& v, double tol, std::uint32_t passes,
                           GridRefinementBudget& budget,
                           GridMarking marking = GridMarking::kLongerExtent);

}  // namespace vantorel::kernel::traits

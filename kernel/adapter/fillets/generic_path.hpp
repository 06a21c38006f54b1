#pragma once
// Rounding or chamfering the selected edges of one shell with the fillet
// engine, which works on an all-NURBS shell: a tangent run-on check, the
// engine's options, a working copy whose intersection-curve edges are
// re-approximated by cubic splines, the conversion to NURBS and the search
// for the selected edges in it, the engine call with its closedness check
// (and the strict rollback switch), the conversion back, the exact form of
// the blends along rims (rim_blends.hpp), and the checks that every selected
// edge was blended and the shell is closed. Every refusal is
// kind 5 and leaves the caller's faces as they were.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The engine's section count for the selected edges: 5 per line, 24 per
// other curve, ⌈sweep/(0.04·√(r/(r + size)))⌉ per arc; the largest, in
// [5, 96].
std::uint64_t fillet_section_count(std::span<const topology::Edge> edges, double size);

// A cubic B-spline on [0, 1] of n Hermite pieces that follows the
// intersection curve within `tolerance` of both its surfaces, n = 8, 16,
// … 512; none when none does or a sample is not finite.
std::optional<geometry::BsplineCurve<core::Point3>> reapproximate_intersection_curve(
    const geometry::Curve& curve, double tolerance);

// An engine error in the operation's words (message 2, 3 or 4 and hints).
KernelError fillet_engine_error(const fillet::FilletError& error, std::string_view label,
                                std::span<const std::uint32_t> edge_ids, double size);

// A selected edge the engine found too short for the size: its id, its
// length, and the largest size the engine's bound suggests, in thousandths
// as the refusal spells it. The bound only counts length and bend, so the
// driver tries that size before it names it.
struct ShortEdgeRefusal {
  std::uint64_t id = 0;
  double length = 0.0;
  double suggested_size = 0.0;
};

// "<label> failed: edge <id> is <length> mm long, too short for size
// <size>", followed by "; the largest size it allows is <largest> mm" when
// a largest size is given, with the short-edge advice.
KernelError short_edge_error(std::string_view label, const ShortEdgeRefusal& edge, double size,
                             std::optional<double> largest);

// A refusal that a smaller size may clear: the round would fold over itself
// where its ball's path bends more tightly than the ball is wide, or the
// engine built no blend on some selected edges (which happens to rounds
// much wider than that bend) and gave no reason.
enum class TooWideRefusal { kFolds, kUnapplied };

// What a refusal leaves for the caller to name a size that builds.
struct GenericRefusal {
  std::optional<ShortEdgeRefusal> short_edge;
  std::optional<TooWideRefusal> too_wide;
  // A selected edge runs on tangentially into one that is not selected.
  bool runs_on = false;
};

// The shell's new faces, or the refusal; a refusal for a short edge, for a
// round too wide or for a run-on also leaves its parts in `refused` when
// that is given.
KernelResult<std::vector<topology::Face>> fillet_shell_generic(
    std::span<const topology::Face> faces, std::span<const topology::Edge> edges,
    std::span<const std::uint32_t> edge_ids, double size, bool chamfer, std::string_view label,
    GenericRefusal* refused = nullptr);

}  // namespace vantorel::kernel::adapter

#pragma once
// Skinning a prepared stack of planar sections into one closed solid: the
// common back end of lofts, sweeps and drafted extrusions.
//
// Notation. n sections; a break section ends one run and starts the next; a
// run (s, e) is the stretch between consecutive breaks, parametrised by
// v_t = (params[t] − params[s]) / span, span = params[e] − params[s]. Curve i
// of loop j of a section is the placed curve of its segment i; on a break
// section vertex i is the start of curve i and edge i runs from vertex i to
// vertex i + 1 (mod the loop's curve count). Within a run, compatible set i
// holds curve i of every section of the run at one degree and one knot
// vector; rail i joins vertex i of s to vertex i of e, and side face i is
// bounded by edge i of s, rail i + 1, edge i of e and rail i.
//
// A run of two sections without an end condition is ruled: straight rails,
// and side faces on an exact cone, cylinder or plane where the geometry
// allows (skin_surfaces.hpp), else on the bilinear rational surface. Every
// other run is smooth: rails and control-point columns are interpolated
// across the run's sections (section_interpolation.hpp), leaving an end
// section along the derivatives of its end condition. Break sections are
// creases shared by the faces of both runs; caps close the first and the
// last section unless the skin is closed, in which case the last section is
// the first one again and end conditions are ignored.
//
// A run whose end station carries a stretch along an arc (a sweep's bend)
// is built exactly from its first section alone: each edge revolved about
// the arc's axis (the revolve's faces of revolution, the vertices' arcs as
// rails) when the profile turns with the path, or translated along the arc
// (the rational surface of curve plus arc) when it keeps its direction; the
// stations inside the run are not read, and end conditions do not apply.
//
// Tolerances follow the skin scale: max(1, the largest absolute world
// coordinate of any segment start), NaN ignored; loops close within
// 1e-7·scale.
#include <optional>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/modeling/loft_conditions.hpp"
#include "kernel/api/skin/skin_plan.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter::loft {

// The closed, outward-oriented solid of one shell. Refusals (kind 5, no
// hint unless said), the first one ending the skin:
//   "a skin needs at least two sections" (fewer, or breaks/params not one
//       per section)
//   "section <b> loop <j> is not closed at segment <i>" (zero-based)
//   "consecutive sections coincide" (a run whose span is not above 0)
//   "cannot match section curves: <geometry error text>"
//   "skin surface: <geometry error text>"
//   "the lofted solid is invalid: its sides fold back through the plane of
//       section <k> near (x, y, z), so the loft passes through itself; the
//       <start|end> condition (weight <w>) bends them too far" and "… its
//       sides cross one another near (x, y, z), so …", with the loft's
//       advice: the sides of a run that a condition applies to must neither
//       cross one another nor pass through a cap (side_crossings.hpp); the
//       condition named is the one nearer the crossing
// and, unchanged, those of the section curves and planes, the end
// conditions, the interpolation across sections and the checked assembly
// ("skin produced …"). A plan that breaks the structure its producers
// guarantee (unequal loop or segment counts, a loop of one segment) stops
// the operation. Before each side face the cancellation checkpoint runs;
// a raised flag unwinds out of the skin. No guard of its own: the calling
// operation runs it under its guard.
KernelResult<topology::Solid> skin_solid(const api::skin::SkinPlan& input,
                                         const std::optional<LoftEnd>& start,
                                         const std::optional<LoftEnd>& end);

}  // namespace vantorel::kernel::adapter::loft

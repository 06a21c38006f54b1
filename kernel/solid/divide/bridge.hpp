#pragma once
// Loops of one face that touch in a single vertex, bridged apart.
//
//   touching pair  loops i < j (first in i-then-j order) sharing a vertex V
//                  and no edge
//   bridge ends    A: vertices of loop i that are not vertices of loop j, each
//                  with its (u, v); B the same of loop j against loop i
//   bridge         the shortest candidate (a, b) ∈ A × B (3-D distance, stable
//                  on ties) whose (u, v) segment P → Q crosses no polygon
//                  segment and whose quarter points have winding sum 1
//   R1, R2         loops i and j rotated to start at V
//   W1             R1 up to a, the bridge a → b, R2 after b      (V … a → b … V)
//   W2             R1 after a, R2 up to b, the bridge b → a      (a … V … b → a)
//
// Each pass bridges one pair; the two new loops are split where they pass a
// vertex twice. At most 15 bridges succeed: the 17th pass fails unsearched.
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "kernel/solid/divide/loop_polygons.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

using BridgeCurveMaker = std::function<std::optional<BooleanCurve>(
    const geometry::Surface& surface, const Point2& from, const Point2& to)>;

// The straight (u, v) segment as a parameter curve on a copy of the surface.
std::optional<BooleanCurve> parameter_line_curve(const geometry::Surface& surface,
                                                 const Point2& from, const Point2& to);

// The loops after every bridge, or none when the face cannot be made of
// simple loops this way.
std::optional<FaceLoops<BooleanCurve>> bridge_touching_loops(
    const topology::Shared<geometry::Surface>& surface, FaceLoops<BooleanCurve> loops,
    PolylineCache& cache, const BridgeCurveMaker& make_curve, const BooleanTolerances& tol);

// The first vertex of a's vertex walk that is also a vertex of b; none when
// they share an edge or no vertex.
std::optional<topology::Vertex> shared_vertex(const WorkingWire& a, const WorkingWire& b);

// Closed sub-loops cut off wherever the walk meets a vertex again; the whole
// sequence as one wire when it visits no vertex twice or does not cut
// cleanly.
std::vector<WorkingWire> split_at_repeated_vertices(const std::vector<WorkingEdge>& edges);

// Some edge of the loop has a curve outside `edges`.
bool loop_has_foreign_edge(const std::unordered_set<topology::EdgeId>& edges,
                           const WorkingWire& loop);

}  // namespace vantorel::kernel::solid

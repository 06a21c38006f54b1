#pragma once
// The boolean pipeline cannot split two curved faces that lie on one sphere,
// cylinder, cone or torus and overlap only in part. Before the tolerance
// ladder runs, this decision looks for such a shared curved surface between
// the body (A) and the tool (B) and settles the cases that need no
// splitting: one operand covering the other, or the two only touching along
// the shared surface. Open cases go on to the ladder with the curved-overlap
// flag raised, so that acceptance checks the result's volume exactly.
//
// Tolerances, from `size` (the larger operand diagonal, at least 0.001):
//   dn = 10 × max(0.002 × size, 0.001)  how far a face may lie from the
//                                        other operand's control box
//   e1 = 1e-7 × size                    the first, mesh-free surface match
//   t2 = max(0.002 × size, 0.001)       chord tolerance of the face meshes;
//                                        overlap within 3 × t2
#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/booleans/face_forms.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The analytic surface of a curved face (sphere, cylinder, cone or torus).
using CurvedFaceSignature = AnalyticForm;

// t2 above: the chord tolerance the decision meshes its faces with.
inline double predecision_chord(double size) { return std::max(0.002 * size, 0.001); }

// Whether two signatures describe one surface within `e`: kinds equal;
// centres, apexes and the second cylinder's axis point (its distance from
// the first axis line) within e; axes parallel or opposite (cross product
// at most 1e-9 long); radii, slopes and both torus radii within e. NaN
// never matches.
bool same_curved_surface(const CurvedFaceSignature& a, const CurvedFaceSignature& b, double e);

// The distance from `point` to the triangle's plane when the foot of the
// perpendicular lies in the triangle (each edge test may miss by 1e-12);
// infinity otherwise, and for a triangle whose normal is shorter than
// 1e-300.
double point_triangle_distance(const core::Point3& point, const Triangle& triangle);

// Whether two shells of `shells` lie in part on one curved surface: some
// triangle of one, meshed at t2 from the shells' own size, sits on a
// triangle of the other (the overlap test of the pre-decision). Distinct
// shells of a body never share any of their area, so a result like that
// kept a coincident face whole on both sides (a rod cut across its middle
// by a tool of its own radius came back whole, with the tool as a void
// against its wall).
bool shells_share_curved_face(std::span<const topology::Shell> shells);

// The pre-decision's outcome: an answer to return at once (a copy of one
// operand, or "boolean <label>: the result is empty (<reason>)", kind 5), or
// none with the curved-overlap flag for the ladder.
struct CurvedFaceDecision {
  std::optional<KernelResult<api::ShapeHandle>> answer;
  bool curved_overlap = false;
};

// a and b are the prepared body and tool; crashes and cancellation unwind
// to the caller's guard. The answers:
//   union      A covers B: copy of A;  B covers A: copy of B
//   cut        B covers A: empty ("the tool covers the whole body");
//              each outside the other: copy of A
//   intersect  A covers B: copy of B;  B covers A: copy of A;
//              each outside the other: empty ("the bodies only touch along
//              a shared curved face")
// A copy shares nothing mutable with its operand and keeps its stable ids.
CurvedFaceDecision curved_face_predecision(const topology::Solid& a, const topology::Solid& b,
                                           double size, api::BooleanKind kind,
                                           std::string_view label);

}  // namespace vantorel::kernel::adapter

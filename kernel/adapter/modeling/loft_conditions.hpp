#pragma once
// Loft end conditions. A loft may leave its first section and arrive at its
// last one along a prescribed direction instead of wherever the sections
// lead it:
//   normal     along the section plane's normal;
//   tangent    continuing, tangentially, the face of another body that the
//              section is sketched on and whose edges its outline follows;
//   curvature  the same, with the face's normal curvature across the edge.
// For each end, the skinning asks for one first-derivative vector (and, for
// curvature, one second-derivative vector) per control point of every
// boundary curve. They are fitted by least squares over the curve's own
// rational basis to the leaving directions sampled along the curve, with
// the answers at the loop's corners as fixed end values.
//
// Every refusal here is kind 5 without advice. An empty knot vector, a
// curve without control points, a failing basis evaluation or a face index
// outside the context are faults of the caller (the builders never produce
// them) and stop the operation.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/modeling/curve_compatibility.hpp"
#include "kernel/adapter/queries/sampled_face.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::adapter::loft {

// One edge of another body: its curve at 257 evenly spaced parameters and
// the faces (indices into AdjacentFaceContext::faces) that use it.
struct AdjacentEdge {
  std::vector<core::Point3> polyline;
  std::vector<std::uint32_t> faces;
};

// What a tangent or curvature condition knows of the part's other bodies.
// D is the largest box diagonal of the bodies used.
struct AdjacentFaceContext {
  std::vector<SampledFace> faces;  // every face of every usable body
  std::vector<AdjacentEdge> edges;
  double edge_tolerance = 0.0;     // 0.002 · max(D, 0.001)
  double surface_tolerance = 0.0;  // 1e-6 · max(D, 1)
};

// One applying end condition. No context: the normal kind.
struct LoftEnd {
  std::optional<AdjacentFaceContext> context;
  std::string label;    // "start" or "end"
  double weight = 1.0;  // positive and finite
  bool curvature = false;
};

// How the loft leaves its section at one outline point: the unit direction,
// the adjacent face's unit normal (oriented like the face) and its normal
// curvature along the direction (0 without the curvature flag).
struct LeavingDirection {
  core::Vector3 direction;
  core::Vector3 normal;
  double curvature = 0.0;
};

// An end condition placed on its section: the unit section normal pointing
// towards the neighbour section, and the derivative factor
// span × (+1 at the start, −1 at the end) × weight.
struct SectionEndDirection {
  const LoftEnd* end = nullptr;
  core::Vector3 normal;
  double factor = 0.0;
};

// For one boundary curve: one homogeneous vector (w·x, w·y, w·z, 0) per
// control point; `second` only for a curvature condition.
struct EndDerivatives {
  std::vector<core::Vector4> first;
  std::optional<std::vector<core::Vector4>> second;
};

inline constexpr std::string_view kDegenerateSectionCurveMessage =
    "loft end condition: degenerate section curve";
inline constexpr std::string_view kCannotFitDerivativesMessage =
    "loft end condition: cannot fit the boundary derivatives";

// The faces and edges of every exact solid among `bodies` (others are
// skipped without a word). No face at all: "loft <label> condition: tangent
// and curvature conditions need an existing body whose face the <label>
// section is sketched on".
KernelResult<AdjacentFaceContext> adjacent_face_context(std::span<const api::ShapeHandle> bodies,
                                                        std::string_view label);

// The answer at `point` of the outline; `probe` finds the body edge the
// outline follows there, `tangent` is the section curve's unit tangent and
// `normal` the section normal towards the neighbour section.
KernelResult<LeavingDirection> leaving_direction(const LoftEnd& end, const core::Point3& point,
                                                 const core::Point3& probe,
                                                 const core::Vector3& tangent,
                                                 const core::Vector3& normal);

// The answer at the start (at_end false) or the end of one section curve,
// probing 2 % of its knot range inside the curve.
KernelResult<LeavingDirection> curve_end_leaving_direction(const LoftEnd& end,
                                                           const core::Vector3& normal,
                                                           const SectionCurve& curve, bool at_end);

// One answer per curve of a loop, entry i at the corner where curve i
// starts: the end of the previous curve and the start of curve i combined
// (a crease of two faces gives the crease line).
KernelResult<std::vector<LeavingDirection>> corner_leaving_directions(
    const LoftEnd& end, const core::Vector3& normal, std::span<const SectionCurve> curves);

// The point and unit tangent of a rational curve at t; none where the
// derivative vanishes or is not finite.
std::optional<std::pair<core::Point3, core::Vector3>> point_and_unit_tangent(
    const SectionCurve& curve, double t);

// The derivative vectors of curve `index` of a boundary loop of `count`
// curves, whose corner answers are `corners` (one per curve).
KernelResult<EndDerivatives> boundary_derivative_vectors(const SectionEndDirection& direction,
                                                         const SectionCurve& curve,
                                                         std::size_t index, std::size_t count,
                                                         std::span<const LeavingDirection> corners);

// Least-squares vectors [S, X1 … X(n−2), E] for the n control points of
// `curve` (only its knots, count and weights are read) so that the rational
// blend of [S, X…, E] meets `targets` at `parameters`.
KernelResult<std::vector<core::Vector3>> fit_interior_control_points(
    const SectionCurve& curve, std::span<const double> parameters,
    std::span<const core::Vector3> targets, const core::Vector3& start, const core::Vector3& end);

// (w·x, w·y, w·z, 0) for each control point's weight w and vector, as many
// as the shorter list.
std::vector<core::Vector4> weighted_derivative_vectors(const SectionCurve& curve,
                                                       std::span<const core::Vector3> vectors);

}  // namespace vantorel::kernel::adapter::loft

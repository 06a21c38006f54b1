#pragma once
// The model curve of an engine intersection curve: where a round meets a
// face across its way (a block's top under a round of a vertical edge) the
// engine leaves an edge that it evaluates by searching both surfaces from a
// leader. The model gets a curve of its own kind that keeps to both faces:
// the exact arc of the circle where the crossing is one (a round along a
// straight edge cut square by a plane), else a cubic B-spline through points
// of the crossing, refined until it keeps within kMeetingOnFaces of both
// surfaces between them. Both run from the edge's start vertex to its end
// vertex exactly.
#include <optional>

#include "kernel/fillet/geometry/fillet_curve.hpp"
#include "kernel/geometry/model_curve.hpp"

namespace vantorel::kernel::fillet {

// The curve between `start` and `end` (the edge's vertices, the crossing's
// ends); none when the crossing cannot be followed to that tolerance (the
// caller keeps its former form then).
std::optional<geometry::Curve> meeting_model_curve(const IntersectionCurve& meeting, const Point3& start,
                                                   const Point3& end);

}  // namespace vantorel::kernel::fillet

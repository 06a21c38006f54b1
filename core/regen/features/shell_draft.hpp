#pragma once
// Shell and draft: hollowing a body to a wall thickness (optionally opening
// faces) and tilting planar faces by an angle against a pull direction about
// a neutral plane. Both edit one existing body through the kernel's modeling
// operations and put the result into the body's entry; a failed call leaves
// the body as it was.
#include <string>

#include "core/part/features/shell_draft.hpp"
#include "core/regen/context/regen_context.hpp"
#include "core/regen/features/feature_outcome.hpp"

namespace vantorel::core::regen {

FeatureOutcome evaluate_shell(RegenContext& context, const part::Shell& feature);
FeatureOutcome evaluate_draft(RegenContext& context, const part::Draft& feature);

// What a shell's note adds when some faces could only be moved as fitted
// B-splines: the largest distance measured from their exact offsets, in two
// digits rounded up ("curved faces fitted as B-splines within 2.2e-6 mm").
std::string fitted_faces_note(double fit_deviation);
// That distance in two digits rounded up: the bound the note states, which
// the shelled body carries as its fit.
double fit_bound(double fit_deviation);

// The unit vector of a pull direction ("+X" is (1, 0, 0)).
Vector3 pull_vector(part::AxisDirection pull);

}  // namespace vantorel::core::regen

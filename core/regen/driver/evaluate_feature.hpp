#pragma once
// One feature of a part's list into changes of the regeneration context:
// the dispatch over the feature kinds and the frame every kind shares (tool
// bodies applied to the part's bodies, notes collected for the report).
#include <cstdint>
#include <optional>
#include <vector>

#include "core/part/features/feature.hpp"
#include "core/regen/context/regen_context.hpp"
#include "core/regen/features/feature_outcome.hpp"

namespace vantorel::core::regen {

// Failures are sentences for the user; a broken invariant or a kernel crash
// unwinds to the driver's guard.
FeatureOutcome evaluate_feature(RegenContext& context, const part::Feature& feature);

// One feature of a run of holes cut together: its outcome, the tally of its
// own cuts, and the time spent on it (the run's cut counted to its last).
struct RunFeatureOutcome {
  FeatureOutcome outcome;
  RegenContext::CutTally tally;
  double ms = 0.0;
};

// Up to `count` hole features drilled from planes into one body, from the
// feature at index `first` on, cut as one hole feature of all their points
// is: each made on the bodies as they stand (with its records, notes and
// report as if evaluated alone), then all cut together. The run stops before
// a feature that fails, records a thread (a thread's length is measured on
// the body its own hole leaves) or drills a point (a cone that cannot be cut
// only warns). The outcomes of the features cut, at least two, in order; or
// none, with the context as it was, and the caller evaluates them one by one.
std::optional<std::vector<RunFeatureOutcome>> evaluate_hole_run(RegenContext& context, std::size_t first,
                                                                std::size_t count);

// Whether the feature merges its tool body into an existing body: an absent
// operation counts as `default_add` (imports: as "new"); patterns and mirrors
// ask the features they repeat, at most three levels deep.
bool feature_adds_material(const part::Feature& feature, const std::vector<part::Feature>& features, bool default_add,
                           unsigned depth = 0);

// The report form of a frame.
FrameReport frame_report(const SketchFrame& frame);

// The sketch feature: plane, profiles, solve, regions and nesting into the
// solved sketch and its report.
FeatureOutcome evaluate_sketch_feature(RegenContext& context, const std::string& id, const part::Sketch& sketch);

// The plane feature: its frame under its id, and its report.
FeatureOutcome evaluate_plane_feature(RegenContext& context, const std::string& id, const part::PlaneRef& plane);

}  // namespace vantorel::core::regen

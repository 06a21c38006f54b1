#pragma once
// Linear and circular patterns and mirrors: each repeats earlier features
// under placements. `pattern_transforms` gives a pattern's placements (its
// own copy, the identity, left out); `collect_pattern_instances` resolves
// one listed feature into the features and placements to replay, following
// patterns of patterns; `evaluate_pattern_feature` replays them all. Copies
// of holes drilled from planes are all made first and cut together, as one
// hole feature cuts its points; any other copy is applied in turn.
//
// Patterns that reach themselves again through the patterns they list are
// refused, and so is a pattern that would expand past kMaxPatternInstances
// copies or nest patterns deeper than kMaxPatternNesting levels.
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "core/part/features/feature.hpp"
#include "core/regen/context/regen_context.hpp"

namespace vantorel::core::regen {

inline constexpr std::size_t kMaxPatternInstances = 100000;
inline constexpr std::size_t kMaxPatternNesting = 1000;

struct PatternTransforms {
  std::vector<Placement> placements;
  std::vector<std::string> features;
};

// A feature that is no pattern, with its kind's tag.
struct NotAPattern {
  std::string kind;
};

struct PatternInstance {
  std::size_t feature_index = 0;
  std::vector<Placement> placements;
};

base::Result<std::variant<PatternTransforms, NotAPattern>, std::string> pattern_transforms(
    const RegenContext& context, const part::FeatureKind& kind);

// Appends the instances of feature `referenced` (and the notes of skipped
// features) for the pattern `pattern` now being evaluated.
base::Result<void, std::string> collect_pattern_instances(const RegenContext& context,
                                                          const std::string& referenced,
                                                          const std::string& pattern,
                                                          std::vector<std::string>& notes,
                                                          std::vector<PatternInstance>& out);

// Replays every instance under every pattern placement and applies its
// tools; the report line "<n> instance(s) added" with the notes, or the
// error. The pattern is the feature at the context's feature index.
base::Result<std::string, std::string> evaluate_pattern_feature(RegenContext& context,
                                                                const part::Feature& pattern);

}  // namespace vantorel::core::regen

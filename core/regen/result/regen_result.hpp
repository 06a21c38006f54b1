#pragma once
// The result of one part regeneration (or of restoring one from the
// geometry cache), and the reuse record every regeneration leaves for later
// ones: a snapshot of the context after each feature under the feature's
// signature, and the display record of every resulting body by the identity
// of its solid object.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/operation/appearance.hpp"
#include "core/operation/display_body.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/regen/context/regen_context.hpp"
#include "core/regen/report/cached_records.hpp"
#include "core/regen/report/reports.hpp"
#include "core/regen/result/feature_snapshot.hpp"

namespace vantorel::core::regen {

struct RegenCache {
  // By feature signature. Each regeneration makes a cache of its own, and
  // the results an undo history keeps each hold theirs; a snapshot reused
  // from an earlier cache is the same object, not a copy of its report.
  std::unordered_map<std::uint64_t, std::shared_ptr<const FeatureSnapshot>> snapshots;
  operation::DisplayBodyIndex body_records;                       // by solid identity
};

using RegenCacheHandle = std::shared_ptr<const RegenCache>;

// One body's appearance as the reports show it.
struct BodyAppearance {
  std::string body_id;
  std::optional<operation::ResolvedAppearance> appearance;
  std::optional<operation::BodyMaterial> material;
  std::vector<operation::FaceAppearance> face_appearances;
};

struct AppearanceResult {
  std::vector<BodyAppearance> bodies;
  std::vector<std::string> warnings;
};

struct RegenResult {
  std::vector<FeatureReport> features;  // one per feature, in document order
  std::vector<operation::DisplayBody> bodies;
  std::vector<SketchReport> sketches;
  std::vector<PlaneReport> planes;
  std::vector<ReferenceReport> references;
  std::vector<CachedHole> holes;
  std::vector<CachedThread> threads;
  AppearanceResult appearance;
  part::ParameterScope parameters;
  RegenCacheHandle regen_cache;  // empty in a result restored from the geometry cache
  double regen_ms = 0.0;
};

}  // namespace vantorel::core::regen

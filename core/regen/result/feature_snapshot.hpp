#pragma once
// The context after one feature, as the reuse record keeps it: a stack of
// layers, each holding what its feature changed (the bodies it replaced or
// added, the reports, records, solved sketch and frame it made) and sharing
// everything below with the snapshots of the features before it. A part of
// n features so holds its snapshots in memory that grows with what the part
// holds, not with n times that; capturing costs what the feature changed,
// and restoring rebuilds the lists and tables once, in the order they had.
//
// Capture relies on the way features change the context: a feature appends
// to the report lists and to the hole and thread records (changing only the
// records it appended), and sets only its own entry of the solved sketches
// and plane frames; the body list may change anywhere.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/regen/context/regen_context.hpp"
#include "core/regen/report/reports.hpp"

namespace vantorel::core::regen {

struct ContextLayer;
struct RegenCache;

// Empty: the context of a regeneration before its first feature.
using ContextState = std::shared_ptr<const ContextLayer>;

// Everything a later feature can observe of the context after one feature,
// with that feature's outcome.
struct FeatureSnapshot {
  FeatureStatus status = FeatureStatus::kOk;
  std::optional<std::string> message;
  ContextState state;
  // Set for a feature that was cut together with features after it: `state`
  // is then the state before the feature at this index, the first of those
  // cut together, and the state after this feature is had by cutting the
  // features from there to this one again on it. Only the last feature cut
  // together keeps the state after itself.
  std::optional<std::size_t> replay_from = std::nullopt;
};

// The state after the feature `feature_id`, evaluated on `before` (whose
// body list was `bodies_before`), left `context`: `before` itself when the
// feature changed nothing.
ContextState capture_context(const ContextState& before, const std::vector<BodyEntry>& bodies_before,
                             RegenContext& context, const std::string& feature_id);

// Replaces the context's bodies, reports, hole and thread records, solved
// sketches, plane frames and body counter by those of `state`.
void restore_context(RegenContext& context, const ContextState& state);

// The list entries and table entries that the snapshots of `cache` hold,
// each layer counted once however many snapshots share it.
std::size_t snapshot_records(const RegenCache& cache);

}  // namespace vantorel::core::regen

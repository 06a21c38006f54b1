#include "core/regen/driver/regenerate_part.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "base/panic.hpp"
#include "core/operation/parallel.hpp"
#include "core/operation/profile.hpp"
#include "core/operation/scope.hpp"
#include "core/regen/appearance/body_appearances.hpp"
#include "core/regen/cache/signature.hpp"
#include "core/regen/driver/evaluate_feature.hpp"
#include "core/regen/features/apply_tools.hpp"
#include "core/regen/features/pieces_summary.hpp"
#include "core/regen/planes/sketch_plane.hpp"
#include "core/regen/result/feature_snapshot.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::regen {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const std::shared_ptr<const FeatureSnapshot>* find_snapshot(const std::vector<RegenCacheHandle>& caches,
                                                           std::uint64_t signature) {
  for (const RegenCacheHandle& cache : caches) {
    if (!cache) continue;
    if (auto hit = cache->snapshots.find(signature); hit != cache->snapshots.end()) return &hit->second;
  }
  return nullptr;
}

// The evaluation under the crash guard. A cancellation inside it is caught
// like any crash; the next checkpoint then ends the regeneration.
FeatureOutcome guarded_evaluation(RegenContext& context, const part::Feature& feature) {
  try {
    return operation::profile_time([&] { return "feature " + feature.id; },
                                   [&] { return evaluate_feature(context, feature); });
  } catch (const std::exception& e) {
    return FeatureOutcome::failure(std::string("internal crash: ") + e.what());
  } catch (...) {
    return FeatureOutcome::failure("unknown panic");
  }
}

std::optional<std::vector<kernel::api::PieceInfo>> guarded_pieces(const KernelOperations& kernel, const ShapeHandle& body) {
  try {
    auto pieces = kernel.piece_count(body);
    if (pieces) return std::move(pieces.value());
  } catch (...) {
  }
  return std::nullopt;
}

// The pieces of the bodies measured last, so that a body left from the
// previous feature is not measured again: counting pieces measures every
// piece, which for a body of many pieces costs as much as the feature. A
// list is shared, not copied, between the memos of two features.
using Pieces = std::shared_ptr<const std::optional<std::vector<kernel::api::PieceInfo>>>;
using PieceMemo = std::vector<std::pair<ShapeHandle, Pieces>>;

Pieces remembered_pieces(const KernelOperations& kernel, const ShapeHandle& body, const PieceMemo& last,
                         PieceMemo& now) {
  for (const auto& [shape, pieces] : last) {
    if (shape.same_shape(body)) {
      now.emplace_back(body, pieces);
      return pieces;
    }
  }
  now.emplace_back(body, std::make_shared<const std::optional<std::vector<kernel::api::PieceInfo>>>(
                             guarded_pieces(kernel, body)));
  return now.back().second;
}

std::vector<std::string> disconnected_warnings(const KernelOperations& kernel, const std::vector<BodyEntry>& before,
                                               const std::vector<BodyEntry>& after, PieceMemo& memo) {
  std::vector<std::string> warnings;
  PieceMemo measured;
  for (const BodyEntry& now : after) {
    const BodyEntry* old = nullptr;
    for (const BodyEntry& b : before)
      if (b.id == now.id) {
        old = &b;
        break;
      }
    // A body this feature made is measured against one piece: made in
    // pieces (letters cut through a plate leave their counters loose), it
    // falls apart as surely as a body a cut splits.
    if (old != nullptr && old->body.same_shape(now.body)) continue;
    const Pieces pieces = remembered_pieces(kernel, now.body, memo, measured);
    if (!*pieces || (*pieces)->size() < 2) continue;
    if (old != nullptr) {
      if (const Pieces old_pieces = remembered_pieces(kernel, old->body, memo, measured);
          *old_pieces && std::max<std::size_t>((*old_pieces)->size(), 1) >= (*pieces)->size())
        continue;
    }
    if (auto warning = disconnected_pieces_warning(now.id, **pieces)) warnings.push_back(std::move(*warning));
  }
  memo = std::move(measured);
  return warnings;
}

// A cut (a hole, a cut extrude, a pattern's copy of one) that lies off the
// body leaves it as it was; the report says how many did so.
std::optional<std::string> missed_cuts_warning(std::size_t missed, std::size_t cuts) {
  if (missed == 0) return std::nullopt;
  if (cuts == 1) return std::string("its cut does nothing: it lies off the body");
  return std::to_string(missed) + " of " + std::to_string(cuts) + " instances cut nothing: " +
         (missed == 1 ? "it lies" : "they lie") + " off the body";
}

std::optional<std::string> report_message(std::optional<std::string> note, const std::vector<std::string>& warnings) {
  if (warnings.empty()) return note;
  std::string joined = warnings[0];
  for (std::size_t i = 1; i < warnings.size(); ++i) joined += "; " + warnings[i];
  if (!note || note->empty()) return joined;
  return *note + "; " + joined;
}

// The features from `first` on that can be cut together with it, with their
// signatures (the first's given): hole features drilled from planes into
// the same body, each still to be evaluated (none suppressed, none restored,
// none past the rollback).
std::vector<std::uint64_t> hole_run(const part::PartDocument& document, std::size_t first, std::size_t n_eval,
                                    std::uint64_t signature, const part::ParameterScope& params, const PartFiles& files,
                                    const std::vector<RegenCacheHandle>& caches) {
  const auto& features = document.features;
  std::vector<std::uint64_t> run = {signature};
  const auto* seed = part::feature_body<part::Hole>(features[first].kind);
  if (seed == nullptr || !drills_from_planes(features[first].kind)) return run;
  for (std::size_t k = first + 1; k < n_eval; ++k) {
    const part::Feature& next = features[k];
    const auto* hole = part::feature_body<part::Hole>(next.kind);
    if (next.suppressed || hole == nullptr || !drills_from_planes(next.kind) || hole->target != seed->target) break;
    signature = feature_signature(signature, next, params, &files);
    if (find_snapshot(caches, signature) != nullptr) break;
    run.push_back(signature);
  }
  return run;
}

// A run of holes under the crash guard: a crash gives the context back and
// leaves the features to be evaluated one by one, under their own guard.
std::optional<std::vector<RunFeatureOutcome>> guarded_hole_run(RegenContext& context, std::size_t first,
                                                               std::size_t count) {
  const KeptContext kept = keep_context(context);
  try {
    return evaluate_hole_run(context, first, count);
  } catch (...) {
    give_back(context, kept);
    context.feature_index = first;
    return std::nullopt;
  }
}

}  // namespace

std::size_t rollback_index(const part::PartDocument& document) {
  const std::size_t n = document.features.size();
  if (!document.rollback) return n;
  if (*document.rollback == "@start") return 0;
  for (std::size_t i = 0; i < n; ++i)
    if (document.features[i].id == *document.rollback) return i + 1;
  return n;
}

RegenResult regenerate_part(const KernelOperations& kernel, const part::PartDocument& document,
                            const std::vector<RegenCacheHandle>& caches, const PartFiles& files) {
  const auto start = Clock::now();
  RegenResult result;
  result.parameters = part::resolve_parameters(document.parameters);
  RegenContext context(kernel, document, result.parameters);
  context.files = &files;
  // Planes named inside features (mirror planes, sweep paths) resolve the
  // way sketch planes do.
  context.resolve_plane = [&context](const part::PlaneRef& plane) { return resolve_sketch_plane(context, plane); };
  auto cache = std::make_shared<RegenCache>();
  result.features.reserve(document.features.size());
  const std::size_t n_eval = rollback_index(document);
  // Quartered flat sides make other bodies from the same features: their
  // chain starts elsewhere, so that no snapshot of one serves the other.
  context.whole_flat_sides = part::whole_flat_sides(document);
  std::uint64_t signature = context.whole_flat_sides ? 0 : 1;
  bool failed = false;
  PieceMemo piece_memo;
  // The state the walk stands on. A run of restored features only moves it;
  // the context takes it when a feature is next evaluated, or at the end.
  ContextState state;
  bool state_restored = false;
  // A restored feature that was cut together with later ones: the features
  // from `from` to `to` are cut again on the restored state before it.
  struct Replay {
    std::size_t from = 0, to = 0;
    std::uint64_t signature = 0;
    FeatureSnapshot snapshot;
  };
  std::optional<Replay> replay;
  const auto replay_features = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k <= to;) {
      std::size_t done = 0;
      if (k < to) {
        if (auto run = guarded_hole_run(context, k, to - k + 1)) done = run->size();
      }
      if (done == 0) {
        context.feature_index = k;
        context.cut_tally.with([](RegenContext::CutTally& t) { t = {}; });
        guarded_evaluation(context, document.features[k]);
        done = 1;
      }
      k += done;
    }
  };
  const auto take_restored_state = [&] {
    if (state_restored) {
      restore_context(context, state);
      if (replay) {
        const std::uint64_t index = context.feature_index;
        const std::vector<BodyEntry> bodies_before = context.bodies;
        replay_features(replay->from, replay->to);
        context.feature_index = index;
        state = capture_context(state, bodies_before, context, document.features[replay->to].id);
        // Later regenerations restore this feature without cutting again.
        replay->snapshot.state = state;
        replay->snapshot.replay_from.reset();
        cache->snapshots.insert_or_assign(replay->signature, std::make_shared<const FeatureSnapshot>(replay->snapshot));
      }
    }
    state_restored = false;
    replay.reset();
  };

  for (std::size_t i = 0; i < document.features.size(); ++i) {
    const part::Feature& feature = document.features[i];
    kernel::cancel_checkpoint();
    context.feature_index = i;
    if (i >= n_eval) {
      result.features.push_back({feature.id, FeatureStatus::kSkipped, std::string(kRolledBack), 0.0});
      continue;
    }
    operation::set_operation_stage("regenerating feature " + std::to_string(i + 1) + "/" + std::to_string(n_eval) + " (" +
                                   feature.id + ")");
    if (failed) {
      result.features.push_back({feature.id, FeatureStatus::kSkipped, std::nullopt, 0.0});
      continue;
    }
    signature = feature_signature(signature, feature, result.parameters, &files);
    if (feature.suppressed) {
      result.features.push_back({feature.id, FeatureStatus::kSuppressed, std::nullopt, 0.0});
      continue;
    }
    if (const std::shared_ptr<const FeatureSnapshot>* found = find_snapshot(caches, signature)) {
      const std::shared_ptr<const FeatureSnapshot> hit = *found;
      state = hit->state;
      state_restored = true;
      replay.reset();
      if (hit->replay_from) replay = Replay{*hit->replay_from, i, signature, *hit};
      result.features.push_back({feature.id, hit->status, hit->message, 0.0});
      cache->snapshots.insert_or_assign(signature, hit);
      failed = hit->status == FeatureStatus::kError;
      continue;
    }

    take_restored_state();
    if (const std::vector<std::uint64_t> run =
            hole_run(document, i, n_eval, signature, result.parameters, files, caches);
        run.size() >= 2) {
      const std::vector<BodyEntry> bodies_before = context.bodies;
      if (auto outcomes = guarded_hole_run(context, i, run.size())) {
        const ContextState before = state;
        for (std::size_t k = 0; k < outcomes->size(); ++k) {
          const RunFeatureOutcome& done = (*outcomes)[k];
          std::vector<std::string> warnings;
          if (auto warning = missed_cuts_warning(done.tally.missed, done.tally.cuts)) warnings.push_back(std::move(*warning));
          const FeatureReport report{document.features[i + k].id, FeatureStatus::kOk,
                                     report_message(done.outcome.note, warnings), done.ms};
          result.features.push_back(report);
          FeatureSnapshot snapshot{report.status, report.message, before, i};
          if (k + 1 == outcomes->size()) {
            state = capture_context(before, bodies_before, context, report.id);
            snapshot = FeatureSnapshot{report.status, report.message, state, std::nullopt};
          }
          cache->snapshots.insert_or_assign(run[k], std::make_shared<const FeatureSnapshot>(std::move(snapshot)));
        }
        signature = run[outcomes->size() - 1];
        i += outcomes->size() - 1;
        continue;
      }
    }
    const auto feature_start = Clock::now();
    const std::vector<BodyEntry> kept_bodies = context.bodies;
    const std::uint64_t kept_next = context.next_body_number;
    const std::size_t kept_holes = context.holes.with([](auto& h) { return h.size(); });
    const std::size_t kept_threads = context.threads.with([](auto& t) { return t.size(); });
    context.cut_tally.with([](RegenContext::CutTally& t) { t = {}; });
    FeatureOutcome outcome = guarded_evaluation(context, feature);
    const RegenContext::CutTally tally = context.cut_tally.with([](RegenContext::CutTally& t) { return t; });
    const double ms = ms_since(feature_start);
    FeatureReport report;
    if (!outcome.ok) {
      context.bodies = kept_bodies;
      context.next_body_number = kept_next;
      context.holes.with([&](auto& h) { h.resize(std::min(h.size(), kept_holes)); });
      context.threads.with([&](auto& t) { t.resize(std::min(t.size(), kept_threads)); });
      report = {feature.id, FeatureStatus::kError, outcome.message, ms};
      failed = true;
    } else {
      std::vector<std::string> warnings;
      if (feature_adds_material(feature, document.features, !kept_bodies.empty()) ||
          context.bodies.size() > kept_bodies.size())
        warnings = disconnected_warnings(kernel, kept_bodies, context.bodies, piece_memo);
      if (auto warning = missed_cuts_warning(tally.missed, tally.cuts)) warnings.push_back(std::move(*warning));
      report = {feature.id, FeatureStatus::kOk, report_message(outcome.note, warnings), ms};
    }
    result.features.push_back(report);
    state = capture_context(state, kept_bodies, context, feature.id);
    cache->snapshots.insert_or_assign(
        signature, std::make_shared<const FeatureSnapshot>(FeatureSnapshot{report.status, report.message, state, std::nullopt}));
  }
  kernel::cancel_checkpoint();
  take_restored_state();

  // Display records on scoped workers, reusing those of unchanged solids.
  std::vector<const operation::DisplayBodyIndex*> reuse;
  for (const RegenCacheHandle& c : caches)
    if (c) reuse.push_back(&c->body_records);
  std::vector<operation::BodyToShow> shown;
  shown.reserve(context.bodies.size());
  for (const BodyEntry& b : context.bodies) shown.push_back({b.id, b.name, b.body, b.fit});
  result.bodies = operation::build_display_bodies({kernel, reuse}, shown);

  result.sketches = std::move(context.sketch_reports);
  result.planes = std::move(context.plane_reports);
  result.holes = context.holes.with([](auto& h) { return std::exchange(h, {}); });
  result.threads = context.threads.with([](auto& t) { return std::exchange(t, {}); });

  context.feature_index = document.features.size();
  for (const part::Reference& image : document.references) {
    ReferenceReport r{image.id, std::nullopt, std::nullopt};
    try {
      auto frame = resolve_sketch_plane(context, image.plane);
      if (frame) {
        r.frame = frame_report(frame.value());
      } else {
        r.error = frame.error();
      }
    } catch (...) {
      r.error = "internal crash while resolving the plane";
    }
    result.references.push_back(std::move(r));
  }

  for (const operation::DisplayBody& b : result.bodies) cache->body_records.insert_or_assign(b.solid.identity(), b);
  try {
    result.appearance = resolve_body_appearances(kernel, document.material, document.appearance, document.body_styles,
                                                 result.bodies, result.parameters);
  } catch (...) {
    result.appearance = AppearanceResult{{}, {"internal crash while resolving appearances"}};
  }
  result.regen_cache = std::move(cache);
  result.regen_ms = ms_since(start);
  return result;
}

}  // namespace vantorel::core::regen

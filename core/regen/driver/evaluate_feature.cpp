/*
 * Evaluates one feature against the regeneration's context and turns the result into an outcome:
 * success with an optional note, or failure with a message. The feature's kind picks the route:
 * sketches and planes store frames and reports for later features, solids and holes build tools
 * that are then applied to the bodies, and the other kinds go to their own evaluators. Notes from
 * tool building pass through the context's notes cell, which is emptied before the work and read
 * after it. Holes in a row can also be cut together.
 */
#include "core/regen/driver/evaluate_feature.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/panic.hpp"
#include "core/regen/features/apply_tools.hpp"
#include "core/regen/features/edge_blend.hpp"
#include "core/regen/features/face_edits.hpp"
#include "core/regen/features/import_feature.hpp"
#include "core/regen/features/shell_draft.hpp"
#include "core/regen/features/patterns.hpp"
#include "core/regen/features/projected_edges.hpp"
#include "core/regen/features/solid_feature.hpp"
#include "core/regen/features/thread_feature.hpp"
#include "core/regen/planes/sketch_plane.hpp"
#include "core/regen/selectors/edge_selector.hpp"
#include "core/sketch/regions/profile_loops.hpp"
#include "core/sketch/solver/builder.hpp"
#include "core/sketch/solver/sketch_solver.hpp"

namespace vantorel::core::regen {
namespace {

EdgeSelectorResolver part_edge_selector_resolver() {
  return [](const part::EdgeSelector& selector, const std::vector<kernel::api::ListedEdge>& edges,
            const kernel::api::BoundingBox& box, const part::ParameterScope& scope) {
    return resolve_edge_selector(selector, edges, box, scope);
  };
}

// Empties the list as it reads it: called before the work it drops what an earlier feature left,
// after the work it collects the feature's own notes.
std::vector<std::string> take_notes(RegenContext& context) {
  return context.notes.with([](std::vector<std::string>& notes) { return std::exchange(notes, {}); });
}

// The collected notes without immediate repeats, counted lead first, joined.
std::optional<std::string> joined_notes(std::vector<std::string> notes, std::optional<std::string> lead) {
  std::vector<std::string> kept;
  if (lead) kept.push_back(std::move(*lead));
  for (std::size_t i = 0; i < notes.size(); ++i)
    if (i == 0 || notes[i] != notes[i - 1]) kept.push_back(std::move(notes[i]));
  // The lead "3 holes" and a note "x" give "3 holes; x"; with neither, the caller gets none rather
  // than an empty text.
  if (kept.empty()) return std::nullopt;
  std::string out = kept[0];
  for (std::size_t i = 1; i < kept.size(); ++i) out += "; " + kept[i];
  return out;
}

// "<n> holes" when the feature drilled two or more.
std::optional<std::string> hole_count_lead(RegenContext& context, const std::string& id) {
  const std::size_t count = context.holes.with([&](auto& holes) {
    std::size_t n = 0;
    for (const CachedHole& h : holes) n += h.feature == id;
    return n;
  });
  if (count >= 2) return std::to_string(count) + " holes";
  return std::nullopt;
}

// Builds the feature's tools at the identity placement, then applies them to the bodies; an error
// at either step ends the feature with that step's message.
FeatureOutcome tool_body_feature(RegenContext& context, const part::Feature& feature, bool hole) {
  const std::size_t threads_before = context.threads.with([](auto& t) { return t.size(); });
  take_notes(context);
  auto tools = evaluate_solid_feature(context, feature.kind, kIdentityPlacement, feature.id);
  if (!tools) return FeatureOutcome::failure(tools.error());
  const std::size_t tool_count = tools.value().size();
  std::optional<std::string> lead;
  if (hole) {
    lead = hole_count_lead(context, feature.id);
  } else if (tool_count >= 2) {
    lead = std::to_string(tool_count) + " tool bodies";
  }
  auto applied = apply_feature_tools(context, std::move(tools.value()));
  if (!applied) return FeatureOutcome::failure(applied.error());
  // Runs after the cut and gets the number of thread records that stood before, which is where
  // this feature's own records begin.
  if (hole) measure_thread_lengths(context, threads_before);
  return FeatureOutcome::success(joined_notes(take_notes(context), std::move(lead)));
}

double elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool adds_by_operation(const std::optional<part::BodyOperation>& operation, bool default_add) {
  if (!operation) return default_add;
  return *operation == part::BodyOperation::kAdd;
}

}  // namespace

// Builds the tools of up to count features from first on and cuts them together, returning one
// outcome for each hole taken. The run ends before the first feature that cannot join, so the
// result may be shorter than count. None means the joint cut did not happen and the records were
// given back. With holes 4, 5 and 6 where 6 is threaded, 4 and 5 are cut together; if 5 is
// threaded, one group is left and the answer is none.
std::optional<std::vector<RunFeatureOutcome>> evaluate_hole_run(RegenContext& context, std::size_t first,
                                                                std::size_t count) {
  const auto& features = context.document.features;
  take_notes(context);
  const KeptContext kept = keep_context(context);
  std::vector<std::vector<ToolSolid>> groups;
  std::vector<RunFeatureOutcome> outcomes;
  for (std::size_t k = 0; k < count && first + k < features.size(); ++k) {
    const auto start = std::chrono::steady_clock::now();
    const part::Feature& feature = features[first + k];
    context.feature_index = first + k;
    // Taken anew for each feature, so that one that drops out gives back only its own records and
    // the holes before it stay in the run.
    const KeptContext before = keep_context(context);
    auto tools = evaluate_solid_feature(context, feature.kind, kIdentityPlacement, feature.id);
    // Threads are measured and drill points checked after a feature's own cut, so a hole with
    // either stays out of the joint cut.
    const bool threaded = context.threads.with([](auto& t) { return t.size(); }) > before.threads;
    const bool drill_point = context.drill_point_tools.with([](auto& d) { return d.size(); }) > before.drill_points;
    if (!tools || threaded || drill_point) {
      give_back(context, before);
      break;
    }
    const std::optional<std::string> lead = hole_count_lead(context, feature.id);
    groups.push_back(std::move(tools).value());
    outcomes.push_back({FeatureOutcome::success(joined_notes(take_notes(context), lead)), {}, elapsed_ms(start)});
  }
  const auto cut_start = std::chrono::steady_clock::now();
  std::vector<RegenContext::CutTally> tallies;
  if (groups.size() < 2 || !cut_groups_together(context, std::move(groups), tallies)) {
    give_back(context, kept);
    context.feature_index = first;
    return std::nullopt;
  }
  for (std::size_t k = 0; k < outcomes.size(); ++k) outcomes[k].tally = tallies[k];
  // The joint cut's whole time is charged to the last hole: three holes of 2 ms each and a cut of
  // 9 ms give 2, 2 and 11.
  outcomes.back().ms += elapsed_ms(cut_start);
  return outcomes;
}

// Hands the feature to the evaluator of its kind. Whether the feature is suppressed is not looked
// at here.
FeatureOutcome evaluate_feature(RegenContext& context, const part::Feature& feature) {
  const part::FeatureKind& kind = feature.kind;
  if (const auto* sketch = part::feature_body<part::Sketch>(kind)) return evaluate_sketch_feature(context, feature.id, *sketch);
  if (const auto* plane = part::feature_body<part::PlaneFeature>(kind))
    return evaluate_plane_feature(context, feature.id, *plane);
  if (const auto* fillet = part::feature_body<part::Fillet>(kind)) {
    const bool curvature = fillet->profile && *fillet->profile == part::FilletProfile::kCurvature;
    auto done = evaluate_edge_blend(context, fillet->edges, fillet->radius, fillet->target, false, curvature,
                                    part_edge_selector_resolver());
    return done ? FeatureOutcome::success(done.value()) : FeatureOutcome::failure(done.error());
  }
  if (const auto* chamfer = part::feature_body<part::Chamfer>(kind)) {
    auto done = evaluate_edge_blend(context, chamfer->edges, chamfer->distance, chamfer->target, true, false,
                                    part_edge_selector_resolver());
    return done ? FeatureOutcome::success(done.value()) : FeatureOutcome::failure(done.error());
  }
  if (part::feature_body<part::Hole>(kind) != nullptr) return tool_body_feature(context, feature, true);
  if (const auto* f = part::feature_body<part::Shell>(kind)) return evaluate_shell(context, *f);
  if (const auto* f = part::feature_body<part::Draft>(kind)) return evaluate_draft(context, *f);
  if (const auto* f = part::feature_body<part::DeleteFace>(kind)) return evaluate_delete_face(context, *f);
  if (const auto* f = part::feature_body<part::OffsetFace>(kind)) return evaluate_offset_face(context, *f);
  if (const auto* f = part::feature_body<part::MoveFace>(kind)) return evaluate_move_face(context, *f);
  if (const auto* f = part::feature_body<part::ResizeHole>(kind)) return evaluate_resize_hole(context, *f);
  if (const auto* f = part::feature_body<part::ImportFeature>(kind)) return evaluate_import(context, *f);
  if (const auto* f = part::feature_body<part::Thread>(kind)) return evaluate_thread(context, feature.id, *f);
  if (part::feature_body<part::LinearPattern>(kind) != nullptr || part::feature_body<part::CircularPattern>(kind) != nullptr ||
      part::feature_body<part::Mirror>(kind) != nullptr) {
    auto done = evaluate_pattern_feature(context, feature);
    return done ? FeatureOutcome::success(done.value()) : FeatureOutcome::failure(done.error());
  }
  // These kinds share tool_body_feature, which passes the kind on to build the tools. A new solid
  // kind needs a label here and a line in feature_adds_material, which answers false for a kind it
  // does not list.
  switch (kind.index()) {
    case part::kFeatureKindIndex<part::Extrude>:
    case part::kFeatureKindIndex<part::Revolve>:
    case part::kFeatureKindIndex<part::BoxFeature>:
    case part::kFeatureKindIndex<part::Cylinder>:
    case part::kFeatureKindIndex<part::Sphere>:
    case part::kFeatureKindIndex<part::Loft>:
    case part::kFeatureKindIndex<part::Sweep>:
    case part::kFeatureKindIndex<part::Boundary>:
      return tool_body_feature(context, feature, false);
    default:
      // Every kind has an evaluator above; a new kind without one is a
      // broken invariant the driver's guard reports.
      base::panic("no evaluator for " + std::string(part::feature_kind_name(kind)) + " features");
  }
}

// Tells whether the feature joins material, by its own operation or, for a pattern or mirror, by
// whether at least one repeated feature does. Kinds with neither, such as holes and fillets, give
// false. The depth counts the patterns followed so far and must start at 3 or below.
bool feature_adds_material(const part::Feature& feature, const std::vector<part::Feature>& features, bool default_add,
                           unsigned depth) {
  const part::FeatureKind& kind = feature.kind;
  if (const auto* f = part::feature_body<part::Extrude>(kind)) return adds_by_operation(f->operation, default_add);
  if (const auto* f = part::feature_body<part::Revolve>(kind)) return adds_by_operation(f->operation, default_add);
  if (const auto* f = part::feature_body<part::BoxFeature>(kind)) return adds_by_operation(f->operation, default_add);
  if (const auto* f = part::feature_body<part::Cylinder>(kind)) return adds_by_operation(f->operation, default_add);
  if (const auto* f = part::feature_body<part::Sphere>(kind)) return adds_by_operation(f->operation, default_add);
  if (const auto* f = part::feature_body<part::Loft>(kind)) return adds_by_operation(f->operation, default_add);
  if (const auto* f = part::feature_body<part::Sweep>(kind)) return adds_by_operation(f->operation, default_add);
  if (const auto* f = part::feature_body<part::Boundary>(kind)) return adds_by_operation(f->operation, default_add);
  // An import without an operation does not count as adding, whatever default_add says.
  if (const auto* f = part::feature_body<part::ImportFeature>(kind)) return adds_by_operation(f->operation, false);
  const std::vector<std::string>* repeated = nullptr;
  if (const auto* f = part::feature_body<part::LinearPattern>(kind)) repeated = &f->features;
  if (const auto* f = part::feature_body<part::CircularPattern>(kind)) repeated = &f->features;
  if (const auto* f = part::feature_body<part::Mirror>(kind)) repeated = &f->features;
  // Ends the descent even when patterns name each other in a circle. Starting at depth 0, a
  // pattern of a pattern of a pattern of an extrude still reaches the extrude at depth 3; one
  // pattern more gives false.
  if (repeated == nullptr || depth == 3) return false;
  for (const std::string& name : *repeated) {
    for (const part::Feature& other : features) {
      if (other.id != name) continue;
      if (feature_adds_material(other, features, default_add, depth + 1)) return true;
      // The first feature with this id decides, whatever it answers; a name that matches no
      // feature adds nothing.
      break;
    }
  }
  return false;
}

// A plane that cannot be resolved leaves neither a frame nor a report behind.
FeatureOutcome evaluate_plane_feature(RegenContext& context, const std::string& id, const part::PlaneRef& plane) {
  auto frame = resolve_sketch_plane(context, plane);
  if (!frame) return FeatureOutcome::failure(frame.error());
  context.plane_frames.insert_or_assign(id, frame.value());
  context.plane_reports.push_back(PlaneReport{id, frame_report(frame.value())});
  return FeatureOutcome::success();
}

FrameReport frame_report(const SketchFrame& frame) {
  return FrameReport{{frame.origin.x, frame.origin.y, frame.origin.z},
                     {frame.x_axis.x, frame.x_axis.y, frame.x_axis.z},
                     {frame.y_axis.x, frame.y_axis.y, frame.y_axis.z},
                     {frame.normal.x, frame.normal.y, frame.normal.z}};
}

// Resolves the plane, reads the listed profiles, solves the entities, finds the closed regions
// among them and nests all loops into profiles with holes. Only success stores a SolvedSketch, so
// a failed sketch sets no entry for later features.
FeatureOutcome evaluate_sketch_feature(RegenContext& context, const std::string& id, const part::Sketch& sketch) {
  auto frame = resolve_sketch_plane(context, sketch.plane);
  if (!frame) return FeatureOutcome::failure(frame.error());
  const bool needs_solving = !sketch.entities.empty() || !sketch.constraints.empty() || !sketch.dimensions.empty();
  if (!needs_solving && sketch.profiles.empty()) return FeatureOutcome::failure("sketch has no profiles or entities");

  const sketch::ProfileValueFn value_of = [&](const part::Expr& e) { return part::evaluate_expr(context.params, e); };
  std::vector<sketch::RegionLoop> items;
  for (std::size_t i = 0; i < sketch.profiles.size(); ++i) {
    auto loop = sketch::profile_curves(sketch.profiles[i], i, value_of);
    if (!loop) return FeatureOutcome::failure(loop.error());
    items.push_back(std::move(loop.value()));
  }
  SketchReport report{id, frame_report(frame.value()), 0, std::nullopt};
  // Captures the report by reference, so it pushes whatever has been filled in by then: a failed
  // solve is reported with its degrees of freedom and conflicts and 0 regions. The failures above
  // come before it and leave no report.
  const auto fail = [&](std::string message) {
    context.sketch_reports.push_back(report);
    return FeatureOutcome::failure(std::move(message));
  };

  // Entities projected from model edges follow the edges as the bodies
  // stand now; the projected copy is what the sketch solves. Other sketches
  // are solved as they stand, without a copy of all their entities.
  std::optional<part::Sketch> projected_sketch;
  if (has_projected_entities(sketch.entities)) {
    auto projected = project_model_edges(context.kernel, context.bodies, frame.value(), sketch.entities);
    if (!projected) return fail(projected.error());
    projected_sketch = sketch;
    projected_sketch->entities = std::move(projected.value());
  }
  const part::Sketch& working = projected_sketch ? *projected_sketch : sketch;

  SolvedSketch solved_sketch;
  solved_sketch.frame = frame.value();
  std::vector<std::string> notes;
  std::vector<sketch::RegionLoop> exact_items;
  bool exact_kept = false;
  if (needs_solving) {
    // A projected sketch needs its entities back even when nothing moved: an empty list sends
    // readers to the document's sketch, which still holds the entities from before the projection.
    auto solved = sketch::SketchSolver::solve(working, value_of, std::nullopt,
                                              projected_sketch ? sketch::SolvedEntities::kAlways
                                                               : sketch::SolvedEntities::kWhenMoved);
    if (!solved) return fail(solved.error());
    sketch::SketchSolveResult& r = solved.value();
    // Filled before the check below so that an unsolved sketch is reported too. The status is
    // carried over by number, so both enums must number their cases alike.
    report.solve = SketchSolveReport{static_cast<SketchSolveStatus>(static_cast<int>(r.status)), r.solved, r.dof, r.redundant, r.conflicting,
                                     r.under_constrained, r.iterations, r.max_residual, r.message};
    if (!r.solved) return fail(r.message.value_or(sketch::sketch_unsatisfiable_error()));
    // Redundant constraints rule out the second wording: 0 degrees of freedom with one redundant
    // constraint reads "0 DOF".
    notes.push_back(r.dof != 0 || !r.redundant.empty() ? std::to_string(r.dof) + " DOF" : std::string("fully defined"));
    if (r.message) notes.push_back(*r.message);
    // A sketch the solve moved nothing of is kept once, in its document (the
    // solve gives none back then): a drawing's sketch holds several times
    // its file.
    solved_sketch.entities = std::move(r.entities);
    const std::vector<part::SketchEntity>& solved_entities =
        solved_sketch.entities.empty() ? working.entities : solved_sketch.entities;

    auto regions = sketch::build_sketch_regions(solved_entities, false);
    if (!regions) return fail(regions.error());
    if (!regions.value().open_entity_ids.empty()) {
      std::string names;
      for (const std::string& n : regions.value().open_entity_ids) names += (names.empty() ? "" : ", ") + n;
      notes.push_back("open segments not used as profiles: " + names);
    }
    if (!regions.value().inner_entity_ids.empty()) {
      std::string names;
      for (const std::string& n : regions.value().inner_entity_ids)
        names += (names.empty() ? "" : ", ") + n;
      notes.push_back("segments inside an outline not used as profiles: " + names);
    }
    const bool has_spline = std::any_of(solved_entities.begin(), solved_entities.end(), [](const auto& e) {
      const auto* s = std::get_if<part::SplineEntity>(&e);
      return s != nullptr && !s->construction;
    });
    if (has_spline) {
      auto exact = sketch::build_sketch_regions(solved_entities, true);
      // The exact pass is an extra: when it fails or finds another number of loops it is dropped
      // without a note, and the sketch goes on with the lines and arcs.
      if (exact && exact.value().loops.size() == regions.value().loops.size()) {
        // Copied while items holds only the listed profiles; after the append below, the copy
        // would carry the region loops twice, once in each form.
        exact_items = items;
        for (auto& loop : exact.value().loops) exact_items.push_back(std::move(loop));
        exact_kept = true;
      }
    }
    items.reserve(items.size() + regions.value().loops.size());
    for (auto& loop : regions.value().loops) items.push_back(std::move(loop));
  }

  // Having no loops is not a failure: a sketch of one open line succeeds with "0 region(s)" and a
  // note naming the line.
  if (!items.empty()) {
    auto nested = sketch::nest_sketch_loops(std::move(items));
    if (!nested) return fail(nested.error());
    solved_sketch.profiles = std::move(nested.value());
    if (exact_kept) {
      auto nested_exact = sketch::nest_sketch_loops(std::move(exact_items));
      // Compared again after nesting, since equal loop counts do not ensure equal profile counts.
      if (nested_exact && nested_exact.value().size() == solved_sketch.profiles.size())
        solved_sketch.exact_profiles = std::move(nested_exact.value());
    }
  }
  const std::size_t regions_count = solved_sketch.profiles.size();
  report.regions = regions_count;
  context.sketch_reports.push_back(report);
  // Puts a new object under the id instead of changing the old one, so a snapshot that shares the
  // old sketch keeps it as it was.
  context.solved_sketches.insert_or_assign(id, std::make_shared<const SolvedSketch>(std::move(solved_sketch)));
  return FeatureOutcome::success(joined_notes(std::move(notes), std::to_string(regions_count) + " region(s)"));
}

}  // namespace vantorel::core::regen

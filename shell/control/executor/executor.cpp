/*
 * Looks a control method up by name, makes the matching document-core call and turns its answer
 * into a ControlOutcome. Each `run_` function has the same signature, so that a single table can
 * hold them all; nearly all hand the core's result to `outcome`, which passes an error through or
 * lets a small builder make the reply. The builder also decides whether a model is named as
 * changed: calls that only read, or that answer with a proposal, name none, and batches name one
 * only when they were committed. No state is kept here beyond the constant table; the models live
 * in the store passed in.
 */
#include "shell/control/executor/executor.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "base/freed_memory.hpp"
#include "core/document/assemblies/assembly_batch.hpp"
#include "core/document/assemblies/assembly_models.hpp"
#include "core/document/assemblies/assembly_solve.hpp"
#include "core/document/assemblies/mate_options.hpp"
#include "core/document/assemblies/undo_redo.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "core/document/exchange/dxf_inspection.hpp"
#include "core/document/exchange/sketch_dxf_export.hpp"
#include "core/document/export/model_export.hpp"
#include "core/document/saving/save_part.hpp"
#include "core/document/store/assembly_bom.hpp"
#include "core/document/store/interference.hpp"
#include "core/document/store/mass_properties.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/document/store/part_access.hpp"
#include "core/document/store/part_edits.hpp"
#include "core/document/store/rebuild.hpp"
#include "core/document/store/recognition.hpp"
#include "core/document/store/sketch_edit_command.hpp"
#include "core/document/store/sketch_solve.hpp"
#include "core/document/values/export_format.hpp"
#include "shell/control/results/analysis_results.hpp"
#include "shell/control/results/dxf_results.hpp"
#include "shell/control/results/part_results.hpp"
#include "shell/control/results/recognition_results.hpp"
#include "shell/control/results/sketch_results.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
namespace doc = core::document;
using core::operation::ErrorCode;
using core::operation::OpError;

namespace {

using Store = doc::ModelStore;
using Method = ExecutorResult (*)(Store&, const ControlParams&);

// Takes the result by value, so `build` gets a reference it may change or move from. That
// reference ends with this call: a builder has to copy or move whatever the reply keeps. An error
// is moved out as it is and `build` does not run.
template <class T, class Build>
ExecutorResult outcome(base::Result<T, OpError> read, Build build) {
  if (!read) return base::Err(std::move(read).error());
  return build(*read);
}

// These two helpers hold the choice that matters to the caller: `unchanged` leaves
// `changed_model_id` empty, while `changed` fills it in. Picking the wrong one would hide a change
// or announce one that did not happen.
ControlOutcome unchanged(json::Value value) { return ControlOutcome{std::move(value), std::nullopt}; }
ControlOutcome changed(json::Value value, std::string model_id) {
  return ControlOutcome{std::move(value), std::move(model_id)};
}

// The parameters must hold a model id: `value()` throws on an empty optional. The reference points
// into `p`, so it lives no longer than `p` does.
const std::string& model_id(const ControlParams& p) { return p.model_id.value(); }

// Undo and redo differ only in the flag given to the core; its value is moved straight into the
// reply.
ExecutorResult step_history(Store& store, const ControlParams& p, bool undo) {
  return outcome(doc::undo_redo(store, model_id(p), undo),
                 [&](json::Value& v) { return changed(std::move(v), model_id(p)); });
}

ExecutorResult run_undo(Store& store, const ControlParams& p) { return step_history(store, p, true); }
ExecutorResult run_redo(Store& store, const ControlParams& p) { return step_history(store, p, false); }

// The request has no model id to report, so the id comes from the new part's report. It is copied
// because both the reply and the changed-model field need it.
ExecutorResult run_new_part(Store& store, const ControlParams& p) {
  return outcome(doc::new_part(store, p.name, p.document), [](doc::PartSnapshot& s) {
    std::string id = s.report.model_id;
    return changed(part_created_json(id, s), id);
  });
}

// Reports the id the core hands back for the part, not the one in the request.
ExecutorResult run_convert_to_part(Store& store, const ControlParams& p) {
  return outcome(doc::convert_step_to_part(store, model_id(p)), [](doc::ConvertedPart& c) {
    return changed(part_created_json(c.model_id, c.snapshot), c.model_id);
  });
}

ExecutorResult run_get_document(Store& store, const ControlParams& p) {
  return outcome(doc::part_snapshot(store, model_id(p)),
                 [](doc::PartSnapshot& s) { return unchanged(part_state_json(s.document, s.report)); });
}

// Any rebuild that succeeds names the model as changed, with or without `force`.
ExecutorResult run_rebuild_part(Store& store, const ControlParams& p) {
  return outcome(doc::rebuild_part(store, model_id(p), p.force), [&](doc::RebuiltPart& r) {
    return changed(part_state_json(r.document, r.report), model_id(p));
  });
}

// Success alone does not mean the part changed: a dry run also succeeds. Only `committed` puts the
// model id in the outcome, so a dry run of three operations returns its result and names no model.
ExecutorResult run_apply_operations(Store& store, const ControlParams& p) {
  return outcome(doc::apply_part_operations(store, model_id(p), p.ops, p.dry_run, p.strict),
                 [&](doc::PartOpsResult& r) {
                   return ControlOutcome{part_edit_result_json(r),
                                         r.committed ? std::optional<std::string>(model_id(p)) : std::nullopt};
                 });
}

// A document the client saves to another file takes that file's name, as after the window's own Save As:
// the title and the tabs then name the file the user's next Save writes to, the file holds that name, and the
// user's undo and redo lists stay as they were.
ExecutorResult run_save_part(Store& store, const ControlParams& p) {
  // Three steps in a fixed order: save, ask the store which file the model now records, then
  // answer. The reply is built from the save's own result, while `saved_path` carries the recorded
  // name, and the two can differ when links are involved.
  const std::string& id = model_id(p);
  auto saved = doc::save_taking_file_name(store, id, p.path);
  if (!saved) return base::Err(std::move(saved).error());
  // The file as the model records it (an assembly's resolved through links), which the window compares.
  const auto now = doc::describe_model(store, id);
  // Falls back to the path the save returned if the model cannot be described or records no file,
  // so `saved_path` is set after every successful save.
  const std::string recorded = now && !now->source_path.empty() ? now->source_path : saved->saved.path;
  ControlOutcome out = changed(save_result_json(saved->saved), id);
  out.saved_path = recorded;
  return out;
}

// Writes a file but leaves the model alone, so no changed model is named; the same holds for the
// sketch export below.
ExecutorResult run_export_model(Store& store, const ControlParams& p) {
  // The format is checked before any model is looked up.
  auto format = doc::parse_export_format(p.format.value_or(""));
  if (!format) return base::Err(std::move(format).error());
  return outcome(doc::export_model(store, model_id(p), p.path, *format),
                 [](doc::ExportResult& r) { return unchanged(doc::to_json_value(r)); });
}

ExecutorResult run_mass_properties(Store& store, const ControlParams& p) {
  return outcome(doc::mass_properties(store, model_id(p), p.body_id), [](core::check::MassPropertiesReport& r) {
    return unchanged(mass_properties_result_json(r));
  });
}

ExecutorResult run_recognize_features(Store& store, const ControlParams& p) {
  return outcome(doc::recognize_features(store, model_id(p), p.body_id), [](core::check::RecognitionReport& r) {
    return unchanged(recognition_result_json(r));
  });
}

// A missing sketch goes to the core as a null value, which leaves the refusal and its wording to
// the core. The solved sketch exists in the answer only.
ExecutorResult run_solve_sketch(Store& store, const ControlParams& p) {
  return outcome(doc::solve_sketch(store, model_id(p), p.sketch.value_or(json::Value()), p.dragged),
                 [](doc::SketchSolveInPartResult& r) { return unchanged(sketch_solve_result_json(r)); });
}

ExecutorResult run_edit_sketch(Store& store, const ControlParams& p) {
  // The stored part is never touched: the client writes an edited sketch back itself.
  return outcome(doc::edit_sketch(store, model_id(p), p.sketch.value_or(json::Value()), p.edits.value_or(json::Value())),
                 [](doc::SketchEditResult& r) { return unchanged(sketch_edit_result_json(r)); });
}

ExecutorResult run_import_dxf(Store& store, const ControlParams& p) {
  // The options are the params without "path", and without "requestId",
  // which names the operation: the core's reader refuses keys it does not
  // know, and a retried import would otherwise always be refused.
  json::Value options = p.params;
  // Params that are not an object have no keys to erase and go to the core as they came.
  if (options.is_object()) {
    options.as_object().erase("path");
    options.as_object().erase("requestId");
  }
  return outcome(doc::import_dxf(store, p.path.value_or(""), options), [](doc::DxfImportOutcome& o) {
    // Written as text: the result holds the whole drawing's sketch.
    ControlOutcome out = changed(json::Value(), o.model_id);
    // From here on the answer is in `written` and `value` is null, so whoever sends the reply has
    // to look at `written` first.
    out.written = dxf_import_result(o);
    // The conversion and the regeneration freed several times the file's
    // size across the workers' arenas, which glibc keeps resident unless
    // asked; given back now, the record's, the change event's and the
    // reply's texts that come next are not held on top of it.
    base::give_back_freed_memory(base::Freed::kWorkersScratch);
    return out;
  });
}

// The store is unnamed because inspection reads just the drawing; the parameter stays so that the
// function fits the `Method` type.
ExecutorResult run_inspect_dxf(Store&, const ControlParams& p) {
  // Members of another type are ignored rather than refused.
  const std::optional<std::string> units = optional_str_param(p.params, "units");
  std::optional<double> scale;
  // A scale of 2 is passed on as 2.0, while "2" leaves it empty and the drawing is inspected as if
  // no scale had been given.
  if (const json::Value* s = param(p.params, "scale"); s != nullptr && s->is_number()) scale = s->as_number().as_f64();
  return outcome(doc::inspect_dxf(p.path.value_or(""), units, scale),
                 [](doc::DxfReport& r) { return unchanged(control::dxf_report_json(r)); });
}

ExecutorResult run_export_sketch_dxf(Store& store, const ControlParams& p) {
  return outcome(doc::export_sketch_dxf(store, model_id(p), p.sketch_id.value_or(""), p.path.value_or("")),
                 [](doc::ExportResult& r) { return unchanged(doc::to_json_value(r)); });
}

// The snapshot's value carries the state, and the new id is added under "modelId" so the client
// can address the assembly. The value has to be an object for this.
ExecutorResult run_new_assembly(Store& store, const ControlParams& p) {
  return outcome(doc::new_assembly(store, p.name, p.document), [](doc::NewAssembly& a) {
    json::Value v = doc::to_json_value(a.snapshot);
    v.as_object().insert_or_assign("modelId", json::Value(a.model_id));
    return changed(std::move(v), a.model_id);
  });
}

ExecutorResult run_get_assembly(Store& store, const ControlParams& p) {
  return outcome(doc::assembly_snapshot(store, model_id(p)),
                 [](doc::AssemblySnapshot& s) { return unchanged(doc::to_json_value(s)); });
}

// Follows the same rule as the part batch: the assembly is named as changed only if the core
// committed the operations.
ExecutorResult run_apply_assembly_operations(Store& store, const ControlParams& p) {
  return outcome(doc::apply_assembly_operations(store, model_id(p), p.ops, p.dry_run, p.strict),
                 [&](doc::AssemblyBatchResult& r) {
                   return ControlOutcome{doc::to_json_value(r),
                                         r.committed ? std::optional<std::string>(model_id(p)) : std::nullopt};
                 });
}

// The solved positions, dragged or not, are only answered. A client that wants to keep them has to
// send a change of its own.
ExecutorResult run_solve_assembly(Store& store, const ControlParams& p) {
  return outcome(doc::solve_assembly(store, model_id(p), p.drag),
                 [](doc::AssemblySolve& s) { return unchanged(doc::to_json_value(s)); });
}

ExecutorResult run_mate_options(Store& store, const ControlParams& p) {
  // A request lacking a reference is refused as a bad request before it gets this far, so arriving
  // here without one is an internal error. The check also has to come before the two dereferences
  // below, which are undefined on an empty optional.
  if (!p.a || !p.b) return base::Err(OpError::make(ErrorCode::kInternal, "mate_options without both references"));
  return outcome(doc::mate_options(store, model_id(p), *p.a, *p.b),
                 [](doc::MateOptions& o) { return unchanged(doc::to_json_value(o)); });
}

ExecutorResult run_check_interference(Store& store, const ControlParams& p) {
  return outcome(doc::check_interference(store, model_id(p), p.components),
                 [](core::assembly::InterferenceReport& r) { return unchanged(core::assembly::to_json_value(r)); });
}

ExecutorResult run_assembly_bom(Store& store, const ControlParams& p) {
  return outcome(doc::assembly_bom(store, model_id(p), p.density, p.structure),
                 [](core::assembly::BillOfMaterials& b) { return unchanged(core::assembly::to_json_value(b)); });
}

// Built once, on the first call; C++ makes that initialisation thread-safe, and the table is const
// afterwards, so lookups need no lock. A new method needs both its function and a row here,
// otherwise it is answered as unknown.
const std::map<std::string, Method, std::less<>>& methods() {
  static const std::map<std::string, Method, std::less<>> table = {
      {"undo", run_undo},
      {"redo", run_redo},
      {"new_part", run_new_part},
      {"convert_to_part", run_convert_to_part},
      {"get_document", run_get_document},
      {"rebuild_part", run_rebuild_part},
      {"apply_operations", run_apply_operations},
      {"save_part", run_save_part},
      {"export_model", run_export_model},
      {"mass_properties", run_mass_properties},
      {"recognize_features", run_recognize_features},
      {"solve_sketch", run_solve_sketch},
      {"edit_sketch", run_edit_sketch},
      {"import_dxf", run_import_dxf},
      {"inspect_dxf", run_inspect_dxf},
      {"export_sketch_dxf", run_export_sketch_dxf},
      {"new_assembly", run_new_assembly},
      {"get_assembly", run_get_assembly},
      {"apply_assembly_operations", run_apply_assembly_operations},
      {"solve_assembly", run_solve_assembly},
      {"mate_options", run_mate_options},
      {"check_interference", run_check_interference},
      {"assembly_bom", run_assembly_bom},
  };
  return table;
}

}  // namespace

// The name is looked up before the parameters are touched, so an unknown name gives its error even
// with empty parameters. A match must be exact: "undo " with a trailing space finds nothing.
ExecutorResult control_operation_result_json(Store& store, const std::string& method, const ControlParams& params) {
  const auto& table = methods();
  const auto it = table.find(method);
  if (it == table.end()) return base::Err(OpError::make(ErrorCode::kInternal, "not a part method: " + method));
  return it->second(store, params);
}

}  // namespace vantorel::shell::control

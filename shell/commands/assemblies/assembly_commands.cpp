/*
 * Reads the arguments of the page's assembly commands, then hands start_command a body that makes
 * the core call and an answer that writes the record; get_assembly alone replies directly. Bodies
 * capture the store and their arguments by value, so they do not depend on the CommandCall after
 * the command function has returned. The answers that announce a change keep a bare pointer to the
 * shell, which has to outlive them.
 */
#include "shell/commands/assemblies/assembly_commands.hpp"

#include <algorithm>
#include <utility>

#include "core/document/assemblies/assembly_batch.hpp"
#include "core/document/assemblies/assembly_models.hpp"
#include "core/document/assemblies/assembly_solve.hpp"
#include "core/document/assemblies/mate_options.hpp"
#include "core/document/store/assembly_bom.hpp"
#include "core/document/store/interference.hpp"
#include "shell/commands/assemblies/assembly_args.hpp"
#include "shell/commands/base/error_bodies.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/records/assembly_records.hpp"
#include "shell/commands/records/mate_records.hpp"

namespace vantorel::shell::commands::assemblies {

namespace json = base::json;
namespace doc = core::document;
namespace assembly = core::assembly;

namespace {

// Copies the value out, so that a body can own it instead of pointing into call.args.
std::optional<json::Value> optional_value(const CommandCall& call, std::string_view name) {
  const json::Value* v = call.args.get(name);
  if (v == nullptr) return std::nullopt;
  return *v;
}

}  // namespace

void get_assembly(CommandCall& call) {
  auto store = frame::store_of(call);
  auto snapshot = doc::assembly_snapshot(*store, call.args.string("modelId"));
  // The return below is needed: after a failed lookup there is no snapshot to read, and the reply
  // has already been rejected.
  if (!snapshot) {
    call.reply.reject(command_error_text(snapshot.error()));
    return;
  }
  call.reply.resolve(records::assembly_state_answer(snapshot->document, snapshot->report));
}

void new_assembly(CommandCall& call) {
  auto store = frame::store_of(call);
  std::optional<std::string> name = call.args.optional_string("name");
  // Kept as raw JSON. The core checks it, so a bad document is refused with an error body and not
  // with an invalid args sentence.
  std::optional<json::Value> document = optional_value(call, "document");
  const Shell* shell = &call.shell;
  frame::start_command<doc::NewAssembly>(
      call, {.body = [store, name = std::move(name), document = std::move(document)] {
               return doc::new_assembly(*store, name, document);
             },
             .answer = [shell, store](doc::NewAssembly& made) -> frame::Written {
               // The id exists only once the body has run, so it comes from the result. Announcing
               // before returning the record puts the event ahead of the answer.
               frame::announce_model_change(*shell, *store, made.model_id);
               return records::new_assembly_answer(made.model_id, made.snapshot.document, made.snapshot.report);
             }});
}

void apply_assembly_operations(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  // Relies on the argument check having refused a missing or non-array ops, since the pointer is
  // not tested here.
  std::vector<json::Value> ops = call.args.get("ops")->as_array();
  // Absent and null take the defaults: no dry run, all or nothing.
  const json::Value* dry = call.args.get("dryRun");
  const json::Value* strict_arg = call.args.get("strict");
  const bool dry_run = dry != nullptr && dry->as_bool();
  const bool strict = strict_arg == nullptr || strict_arg->as_bool();
  const Shell* shell = &call.shell;
  // Only this command sets changes_model: the others just read, or, like new_assembly, have no id
  // until the body has run.
  frame::start_command<doc::AssemblyBatchResult>(
      call, {.body = [store, model_id, ops = std::move(ops), dry_run,
                      strict] { return doc::apply_assembly_operations(*store, model_id, ops, dry_run, strict); },
             .answer = [shell, store, model_id](doc::AssemblyBatchResult& result) -> frame::Written {
               // An empty batch or a dry run comes back with committed false; the stored model is
               // as before, so nothing is announced.
               if (result.committed) frame::announce_model_change(*shell, *store, model_id);
               return records::assembly_batch_answer(result);
             },
             .changes_model = model_id});
}

void solve_assembly(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  std::optional<assembly::regen::AssemblyDrag> drag;
  // value() without a test is right only because drag_reason has already run the same reader on
  // this value.
  if (const json::Value* v = call.args.get("drag")) drag = read_drag(*v).value();
  frame::start_command<doc::AssemblySolve>(
      call, {.body = [store, model_id, drag = std::move(drag)] { return doc::solve_assembly(*store, model_id, drag); },
             .answer = [](doc::AssemblySolve& solve) -> frame::Written { return records::solve_answer(solve); }});
}

void check_interference(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  // Absent and empty differ: with no list the whole assembly is checked, while [] names no
  // component and so checks no pair.
  std::optional<std::vector<std::string>> ids;
  if (const json::Value* v = call.args.get("components")) {
    ids.emplace();
    for (const json::Value& id : v->as_array()) ids->push_back(id.as_string());
  }
  frame::start_command<assembly::InterferenceReport>(
      call, {.body = [store, model_id, ids = std::move(ids)] { return doc::check_interference(*store, model_id, ids); },
             .answer = [](assembly::InterferenceReport& report) -> frame::Written {
               // The exact stage ran for the answer exactly when some pair
               // of either list was settled by it; contacts found by the
               // meshes alone say nothing about it.
               const auto exact = [](const assembly::InterferencePair& p) { return p.exact; };
               const bool any_exact = std::any_of(report.pairs.begin(), report.pairs.end(), exact) ||
                                      std::any_of(report.contacts.begin(), report.contacts.end(), exact);
               // Set here from the pairs themselves. A 1 mm clash settled by the meshes gives
               // "mesh"; one settled pair with exact true is enough for "mesh+exact".
               report.method = any_exact ? "mesh+exact" : "mesh";
               return records::interference_answer(report);
             }});
}

void assembly_bom(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  std::optional<double> density;
  // An integer such as 2 becomes 2.0. Zero and negative values are passed on too, and yield the
  // same bill as no density.
  if (const json::Value* v = call.args.get("density")) density = v->as_number().as_f64();
  assembly::BomStructure structure = assembly::BomStructure::kTop;
  if (const json::Value* v = call.args.get("structure")) structure = read_bom_structure(*v).value();
  frame::start_command<assembly::BillOfMaterials>(
      call, {.body = [store, model_id, density,
                      structure] { return doc::assembly_bom(*store, model_id, density, structure); },
             .answer = [](assembly::BillOfMaterials& bom) -> frame::Written { return records::bom_answer(bom); }});
}

void mate_options(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  // Both references are required, so the pointers are dereferenced untested; an absent or null one
  // must have been refused before this point.
  assembly::MateRef a = read_mate_ref(*call.args.get("a")).value();
  assembly::MateRef b = read_mate_ref(*call.args.get("b")).value();
  frame::start_command<doc::MateOptions>(
      call, {.body = [store, model_id, a = std::move(a), b = std::move(b)] {
               return doc::mate_options(*store, model_id, a, b);
             },
             .answer = [](doc::MateOptions& options) -> frame::Written {
               return records::mate_options_answer(options);
             }});
}

}  // namespace vantorel::shell::commands::assemblies

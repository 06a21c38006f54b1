/*
 * Reads the parameters of each core method into one ControlParams record, of which a method fills
 * only the fields it uses. Methods that start from a name or a file are read first and return
 * early; the others need a model id before their own parameters are looked at. Reading stops at
 * the first refusal, so the order of the checks decides which error a client sees when several
 * parameters are wrong.
 */
#include "shell/control/requests/control_params.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "shell/commands/assemblies/assembly_args.hpp"
#include "shell/commands/sketches/drag_spec.hpp"

namespace vantorel::shell::control {

namespace json = base::json;

namespace {

// The size is written out: one name too many does not compile, while one too few leaves an empty
// entry that would match an empty method name. Change the number together with the list.
constexpr std::array<std::string_view, 23> kCoreMethods = {
    "get_document",     "new_part",          "new_assembly",       "get_assembly",  "save_part",
    "export_model",     "export_sketch_dxf", "rebuild_part",       "undo",          "redo",
    "apply_operations", "apply_assembly_operations", "convert_to_part", "mass_properties",
    "solve_sketch",     "edit_sketch",       "import_dxf",         "inspect_dxf",   "recognize_features",
    "check_interference", "assembly_bom",    "mate_options",       "solve_assembly"};

bool one_of(std::string_view method, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), method) != names.end();
}

// Moves a read value into place and returns true, or stores the error, leaves the target as it was
// and returns false. This lets one line read a parameter and leave on failure.
template <class T>
bool take(Read<T> read, T& into, std::optional<ControlError>& error) {
  if (!read) {
    error = std::move(read).error();
    return false;
  }
  into = std::move(*read);
  return true;
}

// Names the parameter in both refusals, since mate_options reads two references and the client has
// to know which one failed.
Read<core::assembly::MateRef> mate_ref_param(const json::Value& params, std::string_view name) {
  const json::Value* v = param(params, name);
  if (v == nullptr || !v->is_object()) {
    return base::Err(bad_request("missing object parameter '" + std::string(name) + "' (a mate reference)"));
  }
  auto ref = commands::assemblies::read_mate_ref(*v);
  if (!ref) return base::Err(bad_request("invalid mate reference '" + std::string(name) + "': " + ref.error()));
  return std::move(*ref);
}

}  // namespace

bool is_core_method(std::string_view method) {
  return std::find(kCoreMethods.begin(), kCoreMethods.end(), method) != kCoreMethods.end();
}

// The name is not compared with kCoreMethods here; is_core_method does that. A method without a
// branch below, such as get_document, undo or convert_to_part, gets its model id and the raw
// params and nothing else.
Read<ControlParams> read_core_params(std::string_view method, const json::Value& params) {
  ControlParams out;
  out.params = params;
  std::optional<ControlError> error;
  // Moves the stored error out, so it may be called only after a take that returned false; before
  // that the optional is empty.
  auto fail = [&]() -> Read<ControlParams> { return base::Err(std::move(*error)); };

  // These return before the model id is read, so a request for a new document or a DXF import is
  // not refused for lacking one.
  if (one_of(method, {"new_part", "new_assembly"})) {
    if (!take(strict_str_param(params, "name"), out.name, error)) return fail();
    if (const json::Value* doc = param(params, "document")) out.document = *doc;
    return out;
  }
  if (one_of(method, {"import_dxf", "inspect_dxf"})) {
    std::string path;
    if (!take(absolute_path_param(params), path, error)) return fail();
    out.path = std::move(path);
    return out;
  }

  std::string model_id;
  if (!take(model_id_param(params), model_id, error)) return fail();
  out.model_id = std::move(model_id);

  // Read before the branches below, so a bad path is reported ahead of a bad format or sketch id.
  if (one_of(method, {"save_part", "export_model", "export_sketch_dxf"})) {
    std::string path;
    if (!take(output_path_param(params), path, error)) return fail();
    out.path = std::move(path);
  }
  if (method == "export_model") {
    // A wrong type is refused by the reader; a missing format comes through as an empty optional
    // and is refused on the next line.
    if (!take(strict_str_param(params, "format"), out.format, error)) return fail();
    if (!out.format) return base::Err(bad_request("missing parameter 'format' (\"step\", \"stl\", \"3mf\" or \"obj\")"));
  } else if (method == "export_sketch_dxf") {
    if (!take(strict_str_param(params, "sketchId"), out.sketch_id, error)) return fail();
    if (!out.sketch_id) return base::Err(bad_request("missing string parameter 'sketchId'"));
  } else if (method == "rebuild_part") {
    if (!take(bool_param(params, "force", false), out.force, error)) return fail();
  } else if (one_of(method, {"apply_operations", "apply_assembly_operations"})) {
    const json::Value* ops = param(params, "ops");
    if (ops == nullptr || !ops->is_array()) return base::Err(bad_request("missing array parameter 'ops'"));
    // Only the array itself is checked here, not its elements, and an empty one passes.
    out.ops = ops->as_array();
    if (!take(bool_param(params, "dryRun", false), out.dry_run, error)) return fail();
    // Strict unless the client says otherwise, whereas dryRun has to be asked for.
    if (!take(bool_param(params, "strict", true), out.strict, error)) return fail();
  } else if (one_of(method, {"mass_properties", "recognize_features"})) {
    if (!take(strict_str_param(params, "bodyId"), out.body_id, error)) return fail();
  } else if (one_of(method, {"solve_sketch", "edit_sketch"})) {
    const json::Value* sketch = param(params, "sketch");
    if (sketch == nullptr || !sketch->is_object()) return base::Err(bad_request("missing object parameter 'sketch'"));
    out.sketch = *sketch;
    // A "dragged" sent with edit_sketch is not read into the record; it remains only in the raw
    // params.
    if (method == "solve_sketch") {
      if (const json::Value* dragged = param(params, "dragged")) {
        auto drag = commands::sketches::read_drag_spec(*dragged);
        if (!drag) return base::Err(bad_request("invalid 'dragged': " + drag.error()));
        out.dragged = std::move(*drag);
      }
    }
    if (method == "edit_sketch") {
      const json::Value* edits = param(params, "edits");
      // A single object is accepted besides an array, though the refusal mentions only the array.
      // It is stored as sent, so whoever uses edits has to handle both shapes.
      if (edits == nullptr || !(edits->is_array() || edits->is_object())) {
        return base::Err(bad_request("missing parameter 'edits' (an array of sketch edits)"));
      }
      out.edits = *edits;
    }
  } else if (method == "mate_options") {
    // "a" is read whole before "b" is looked at.
    core::assembly::MateRef ref;
    if (!take(mate_ref_param(params, "a"), ref, error)) return fail();
    out.a = std::move(ref);
    // ref was moved from just above; a successful take gives it a whole new value before it is
    // used again.
    if (!take(mate_ref_param(params, "b"), ref, error)) return fail();
    out.b = std::move(ref);
  } else if (method == "solve_assembly") {
    if (const json::Value* drag = param(params, "drag")) {
      auto read = commands::assemblies::read_drag(*drag);
      if (!read) {
        return base::Err(
            bad_request("invalid 'drag' (expected {component, grab: [x,y,z], target: [x,y,z]}): " + read.error()));
      }
      out.drag = std::move(*read);
    }
  } else if (method == "check_interference") {
    if (const json::Value* list = param(params, "components")) {
      const auto refused = [] { return bad_request("'components' must be an array of component ids"); };
      if (!list->is_array()) return base::Err(refused());
      // Collected apart from the record, so one id that is not a string refuses the whole list. An
      // empty array passes and sets an empty list, while an absent parameter leaves the field
      // untouched.
      std::vector<std::string> ids;
      for (const json::Value& id : list->as_array()) {
        if (!id.is_string()) return base::Err(refused());
        ids.push_back(id.as_string());
      }
      out.components = std::move(ids);
    }
  } else if (method == "assembly_bom") {
    if (const json::Value* density = param(params, "density")) {
      // as_number is called only on a number; the 0.0 used otherwise would be refused as well.
      const double d = density->is_number() ? density->as_number().as_f64() : 0.0;
      // Written as !(d > 0.0) so that NaN fails too. 7.85 passes; 0, -1 and a value that became
      // infinite as a double do not.
      if (!density->is_number() || !std::isfinite(d) || !(d > 0.0)) {
        return base::Err(bad_request("'density' must be a positive number (g/cm³)"));
      }
      out.density = d;
    }
    if (const json::Value* structure = param(params, "structure")) {
      // Takes the word as a plain string or as the only key of an object with a null value: "flat"
      // and {"flat": null} mean the same, while {"flat": 1} or two keys leave word empty and are
      // refused. The view points into params, which outlives its use here.
      std::optional<std::string_view> word;
      if (structure->is_string()) {
        word = structure->as_string();
      } else if (structure->is_object() && structure->as_object().size() == 1 &&
                 structure->as_object().begin()->value.is_null()) {
        word = structure->as_object().begin()->key;
      }
      const auto parsed = word ? core::assembly::parse_bom_structure(*word) : std::nullopt;
      if (!parsed) return base::Err(bad_request("'structure' must be \"top\", \"indented\" or \"flat\""));
      out.structure = *parsed;
    }
  }
  return out;
}

}  // namespace vantorel::shell::control

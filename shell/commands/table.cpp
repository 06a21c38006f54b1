/*
 * Holds the table of commands the page can call, and the checks that go with a row. A row gives a
 * command's name, its mode, its arguments with a reader for each, the shell states it needs and
 * the function that runs it. find_command picks the row by name, decode_arguments checks a payload
 * against the row's arguments and collects those given, and missing_state reports a needed state
 * that the shell does not have. Readers and missing_state share one convention: an empty optional
 * means all is well, and a string says what is wrong.
 */
#include "shell/commands/table.hpp"

#include <algorithm>
#include <map>

#include "base/json/json.hpp"
#include "shell/account/auth_state.hpp"
#include "shell/account/version_policy.hpp"
#include "shell/commands/auth/account_commands.hpp"
#include "shell/commands/analysis/export_commands.hpp"
#include "shell/commands/analysis/measure_commands.hpp"
#include "shell/commands/analysis/surface_commands.hpp"
#include "shell/commands/assemblies/assembly_args.hpp"
#include "shell/commands/assemblies/assembly_commands.hpp"
#include "shell/commands/app/bodies.hpp"
#include "shell/commands/clients/client_commands.hpp"
#include "shell/commands/drawings/drawing_commands.hpp"
#include "shell/commands/files/pickers.hpp"
#include "shell/commands/files/recovery_open.hpp"
#include "shell/commands/files/recovery_removal_commands.hpp"
#include "shell/commands/files/recovery_snapshot_commands.hpp"
#include "shell/commands/files/save_text_file.hpp"
#include "shell/commands/models/model_commands.hpp"
#include "shell/commands/parts/image_files.hpp"
#include "shell/commands/parts/part_commands.hpp"
#include "shell/commands/settings/menu_commands.hpp"
#include "shell/commands/settings/preferences_commands.hpp"
#include "shell/commands/sketches/drag_spec.hpp"
#include "shell/commands/sketches/dxf_commands.hpp"
#include "shell/commands/sketches/sketch_commands.hpp"
#include "shell/commands/documents/document_commands.hpp"
#include "shell/commands/documents/part_edit_commands.hpp"
#include "shell/commands/requests/analyze_options_request.hpp"
#include "shell/commands/services/support_commands.hpp"
#include "shell/commands/services/update_commands.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/files/open_files_queue.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recent_menu.hpp"
#include "shell/files/recovery_state.hpp"
#include "shell/files/service_config.hpp"
#include "shell/update/updates.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;

namespace {

// Exists to check the shape of the "items" argument of set_recent_files. The decoded records are
// dropped after the check.
struct RecentFileRecord {
  std::string path;
  std::string name;
};

}  // namespace
}  // namespace vantorel::shell::commands

// The namespace is closed above and opened again below because a specialization has to be declared
// in a scope that encloses the template's own. It also has to come before the recent_files reader,
// whose use of from_value would otherwise instantiate the general Mapping first.
template <>
struct vantorel::base::json::Mapping<vantorel::shell::commands::RecentFileRecord>
    : vantorel::base::json::RecordMapping<vantorel::shell::commands::RecentFileRecord> {
  using R = vantorel::shell::commands::RecentFileRecord;
  // Built on the first call and shared by later ones. A new member of RecentFileRecord needs its
  // own field() here, or JSON decoding will not know it.
  static const Record<R>& record() {
    static const auto r = Record<R>("RecentFile").field("path", &R::path).field("name", &R::name);
    return r;
  }
};

namespace vantorel::shell::commands {

namespace {

// Decodes the whole value as T just to learn whether it can be done, and throws the result away.
// Success gives nullopt and failure gives the decoder's message, so a caller that tests the
// optional for truth is testing for a refusal.
template <class T>
std::optional<std::string> reason_of(const json::Value& v) {
  auto read = json::from_value<T>(v);
  if (read) return std::nullopt;
  return read.error().message;
}

}  // namespace

namespace readers {
// These readers also meet null, but only for required arguments: decode_arguments drops a null
// optional one before any reader runs.
std::optional<std::string> string(const json::Value& v) { return reason_of<std::string>(v); }
std::optional<std::string> boolean(const json::Value& v) { return reason_of<bool>(v); }
std::optional<std::string> u64(const json::Value& v) { return reason_of<std::uint64_t>(v); }
std::optional<std::string> u32(const json::Value& v) { return reason_of<std::uint32_t>(v); }
std::optional<std::string> f64(const json::Value& v) { return reason_of<double>(v); }
// Accepts everything, null included, so the handler or the core has to check the value.
// edit_sketch takes its sketch and edits this way.
std::optional<std::string> any(const json::Value&) { return std::nullopt; }
std::optional<std::string> object(const json::Value& v) { return reason_of<std::map<std::string, json::Value>>(v); }
// The elements are decoded as plain JSON values, so this proves that the value is an array and
// says nothing about what is in it. The object reader treats its members the same way.
std::optional<std::string> array(const json::Value& v) { return reason_of<std::vector<json::Value>>(v); }
std::optional<std::string> string_array(const json::Value& v) { return reason_of<std::vector<std::string>>(v); }
std::optional<std::string> u32_array(const json::Value& v) { return reason_of<std::vector<std::uint32_t>>(v); }
// Strings and objects pass. Anything else goes to the string reader for its message; null has no
// branch of its own and takes that same path.
std::optional<std::string> string_or_null_object(const json::Value& v) {
  if (v.is_string() || v.is_object()) return std::nullopt;
  return reason_of<std::string>(v);
}
// The error of read_control_error is already the text, unlike that of from_value, which carries it
// in message. That is why reason_of is not used.
std::optional<std::string> control_error(const json::Value& v) {
  auto read = read_control_error(v);
  if (read) return std::nullopt;
  return read.error();
}
std::optional<std::string> recent_files(const json::Value& v) { return reason_of<std::vector<RecentFileRecord>>(v); }
// An object from names to unsigned numbers, such as {"m1":3}. One value of another type refuses
// the whole argument.
std::optional<std::string> revisions(const json::Value& v) {
  return reason_of<std::map<std::string, std::uint64_t>>(v);
}
// The inner optional lets an entry be null, so {"save":null} passes as well as {"save":"Ctrl+S"}.
std::optional<std::string> accelerators(const json::Value& v) {
  return reason_of<std::map<std::string, std::optional<std::string>>>(v);
}
}  // namespace readers

namespace {

using R = CommandRow;
constexpr Mode S = Mode::kSync;
constexpr Mode A = Mode::kAsync;

// req and opt differ in one flag, which decides two cases in decode_arguments. A missing required
// argument is refused, while a missing optional one is skipped; a null required argument goes to
// its reader, while a null optional one counts as missing.
ArgSpec req(std::string_view name, ArgReader read) { return {name, true, read}; }
ArgSpec opt(std::string_view name, ArgReader read) { return {name, false, read}; }

// Shared by the many rows that work on an open model. It checks that the id is a string; whether
// such a model is open is found out later, by the command.
const ArgSpec kModelId = req("modelId", readers::string);

// Inside this function the bare names string, any, array and the like mean the readers, not the
// standard types. The order of a row's arguments is the order in which they are checked, so it
// decides which fault is reported when a payload has several.
std::vector<CommandRow> build_table() {
  using namespace readers;
  // A new command needs a name no other row has, since find_command stops at the first match, and
  // state names that missing_state has a branch for. The reader chosen here can be a promise to
  // the handler: solve_sketch unwraps its drag without a check because its row reads "dragged"
  // with drag_spec_reason. Changing such a reader means changing the handler too.
  return {
      // Inline shell commands.
      R{"cancel_operation", S, {req("operationId", string)}, {"state"}, bodies::cancel_operation},
      R{"recovery_list", S, {}, {"recovery"}, files::recovery_list},
      R{"running_operations", S, {}, {"state"}, bodies::running_operations},
      R{"set_menu_accelerators",
        S,
        {req("accelerators", accelerators)},
        {},
        bodies::set_menu_accelerators},
      R{"take_pending_open_files", S, {}, {"queue"}, files::take_pending_open_files},
      R{"third_party_notices", S, {}, {}, services::third_party_notices},
      R{"version_open_download", S, {}, {"checker"}, auth::version_open_download},
      // Close guard.
      R{"cancel_close", S, {}, {"guard"}, bodies::cancel_close},
      R{"confirm_close",
        S,
        {opt("answered", readers::revisions)},
        {"guard"},
        bodies::confirm_close},
      R{"request_close", S, {}, {}, bodies::request_close},
      // Recent files.
      R{"set_recent_files", S, {req("items", recent_files)}, {"recent"}, bodies::set_recent_files},
      // Backend and start-up.
      R{"backend_info", S, {}, {"state"}, bodies::backend_info},
      R{"debug_write_png",
        S,
        {req("path", string), req("dataUrl", string)},
        {},
        bodies::debug_write_png},
      R{"log_message", S, {req("level", string), req("message", string)}, {}, bodies::log_message},
      R{"startup_args", S, {}, {"access"}, bodies::startup_args},
      // Interface bridge.
      R{"control_info", S, {}, {}, bodies::control_info},
      R{"ui_ready", S, {}, {"bridge"}, bodies::ui_ready},
      R{"ui_response",
        S,
        {req("requestId", u64), req("ok", boolean), opt("result", any),
         opt("error", control_error)},
        {"bridge"},
        bodies::ui_response},
      // Model lists.
      R{"close_model", S, {kModelId, opt("answered", u64)}, {"state"}, bodies::close_model},
      R{"get_assembly", S, {kModelId}, {"state"}, assemblies::get_assembly},
      R{"get_document", S, {kModelId}, {"state"}, bodies::get_document},
      R{"get_model", S, {kModelId}, {"state"}, bodies::get_model},
      R{"list_models", S, {}, {"state"}, bodies::list_models},
      // Preferences.
      R{"get_preferences", S, {}, {}, bodies::get_preferences},
      R{"set_preferences", S, {req("prefs", any)}, {}, bodies::set_preferences},
      // Recovery.
      R{"recovery_discard", S, {opt("id", string)}, {"recovery"}, files::recovery_discard},
      R{"recovery_remove",
        S,
        {kModelId, opt("revision", u64)},
        {"recovery"},
        files::recovery_remove},
      R{"recovery_snapshot",
        S,
        {kModelId, opt("sketch", any)},
        {"state", "recovery"},
        files::recovery_snapshot},
      // About, support, bug reports.
      R{"app_info", S, {}, {"state"}, bodies::app_info},
      R{"contact_support", S, {}, {}, bodies::contact_support},
      R{"report_bug", S, {}, {}, services::report_bug},
      // Account, updates and version policy.
      R{"auth_cancel_sign_in", S, {}, {"auth"}, auth::auth_cancel_sign_in},
      R{"auth_sign_in", S, {}, {"auth"}, auth::auth_sign_in},
      R{"auth_status", S, {}, {"auth"}, auth::auth_status},
      R{"update_status", S, {}, {"updates"}, services::update_status},
      R{"version_status", S, {}, {"checker"}, auth::version_status},
      // Part commands.
      R{"recognize_features",
        A,
        {kModelId, opt("bodyId", string)},
        {"state"},
        parts::recognize_features},
      R{"convert_to_part", A, {kModelId}, {"state"}, parts::convert_to_part},
      R{"read_image_file", A, {req("path", string)}, {"state", "access"}, parts::read_image_file},
      R{"save_image_file",
        A,
        {req("path", string), req("dataUrl", string)},
        {"access"},
        parts::save_image_file},
      R{"check_design",
        A,
        {kModelId, opt("process", any), opt("params", any), opt("buildDirection", any),
         opt("heatmap", any), opt("bodyId", string)},
        {"state"},
        parts::check_design},
      // Assembly commands.
      R{"apply_assembly_operations",
        A,
        {kModelId, req("ops", array), opt("dryRun", boolean), opt("strict", boolean)},
        {"state"},
        assemblies::apply_assembly_operations},
      R{"assembly_bom",
        A,
        {kModelId, opt("density", f64), opt("structure", assemblies::bom_structure_reason)},
        {"state"},
        assemblies::assembly_bom},
      R{"check_interference",
        A,
        {kModelId, opt("components", string_array)},
        {"state"},
        assemblies::check_interference},
      R{"mate_options",
        A,
        {kModelId, req("a", assemblies::mate_ref_reason), req("b", assemblies::mate_ref_reason)},
        {"state"},
        assemblies::mate_options},
      R{"new_assembly",
        A,
        {opt("name", string), opt("document", any)},
        {"state"},
        assemblies::new_assembly},
      R{"save_text_file",
        A,
        {req("path", string), req("contents", string)},
        {"access"},
        files::save_text_file},
      R{"solve_assembly",
        A,
        {kModelId, opt("drag", assemblies::drag_reason)},
        {"state"},
        assemblies::solve_assembly},
      // Document, sketch, drawing and analysis commands.
      R{"analyze_surfaces",
        A,
        {kModelId, opt("options", analyze_options_reason)},
        {"state"},
        analysis::analyze_surfaces},
      R{"apply_drawing_operations",
        A,
        {kModelId, req("ops", array), opt("dryRun", boolean)},
        {"state"},
        drawings::apply_drawing_operations},
      R{"apply_operations",
        A,
        {kModelId, req("ops", array), opt("dryRun", boolean), opt("strict", boolean)},
        {"state"},
        documents::apply_operations},
      R{"curvature_combs",
        A,
        {kModelId, req("edgeIds", u32_array), opt("samples", u64), opt("bodyId", string)},
        {"state"},
        analysis::curvature_combs},
      R{"curvature_field",
        A,
        {kModelId, req("bodyId", string), req("kind", string)},
        {"state"},
        analysis::curvature_field},
      R{"drawing_redo", A, {kModelId}, {"state"}, drawings::drawing_redo},
      R{"drawing_undo", A, {kModelId}, {"state"}, drawings::drawing_undo},
      R{"edit_sketch",
        A,
        {kModelId, req("sketch", any), req("edits", any)},
        {"state"},
        sketches::edit_sketch},
      R{"export_drawing",
        A,
        {kModelId, opt("path", string), req("format", string), opt("sheet", string)},
        {"state", "access"},
        drawings::export_drawing},
      R{"export_model",
        A,
        {kModelId, opt("path", string), req("format", string)},
        {"state", "access"},
        analysis::export_model},
      R{"export_sketch_dxf",
        A,
        {kModelId, req("sketchId", string), req("path", string)},
        {"state", "access"},
        sketches::export_sketch_dxf},
      R{"get_drawing", A, {kModelId}, {"state"}, drawings::get_drawing},
      R{"import_dxf",
        A,
        {req("path", string), opt("options", any)},
        {"state", "access"},
        sketches::import_dxf},
      R{"inspect_dxf",
        A,
        {req("path", string), opt("units", string), opt("scale", f64)},
        {"state", "access"},
        sketches::inspect_dxf},
      R{"mass_properties",
        A,
        {kModelId, opt("bodyId", string)},
        {"state"},
        analysis::mass_properties},
      R{"measure",
        A,
        {kModelId, req("a", analysis::entity_ref_reason), opt("b", analysis::entity_ref_reason)},
        {"state"},
        analysis::measure},
      R{"new_drawing",
        A,
        {req("source", string), opt("name", string), opt("sheet", any), opt("views", any),
         opt("titleBlock", any), opt("autoDimension", boolean), opt("bomTable", boolean),
         opt("balloons", boolean)},
        {"state", "access"},
        drawings::new_drawing},
      R{"new_part", A, {opt("name", string), opt("document", any)}, {"state"}, documents::new_part},
      R{"open_file", A, {req("path", string)}, {"state", "access"}, documents::open_file},
      R{"rebuild_part", A, {kModelId, opt("force", boolean)}, {"state"}, documents::rebuild_part},
      R{"redo", A, {kModelId}, {"state"}, documents::redo},
      R{"save_part",
        A,
        {kModelId, opt("path", string), opt("overwrite", boolean)},
        {"state", "access"},
        documents::save_part},
      R{"solve_sketch",
        A,
        {kModelId, req("sketch", any), opt("dragged", sketches::drag_spec_reason)},
        {"state"},
        sketches::solve_sketch},
      R{"undo", A, {kModelId}, {"state"}, documents::undo},
      // Account and update services.
      R{"api_health", A, {}, {"config", "auth"}, auth::api_health},
      R{"auth_sign_out", A, {}, {"auth"}, auth::auth_sign_out},
      R{"update_check", A, {}, {"updates"}, services::update_check},
      R{"update_install", A, {}, {"updates"}, services::update_install},
      R{"version_check_now", A, {}, {"checker"}, auth::version_check_now},
      // Shell files.
      R{"pick_open_file",
        A,
        {opt("title", string), opt("filters", files::read_dialog_filters)},
        {},
        files::pick_open_file},
      R{"pick_save_file",
        A,
        {opt("title", string), opt("defaultPath", string),
         opt("filters", files::read_dialog_filters), opt("extension", string),
         opt("remember", boolean)},
        {},
        files::pick_save_file},
      R{"recovery_open", A, {req("id", string)}, {"state", "recovery"}, files::recovery_open},
      // AI-client registration.
      R{"ai_clients_status", A, {}, {}, clients::ai_clients_status},
      R{"connect_ai_client", A, {req("id", string)}, {}, clients::connect_ai_client},
      R{"disconnect_ai_client", A, {req("id", string)}, {}, clients::disconnect_ai_client},
  };
}

}  // namespace

// The table is built on the first call and is const from then on. The span, and the row pointers
// taken from it, therefore stay valid until the program's statics are destroyed. The first call
// copies kModelId into the rows, so it has to come after this file's globals are initialized, as
// calls made from main onward do.
std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> table = build_table();
  return table;
}

// Compares names exactly, case included, one row after another. An unknown name gives nullptr,
// which the caller has to test before using the row.
const CommandRow* find_command(std::string_view name) {
  // The loop variable has to be a reference: its address is returned, and the address of a copy
  // would dangle.
  for (const CommandRow& row : command_table()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Walks the row's arguments in order and stops at the first refusal. It asks the payload only for
// names the row lists, so extra members are ignored without an error. An optional argument that
// was not given gets no entry in the result, which is how a handler can tell that it is absent.
base::Result<Args, std::string> decode_arguments(const CommandRow& row, const Payload& payload) {
  Args args;
  for (const ArgSpec& spec : row.args) {
    // Builds the full message around a reason. For a missing sketch it gives "invalid args
    // `sketch` for command `solve_sketch`: command solve_sketch missing required key sketch". The
    // command's name appears twice on purpose of the format, and the tests compare such texts in
    // full, so a change of wording breaks them.
    auto refuse = [&](std::string_view reason) {
      return "invalid args `" + std::string(spec.name) + "` for command `" + std::string(row.name) +
             "`: " + std::string(reason);
    };
    // Tested inside the loop, so a bytes payload is refused at the row's first argument, even an
    // optional one. A command without arguments never gets here: undo refuses bytes and names
    // modelId, while list_models accepts them and gets empty Args.
    if (payload.is_bytes()) {
      return base::Err(refuse("command " + std::string(row.name) + " expected a value for key " +
                              std::string(spec.name) + " but the IPC call used a bytes payload"));
    }
    // A null pointer means that the key is absent, which is different from a key whose value is
    // JSON null.
    const json::Value* value = payload.member(spec.name);
    // Null stands for "not given" only where the argument may be left out; a
    // required one goes to its reader, which names the mismatch.
    if (value != nullptr && value->is_null() && !spec.required) value = nullptr;
    // Reached by an absent argument or by an optional null. With "scale":null, inspect_dxf goes on
    // as if no scale had been sent; with "edits":null, edit_sketch keeps the pointer, and the
    // reader any lets the null through.
    if (value == nullptr) {
      if (spec.required) {
        return base::Err(refuse("command " + std::string(row.name) + " missing required key " +
                                std::string(spec.name)));
      }
      // Leaves the name unset and goes on to the next argument.
      continue;
    }
    // A true result is a refusal: the reader gives a reason when the value does not fit and
    // nothing when it does.
    if (auto reason = spec.read(*value)) return base::Err(refuse(*reason));
    // Sets the JSON value as it was sent, not what the reader decoded, so a handler that needs a
    // typed value reads it again. solve_sketch does so with read_drag_spec.
    args.set(spec.name, value);
  }
  return args;
}

// Goes through the states in the row's order and describes the first one the shell lacks. A row
// that needs no states passes at once.
std::optional<std::string> missing_state(const Shell& shell, const CommandRow& row) {
  for (std::string_view param : row.states) {
    // Starts as false, so a name without a branch below is reported as not registered even if the
    // shell holds that state. A new state name in the table therefore needs its own branch here.
    bool present = false;
    // Ties the short names used in the rows to the types under which the shell keeps its states;
    // "checker", for example, stands for VersionChecker. A misspelled name still compiles and
    // shows up only when this check runs for its row.
    if (param == "state") present = shell.states.has<VantorelState>();
    else if (param == "bridge") present = shell.states.has<UiBridge>();
    else if (param == "guard") present = shell.states.has<CloseGuard>();
    else if (param == "access") present = shell.states.has<shell::files::PathAccess>();
    else if (param == "recovery") present = shell.states.has<shell::files::RecoveryState>();
    else if (param == "queue") present = shell.states.has<shell::files::OpenFilesQueue>();
    else if (param == "recent") present = shell.states.has<shell::files::RecentMenu>();
    else if (param == "auth") present = shell.states.has<shell::account::AuthState>();
    else if (param == "checker") present = shell.states.has<shell::account::VersionChecker>();
    else if (param == "config") present = shell.states.has<shell::files::ServiceConfig>();
    else if (param == "updates") present = shell.states.has<shell::update::Updates>();
    if (!present) {
      // Returns at the first gap, so if two states are missing, the second is reported only once
      // the first is registered.
      return "state `" + std::string(param) + "` of command `" + std::string(row.name) +
             "` is not registered in this program";
    }
  }
  return std::nullopt;
}

}  // namespace vantorel::shell::commands

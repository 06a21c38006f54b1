/*
 * Carries three window commands over to the document core: recognizing features, converting an
 * imported model to a part, and checking a design. Each handler takes its arguments from the call,
 * then gives frame::start_command a body that runs the core function on the store and an answer
 * step that turns the result into JSON. The closures hold the store and their arguments by value,
 * so they do not refer back to call. Converting also announces the model it made.
 */
#include "shell/commands/parts/part_commands.hpp"

#include <optional>
#include <string>

#include "base/json/json.hpp"
#include "core/check/design/report_value.hpp"
#include "core/check/recognize/report.hpp"
#include "core/document/store/model_checks.hpp"
#include "core/document/store/part_access.hpp"
#include "core/document/store/recognition.hpp"
#include "shell/commands/events/model_changed.hpp"
#include "shell/commands/base/error_bodies.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/requests/check_design_request.hpp"

namespace vantorel::shell::commands::parts {

namespace doc = core::document;

void recognize_features(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  // Without a bodyId the optional stays empty, and the report then covers the whole model.
  std::optional<std::string> body_id = call.args.optional_string("bodyId");
  frame::start_command<core::check::RecognitionReport>(
      call, {.body = [store, model_id, body_id] { return doc::recognize_features(*store, model_id, body_id); },
             .answer = [](core::check::RecognitionReport& report) -> frame::Written {
               return core::check::recognition_report_json(report, false, core::check::AbsentMembers::kOmitted);
             }});
}

void convert_to_part(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  // A plain pointer that the answer step uses later, so the shell must outlive the command.
  const Shell* shell = &call.shell;
  frame::start_command<doc::ConvertedPart>(
      call, {.body = [store, model_id] { return doc::convert_step_to_part(*store, model_id); },
             .answer = [shell, store](doc::ConvertedPart& converted) -> frame::Written {
               // Announced before the answer is written, so the window hears of the new model
               // before it gets the reply that names it. The event has therefore gone out even
               // when the serialization below fails.
               frame::announce_model_change(*shell, *store, converted.model_id);
               auto text = serialize_new_document_result(*store, converted.model_id);
               if (!text) return base::Err(text.error().message);
               return std::move(*text);
             }});
}

void check_design(CommandCall& call) {
  // The window's arguments become the same request object an AI client
  // sends, so both are read by one reader.
  base::json::Map object;
  object.insert_or_assign("modelId", base::json::Value(call.args.string("modelId")));
  // All five keys are put into the object whether or not the window sent them, with a default
  // Value for an absent one. Whether a value is acceptable is left to the reader.
  for (const char* key : {"process", "params", "buildDirection", "heatmap", "bodyId"}) {
    const base::json::Value* value = call.args.get(key);
    object.insert_or_assign(key, value != nullptr ? *value : base::json::Value());
  }
  auto request = parse_check_design_request(base::json::Value(std::move(object)));
  // A request that does not read is answered here, and no command is started.
  if (!request) return frame::answer_error(call.reply, std::move(request).error());
  auto store = frame::store_of(call);
  frame::start_command<core::check::CheckReport>(
      call, {.body = [store, request = std::move(*request)] {
               return doc::check_design(*store, request.model_id, request);
             },
             .answer = [](core::check::CheckReport& report) -> frame::Written {
               return base::json::to_text(core::check::check_report_value(report));
             }});
}

}  // namespace vantorel::shell::commands::parts

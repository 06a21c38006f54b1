/*
 * Turns the arguments of the two measuring commands into typed values and starts the matching
 * document query, whose report is then written as JSON. Reading entity references happens twice:
 * once as an argument check that yields a reason, and again here for the value.
 */
#include "shell/commands/analysis/measure_commands.hpp"

#include <utility>

#include "core/document/store/entity_resolution.hpp"
#include "core/document/store/mass_properties.hpp"
#include "core/document/store/measurement.hpp"
#include "shell/commands/frame/command.hpp"

namespace vantorel::shell::commands::analysis {

namespace json = base::json;
namespace doc = core::document;
namespace check = core::check;

// None means the value is a readable reference; otherwise the text is the reason that goes into
// the refusal.
std::optional<std::string> entity_ref_reason(const json::Value& value) {
  auto read = doc::read_entity_ref(value);
  if (read) return std::nullopt;
  return read.error();
}

void measure(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  // Taking the value unchecked relies on entity_ref_reason having accepted the same argument
  // before the command runs.
  doc::EntityRef a = doc::read_entity_ref(*call.args.get("a")).value();
  std::optional<doc::EntityRef> b;
  // Without a second entity `b` stays none, and the measurement describes `a` alone.
  if (const json::Value* given = call.args.get("b")) b = doc::read_entity_ref(*given).value();
  frame::start_command<check::Measurement>(
      call, {.body = [store, model_id, a = std::move(a), b = std::move(b)] { return doc::measure(*store, model_id, a, b); },
             .answer = [](check::Measurement& m) -> frame::Written { return check::measurement_json(m); }});
}

void mass_properties(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  std::optional<std::string> body_id = call.args.optional_string("bodyId");
  frame::start_command<check::MassPropertiesReport>(
      call, {.body = [store, model_id, body_id] { return doc::mass_properties(*store, model_id, body_id); },
             .answer = [](check::MassPropertiesReport& r) -> frame::Written { return check::mass_properties_json(r); }});
}

}  // namespace vantorel::shell::commands::analysis

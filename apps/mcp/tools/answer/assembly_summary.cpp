/*
 * Condenses the reply to an assembly regeneration into a first line for the reader and a JSON
 * summary below it. format_regen_result takes the document and report out of the reply, has
 * broken_mates complete the first line and appends what summarize_assembly_result builds. Mates
 * are listed from the report and joined by id to their definitions in the document, so both halves
 * are needed for a full entry. Absent parts turn into nulls, empty lists or left-out members.
 */
#include "apps/mcp/tools/answer/assembly_summary.hpp"

#include <string>
#include <vector>

#include "apps/mcp/tools/answer/result_json.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// A null result stands for both a missing key and a value that is no object, so callers can look
// into a null document or report without testing it first.
const json::Value* member(const json::Value& v, std::string_view key) { return v.is_object() ? v.find(key) : nullptr; }

// Copies a fixed choice of members, each only if present; a component that is no object still
// yields an empty entry, so the list keeps its length.
json::Value component_entry(const json::Value& c) {
  json::Map out;
  if (!c.is_object()) return out;
  for (std::string_view key : {"id", "name", "status", "message", "fixed", "dof", "sourceKind"}) {
    if (const json::Value* v = c.find(key)) out.insert_or_assign(std::string(key), *v);
  }
  if (const json::Value* v = c.find("transform")) out.insert_or_assign("transform", rounded_json_copy(*v));
  // The size is added before rounding, so it is worked out from the unrounded corners and then
  // rounded with them.
  if (const json::Value* v = c.find("bbox")) out.insert_or_assign("bbox", rounded_json_copy(bbox_with_size(*v)));
  if (const json::Value* v = c.find("volume")) out.insert_or_assign("volume", rounded_json_copy(*v));
  return out;
}

// Returns the first definition whose id equals `id`; a null `id` matches the first definition that
// has none. The result points into `definitions` and lives no longer than that array.
const json::Value* matching_definition(const json::Value::Array& definitions, const json::Value* id) {
  for (const json::Value& d : definitions) {
    const json::Value* did = member(d, "id");
    if (id == nullptr ? did == nullptr : (did != nullptr && *did == *id)) return &d;
  }
  return nullptr;
}

// Joins one reported mate with its definition: type and value come from the document, status,
// message and geometry from the report. A mate without a definition keeps its reported members,
// and one without an id gets a null id, so no reported mate is dropped.
json::Value mate_entry(const json::Value& result, const json::Value::Array& definitions) {
  const json::Value* id = member(result, "id");
  json::Map out{{"id", id != nullptr ? *id : json::Value(nullptr)}};
  const json::Value* def = matching_definition(definitions, id);
  if (def != nullptr && def->is_object()) {
    for (std::string_view key : {"type", "value"}) {
      if (const json::Value* v = def->find(key)) out.insert_or_assign(std::string(key), *v);
    }
  }
  if (result.is_object()) {
    for (std::string_view key : {"status", "message", "geometry"}) {
      if (const json::Value* v = result.find(key)) out.insert_or_assign(std::string(key), *v);
    }
  }
  return out;
}

// items returns a reference, so the empty list it falls back on has to outlive the call.
const json::Value::Array kNone;
const json::Value::Array& items(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  return m != nullptr && m->is_array() ? m->as_array() : kNone;
}

}  // namespace

json::Value summarize_assembly_result(const json::Value& document, const json::Value& report) {
  json::Map out;
  if (const json::Value* v = member(report, "revision")) out.insert_or_assign("revision", *v);
  if (const json::Value* v = member(document, "name")) out.insert_or_assign("name", *v);
  const json::Value* solve = member(report, "solve");
  // Solve and errors are present in every summary, as null and 0 when the report lacks them, while
  // revision and name are left out when missing.
  out.insert_or_assign("solve", solve != nullptr ? rounded_json_copy(*solve) : json::Value(nullptr));
  const json::Value* errors = member(report, "errors");
  out.insert_or_assign("errors", errors != nullptr ? *errors : json::Value(0));
  json::Value::Array components;
  for (const json::Value& c : items(report, "components")) components.push_back(component_entry(c));
  out.insert_or_assign("components", std::move(components));
  json::Value::Array mates;
  const json::Value::Array& definitions = items(document, "mates");
  for (const json::Value& m : items(report, "mates")) mates.push_back(mate_entry(m, definitions));
  out.insert_or_assign("mates", std::move(mates));
  // An empty parameterValues object is left out, whereas parameterErrors below is copied as it
  // stands, even when empty.
  if (const json::Value* v = member(report, "parameterValues"); v != nullptr && v->is_object() && !v->as_object().empty()) {
    out.insert_or_assign("parameterValues", rounded_json_copy(*v));
  }
  if (const json::Value* v = member(report, "parameterErrors")) out.insert_or_assign("parameterErrors", *v);
  return out;
}

namespace {

// The mates the solve could not hold ("error" or "conflicting"), each as
// "<id> (<type>)", and the one's message when there is only one: the line
// a client reads first says what broke, not only a count further down.
std::string broken_mates(const json::Value& document, const json::Value& report) {
  std::vector<std::string> names;
  std::string only_message;
  const json::Value::Array& definitions = items(document, "mates");
  for (const json::Value& m : items(report, "mates")) {
    const json::Value* status = member(m, "status");
    // A mate with no status, or one that is not a string, does not count as broken.
    if (status == nullptr || !status->is_string() ||
        (status->as_string() != "error" && status->as_string() != "conflicting"))
      continue;
    const json::Value* id = member(m, "id");
    std::string name = id != nullptr && id->is_string() ? id->as_string() : std::string("?");
    const json::Value* def = matching_definition(definitions, id);
    if (const json::Value* type = def != nullptr ? member(*def, "type") : nullptr;
        type != nullptr && type->is_string())
      name += " (" + type->as_string() + ")";
    names.push_back(std::move(name));
    const json::Value* message = member(m, "message");
    // Overwritten for each broken mate, and cleared when that mate has no message; it is read only
    // when exactly one mate broke, so it then belongs to that mate.
    only_message =
        message != nullptr && message->is_string() ? message->as_string() : std::string();
  }
  // The empty text lets the caller's full stop follow the revision directly.
  if (names.empty()) return "";
  if (names.size() == 1)
    return "; mate " + names[0] + " broke" + (only_message.empty() ? "" : ": " + only_message);
  std::string text = "; " + std::to_string(names.size()) + " mates broke: ";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i > 0 ? ", " : "") + names[i];
  return text;
}

}  // namespace

std::string format_regen_result(const std::string& model_id, const std::string& verb, const json::Value& reply) {
  const json::Value* document = member(reply, "document");
  const json::Value* report = member(reply, "report");
  // Stands in for a missing document or report; both functions below take it by reference and then
  // find no members and no mates in it.
  const json::Value null_value;
  const json::Value* revision = report != nullptr ? member(*report, "revision") : nullptr;
  // A revision that is missing or not held as an unsigned integer prints as "?".
  const std::string revision_text = revision != nullptr && revision->is_number() && revision->as_number().is_u64()
                                        ? std::to_string(revision->as_number().u64())
                                        : std::string("?");
  std::string text =
      verb + " on assembly " + model_id + ": now at revision " + revision_text +
      broken_mates(document ? *document : null_value, report ? *report : null_value) + ".\n";
  // Appends to `text`, which already ends in a newline, so the opening brace starts its own line.
  write_result_json(summarize_assembly_result(document ? *document : null_value, report ? *report : null_value), 0,
                    text);
  text += "\nCall render_views to see the restored state.";
  return text;
}

}  // namespace vantorel::apps::mcp::tools

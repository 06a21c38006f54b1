/*
 * Stops a faulty assembly batch on the server and puts into words what is known about the assembly
 * after a failed call. A batch is first turned into a list, then its operations are checked in
 * order, and the first refusal ends the check. The label in a refusal grows on the way down, from
 * `operations[2]` to `operations[2] (add_mate)`, so the reader can find the entry. An accepted
 * list is handed back with its operations unchanged. The rollback note stands apart from this and
 * depends on the error and the dry-run flag.
 */
#include "apps/mcp/tools/assembly/assembly_checks.hpp"

#include <algorithm>

#include "apps/mcp/tools/answer/still_running.hpp"
#include "apps/mcp/tools/args/operation_list.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// An empty `out` marks the first name, so the separator goes between names and never in front.
template <std::size_t N>
std::string joined(const std::array<std::string_view, N>& names) {
  std::string out;
  for (std::string_view n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

// The match is exact and case-sensitive: `Rebuild` is not `rebuild`.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_string_member(const json::Value& op, std::string_view key) {
  const json::Value* m = op.find(key);
  return m != nullptr && m->is_string();
}

bool is_object_member(const json::Value& op, std::string_view key) {
  const json::Value* m = op.find(key);
  return m != nullptr && m->is_object();
}

// One row stands for one required member, so a type that needs two members has two rows.
struct MateExtra {
  std::string_view type;
  std::string_view field;
  std::string_view description;
};
// The mate types that carry a value beyond their references, in the order
// each type's members are asked for.
constexpr MateExtra kMateExtras[] = {
    {"gear", "ratio", "B turns ratio × A, e.g. teeth of A / teeth of B"},
    {"rack_pinion", "value", "mm of rack travel per pinion revolution"},
    {"symmetric", "c", "the symmetry plane reference"},
    {"width", "c", "first tab face"},
    {"width", "d", "second tab face"},
};

// Tests the type first, then `a`, then the extra members of that type. `b` is not tested here:
// `{"type": "cam", "a": {}}` passes.
std::optional<std::string> check_mate(const json::Value& op, const std::string& label) {
  const json::Value* mate = op.find("mate");
  if (mate == nullptr || !mate->is_object()) return label + ": needs a `mate` object with type, a, b";
  const json::Value* type = mate->find("type");
  if (type == nullptr || !type->is_string() || !listed(kMateTypeNames, type->as_string())) {
    return label + ": mate `type` must be one of " + joined(kMateTypeNames);
  }
  if (!is_object_member(*mate, "a")) return label + ": mate needs `a`: {\"component\": \"<id>\", \"face\": {...}}";
  // The loop goes on after a matching row because `width` has two. With `c` present and `d` null,
  // the first row passes and the second refuses, naming `d`.
  for (const MateExtra& extra : kMateExtras) {
    if (extra.type != type->as_string()) continue;
    if (auto refusal = require_mate_field(*mate, label, extra.type, extra.field, extra.description)) return refusal;
  }
  return std::nullopt;
}

std::optional<std::string> check_component(const json::Value& op, const std::string& label) {
  const json::Value* component = op.find("component");
  if (component == nullptr || !component->is_object()) {
    return label + ": needs a `component` object, e.g. {\"source\": {\"model\": \"m1\"}}";
  }
  const json::Value* source = component->find("source");
  if (source == nullptr || !source->is_object()) {
    return label +
           ": component needs `source`: {\"path\": ...}, {\"part\": {...}}, {\"step\": ...} or {\"model\": "
           "\"<modelId>\"}";
  }
  // Only the number of members counts, not their names: `{"anything": 1}` passes, while an empty
  // source or one with both `path` and `part` is refused.
  if (source->as_object().size() != 1) return label + ": `source` needs exactly one of path, part, step, model";
  return std::nullopt;
}

// `index` is the zero-based place in the normalized list, so a bare operation object is reported
// as `operations[0]`.
std::optional<std::string> check_operation(const json::Value& op, std::size_t index) {
  const std::string label1 = "operations[" + std::to_string(index) + "]";
  if (!op.is_object()) return label1 + ": must be an object with an `op` field";
  const json::Value* kind = op.find("op");
  if (kind == nullptr || !kind->is_string()) {
    return label1 + ": missing string field `op` (one of " + joined(kAssemblyOperationNames) + ")";
  }
  const std::string& name = kind->as_string();
  if (!listed(kAssemblyOperationNames, name)) {
    // Only these three names earn the hint about parts; another feature word, such as
    // `suppress_feature`, gets the plain unknown-op sentence.
    const bool feature = name == "add_feature" || name == "update_feature" || name == "delete_feature";
    return label1 + ": unknown op \"" + name + "\"" +
           (feature ? " (feature operations belong to parts: use apply_operations on a part)" : "") + "; use one of " +
           joined(kAssemblyOperationNames);
  }
  const std::string label2 = label1 + " (" + name + ")";
  // Operations that this chain does not name, such as `rebuild` or `set_parameter`, pass on their
  // name alone. A new operation that needs members must get its own branch here.
  if (name == "update_component" || name == "update_mate") {
    if (!is_string_member(op, "id") || !is_object_member(op, "patch")) return label2 + ": needs `id` and a `patch` object";
  } else if (name == "remove_component" || name == "remove_mate") {
    if (!is_string_member(op, "id")) return label2 + ": needs the `id` to remove";
  } else if (name == "add_component") {
    return check_component(op, label2);
  } else if (name == "add_mate") {
    return check_mate(op, label2);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> require_mate_field(const json::Value& mate, std::string_view label, std::string_view type,
                                              std::string_view field, std::string_view description) {
  // A null member counts as missing, but any other value counts as present, so `"c": 0` satisfies
  // a symmetric mate.
  const json::Value* m = mate.find(field);
  if (m != nullptr && !m->is_null()) return std::nullopt;
  return std::string(label) + ": a " + std::string(type) + " mate needs `" + std::string(field) + "` (" +
         std::string(description) + ")";
}

base::Result<json::Value::Array, std::string> check_assembly_operations(json::Value operations) {
  auto list = normalize_operations(std::move(operations), kAssemblyOperationTexts);
  // The list must be known to exist before the loop dereferences it. The refusal has the same
  // result type, so it is passed on word for word.
  if (!list) return list;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (auto refusal = check_operation((*list)[i], i)) return base::Err(std::move(*refusal));
  }
  return list;
}

std::string assembly_rollback_note(const control::ControlClientError& error, std::string_view model_id, bool dry_run) {
  // This has to come before the switch: a busy or still-running answer is a remote error too, and
  // would otherwise be reported as a rolled-back batch or a failed dry run.
  if (auto running = still_running_message(error)) return *running;
  switch (error.kind) {
    case control::ErrorKind::kConnectionLost:
      return "The change may or may not have been applied. Call get_assembly and check the revision before retrying.";
    case control::ErrorKind::kRemote:
      // The flag changes the wording for remote errors only; after a lost connection a dry run
      // gets the same advice as a real edit.
      if (dry_run) return "Dry run failed; dry runs never change the assembly.";
      return "Nothing was changed: the whole batch was rolled back (assembly " + std::string(model_id) +
             "). Fix the operation named by opIndex / the mate or component named by featureId and resend the batch "
             "(get_assembly shows the current state).";
    case control::ErrorKind::kBadRequest:
      return "Nothing was sent to Vantorel; the assembly is unchanged. Fix the arguments and retry.";
    default:
      return "";
  }
}

}  // namespace vantorel::apps::mcp::tools

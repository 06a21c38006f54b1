/*
 * Turns the params of the drawing methods into one DrawingRequest, or into the first refusal met.
 * new_drawing has its own reader because it names a source instead of a modelId; the other methods
 * start with modelId and then add what an export or a list of operations needs. take() unpacks the
 * result of the shared param readers, so a step either fills its field or ends the reading.
 */
#include "shell/control/requests/drawing_request.hpp"

namespace vantorel::shell::control {

namespace json = base::json;

namespace {

constexpr const char* kMissingSource =
    "missing string parameter 'source' (a part, assembly or STEP modelId, or an absolute .vtpt / .vtasm / .step path)";

// Returns true with the value moved into `into`, or false with the refusal moved into `error`.
// Callers dereference `error` without a test because false means it has just been set.
template <class T>
bool take(Read<T> read, T& into, std::optional<ControlError>& error) {
  if (!read) {
    error = std::move(read).error();
    return false;
  }
  into = std::move(*read);
  return true;
}

// The value is copied, so the request does not point into params; null gives none, as param()
// hides it.
std::optional<json::Value> copied(const json::Value& params, std::string_view key) {
  const json::Value* v = param(params, key);
  return v ? std::optional<json::Value>(*v) : std::nullopt;
}

Read<DrawingRequest> read_new_drawing(const json::Value& params) {
  DrawingRequest out;
  core::document::NewDrawingRequest& r = out.new_drawing;
  std::optional<ControlError> error;
  std::optional<std::string> source;
  if (!take(strict_str_param(params, "source"), source, error)) return base::Err(std::move(*error));
  if (!source) return base::Err(bad_request(kMissingSource));
  // A backslash counts as a separator too, so "C:\a.step" is refused as not absolute instead of
  // being kept as a modelId, while a bare "a.step" is kept as one. A text that gets in here holds
  // a separator, so front() has a character to read.
  if (source->find_first_of("/\\") != std::string::npos) {
    // A path: absolute, and canonical so that the file read is the one named.
    if (source->front() != '/' || source->find('\0') != std::string::npos) {
      return base::Err(bad_request("source paths must be absolute"));
    }
    r.source = canonical_path_text(*source);
  } else {
    r.source = std::move(*source);
  }
  if (!take(strict_str_param(params, "name"), r.name, error)) return base::Err(std::move(*error));
  r.sheet = copied(params, "sheet");
  r.views = copied(params, "views");
  r.title_block = copied(params, "titleBlock");
  // Absent or null leaves the default that NewDrawingRequest gives this field.
  if (const json::Value* v = param(params, "autoDimension")) {
    if (!v->is_bool()) return base::Err(bad_request("parameter 'autoDimension' must be a boolean"));
    r.auto_dimension = v->as_bool();
  }
  if (!take(optional_bool_param(params, "bomTable"), r.bom_table, error)) return base::Err(std::move(*error));
  if (!take(optional_bool_param(params, "balloons"), r.balloons, error)) return base::Err(std::move(*error));
  return out;
}

}  // namespace

bool is_drawing_method(std::string_view method) {
  return method == "new_drawing" || method == "get_drawing" || method == "apply_drawing_operations" ||
         method == "export_drawing";
}

ControlError export_format_error(std::string_view text) {
  return bad_request("parameter 'format' must be \"pdf\", \"dxf\" or \"svg\" (got \"" + std::string(text) + "\")");
}

Read<DrawingRequest> read_drawing_request(std::string_view method, const json::Value& params) {
  if (method == "new_drawing") return read_new_drawing(params);
  DrawingRequest out;
  std::optional<ControlError> error;
  std::optional<std::string> id;
  if (!take(strict_str_param(params, "modelId"), id, error)) return base::Err(std::move(*error));
  if (!id) return base::Err(bad_request("missing string parameter 'modelId'"));
  out.model_id = std::move(*id);
  if (method == "export_drawing") {
    // take() needs the same type on both sides, so the path goes through a plain string before it
    // fills the optional field.
    std::string path;
    if (!take(output_path_param(params), path, error)) return base::Err(std::move(*error));
    out.path = std::move(path);
    std::optional<std::string> format;
    if (!take(strict_str_param(params, "format"), format, error)) return base::Err(std::move(*error));
    out.format = core::document::parse_drawing_export_format(format.value_or(""));
    if (!out.format) return base::Err(export_format_error(format.value_or("")));
    if (!take(strict_str_param(params, "sheet"), out.sheet_id, error)) return base::Err(std::move(*error));
  } else if (method == "apply_drawing_operations") {
    // Finding ops proves that params is an object, which the direct find of dryRun below builds
    // on.
    const json::Value* ops = params.is_object() ? params.find("ops") : nullptr;
    if (ops == nullptr || !ops->is_array()) return base::Err(bad_request("missing array parameter 'ops'"));
    out.ops = ops->as_array();
    // Anything but a boolean counts as no dry run.
    const json::Value* dry = params.find("dryRun");
    out.dry_run = dry != nullptr && dry->is_bool() && dry->as_bool();
  }
  return out;
}

}  // namespace vantorel::shell::control

/*
 * Turns a JSON request into a written bug report and a JSON answer. build_bug_report drives the
 * work: the params are read into a BugReportRequest, a model is chosen if the form asks for one,
 * the writer callable runs, and its outcome is copied into the result object. Reading comes first,
 * so refused params never reach the window or the writer. The member readers report failure as an
 * optional message, with nullopt for success, and the refusal prefix is put on by
 * read_bug_report_request alone.
 */
#include "shell/account/bug_report_request.hpp"

#include <array>
#include <string_view>

#include "base/json/json.hpp"

namespace vantorel::shell::account {

namespace json = base::json;

namespace {

constexpr std::string_view kRefusal = "invalid bug report: ";
// The order serves twice: it maps array elements to members, and for an object it fixes which bad
// member is reported first, whatever their order in the JSON. A name added here needs its own
// branch in read_member, or it is read as the tool call text.
constexpr std::array<std::string_view, 6> kPositions = {"title",    "whatHappened", "expected", "stepsToReproduce",
                                                        "toolCalls", "includeModelInfo"};

// On a refusal `out` keeps its old value. T comes from the field passed in, so the field's type
// decides what the reader accepts.
template <class T>
std::optional<std::string> read_into(const json::Value& value, T& out) {
  auto read = json::from_value<T>(value);
  if (!read) return read.error().message;
  out = std::move(read).value();
  return std::nullopt;
}

std::optional<std::string> read_member(std::string_view name, const json::Value& value, BugReportInput& input) {
  if (name == "title") return read_into(value, input.title);
  if (name == "whatHappened") return read_into(value, input.what_happened);
  if (name == "expected") return read_into(value, input.expected);
  if (name == "stepsToReproduce") return read_into(value, input.steps_to_reproduce);
  if (name == "includeModelInfo") return read_into(value, input.include_model_info);
  // toolCalls is the one name left here. Its null counts as absent, while the other members hand
  // null to the reader.
  if (value.is_null()) return std::nullopt;
  std::string text;
  if (auto refused = read_into(value, text)) return refused;
  input.tool_calls = std::move(text);
  return std::nullopt;
}

// The reader's sentence for a value that is neither object nor array.
std::string not_a_form(const json::Value& params) {
  // A string reads as a string, so only the other kinds get the reader's
  // spelling of what was found.
  if (params.is_string()) return "invalid type: string " + json::to_text(params) + ", expected struct BugReportInput";
  // A string must not get this far, since it would read without an error to take. For 5 the reader
  // says "invalid type: integer `5`, expected a string", and cutting at the last ", expected "
  // keeps the part that names what was found.
  std::string message = json::from_value<std::string>(params).error().message;
  const std::size_t cut = message.rfind(", expected ");
  if (cut != std::string::npos) message.resize(cut);
  return message + ", expected struct BugReportInput";
}

}  // namespace

base::Result<BugReportRequest, std::string> read_bug_report_request(const json::Value& params) {
  BugReportRequest request;
  if (params.is_object()) {
    for (std::string_view name : kPositions) {
      if (const json::Value* value = params.find(name)) {
        if (auto refused = read_member(name, *value, request.input)) return base::Err(std::string(kRefusal) + *refused);
      }
    }
    const json::Value* open = params.find("openMailApp");
    request.open_mail_app = !(open && open->is_bool() && !open->as_bool());
    return request;
  }
  if (params.is_array()) {
    const json::Value::Array& items = params.as_array();
    // Checked before the loop, both to keep kPositions[i] in range and so that the length error
    // wins over a bad element. Shorter arrays pass, and the members they leave out keep their
    // defaults.
    if (items.size() > kPositions.size()) {
      return base::Err(std::string(kRefusal) + "invalid length " + std::to_string(items.size()) +
                       ", expected fewer elements in array");
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (auto refused = read_member(kPositions[i], items[i], request.input)) {
        return base::Err(std::string(kRefusal) + *refused);
      }
    }
    return request;
  }
  return base::Err(std::string(kRefusal) + not_a_form(params));
}

std::optional<BugReportModel> choose_report_model(const BugReportServices& services) {
  const std::vector<OpenModelEntry> models = services.open_models ? services.open_models() : std::vector<OpenModelEntry>{};
  std::optional<std::string> chosen = services.active_model_id ? services.active_model_id() : std::nullopt;
  // Taken before the fallback fills `chosen`, or the only open model would be described as the
  // window's active one.
  const bool active = chosen.has_value();
  if (!chosen && models.size() == 1) chosen = models.front().id;
  if (!chosen) return std::nullopt;
  for (const OpenModelEntry& entry : models) {
    if (entry.id != *chosen) continue;
    BugReportModel model{entry.name, entry.kind, {}, entry.id, active};
    if (entry.kind == "part" && services.part_features) model.features = services.part_features(entry.id);
    return model;
  }
  // An active id that matches no open model ends here, even when exactly one model is open.
  return std::nullopt;
}

base::Result<json::Value, BugReportFailure> build_bug_report(const json::Value& params,
                                                             const BugReportServices& services) {
  auto request = read_bug_report_request(params);
  if (!request) return base::Err(BugReportFailure{"bad_request", request.error()});
  std::optional<BugReportModel> model;
  if (request.value().input.include_model_info) model = choose_report_model(services);
  // Unlike the model callables, which may be empty, write_report is called without a test and must
  // be set.
  auto written = services.write_report(request.value().input, model, request.value().open_mail_app);
  if (!written) return base::Err(written.error());
  const BugReportOutcome& o = written.value();
  json::Map result{
      {"folder", o.folder},
      {"folderShown", o.folder_shown},
      {"jsonPath", o.json_path},
      {"mailAppOpened", o.mail_app_opened},
      {"mailto", o.mailto},
      {"modelInfoIncluded", o.model_included},
      {"reportPath", o.report_path},
      {"reportText", o.report_text},
      {"supportEmail", services.support_email},
  };
  if (o.mail_error) result.insert_or_assign("mailError", *o.mail_error);
  // Which model the report describes, so that the caller can tell it is the
  // one it meant: the window's active model may be another than it thinks.
  if (o.model_included && model) {
    result.insert_or_assign("describedModel",
                            json::Map{{"chosenAs", model->window_active ? "the window's active model" : "the only open model"},
                                      {"kind", model->kind},
                                      {"modelId", model->id},
                                      {"name", model->name}});
  }
  return json::Value(std::move(result));
}

}  // namespace vantorel::shell::account

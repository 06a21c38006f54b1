#pragma once
// The AI assistant's bug reports: its params read as a report form, the
// model it may describe chosen from the open ones, and the answer written
// from what the report writer did. The writing itself and the questions to
// the window arrive as callables, so all of it runs without a window.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "shell/account/bug_report.hpp"

namespace vantorel::shell::account {

struct BugReportRequest {
  BugReportInput input;
  bool open_mail_app = true;  // only the JSON value false turns it off
};

// The params as an object (unknown members ignored) or as an array of the
// six form members by position; the error is "invalid bug report: " and
// the JSON reader's description.
base::Result<BugReportRequest, std::string> read_bug_report_request(const base::json::Value& params);

struct OpenModelEntry {
  std::string id;
  std::string name;
  std::string kind;  // part, assembly, drawing or imported
};

// What the report writer did.
struct BugReportOutcome {
  std::string folder;
  std::string report_path;
  std::string json_path;
  std::string mailto;
  std::string report_text;
  bool folder_shown = false;
  bool mail_app_opened = false;
  std::optional<std::string> mail_error;
  bool model_included = false;
};

struct BugReportFailure {
  std::string code;
  std::string message;
  friend bool operator==(const BugReportFailure&, const BugReportFailure&) = default;
};

struct BugReportServices {
  std::function<std::vector<OpenModelEntry>()> open_models;
  // The window's active model: none when it does not answer in time, has
  // none, or answers something else.
  std::function<std::optional<std::string>()> active_model_id;
  // One label per feature of a part; empty when its snapshot fails.
  std::function<std::vector<std::string>(const std::string& model_id)> part_features;
  std::function<base::Result<BugReportOutcome, BugReportFailure>(const BugReportInput&,
                                                                 const std::optional<BugReportModel>&, bool open_mail)>
      write_report;
  std::string support_email;
};

// The model to describe: the window's active one, else the only open one;
// none when neither names an open model.
std::optional<BugReportModel> choose_report_model(const BugReportServices& services);

// Reads the params, describes the model when asked, has the report written
// and answers the result object (members in key order); "describedModel"
// {chosenAs, kind, modelId, name} names the model the report describes.
base::Result<base::json::Value, BugReportFailure> build_bug_report(const base::json::Value& params,
                                                                   const BugReportServices& services);

}  // namespace vantorel::shell::account

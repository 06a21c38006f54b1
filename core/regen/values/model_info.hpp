#pragma once
// The summary of an open model as the interface and AI clients receive it
// under "summary": its identity, its bodies and their combined box, its
// warnings and notices, the load time, its kind, revision and dirty state.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "core/operation/values/body_record.hpp"
#include "core/regen/values/report_entries.hpp"
#include "kernel/api/import_report.hpp"

namespace vantorel::core::regen {

struct ModelInfo {
  ModelKind kind = ModelKind::kPart;
  std::optional<std::uint64_t> revision;
  std::string model_id;
  std::string name;
  std::string source_path;  // "" when the model has no file
  std::vector<operation::BodyReport> bodies;
  std::vector<std::string> warnings;
  std::vector<kernel::api::ImportReportEntry> notices;
  std::optional<std::string> source_model_id;
  std::optional<std::string> origin_path;
  std::string units = "mm";
  operation::BodyBox bbox;
  double load_ms = 0.0;
  std::optional<bool> dirty;
  // An open that found the file already open answers that model, marked
  // so; written only when set.
  bool already_open = false;
  // That open model holds an earlier file than the one at its path now
  // (another program wrote the path since); written only when set.
  bool file_changed = false;
  // The open model of an earlier file at the path, without unsaved changes,
  // that this model read from the file now there replaced (closed).
  std::optional<std::string> replaced_model_id;
};

// The box that holds nothing: minimum +inf and maximum -inf on every axis
// (written with nulls).
operation::BodyBox empty_box();
// The union of a box with another; a box with a coordinate that is not
// finite adds nothing.
void unite_box(operation::BodyBox& into, const operation::BodyBox& box);

// The summary's one writer, streamed in declaration order (modelId, name,
// sourcePath, units, bodies, bbox, warnings, notices when some, loadMs, kind,
// then revision, dirty, sourceModelId, originPath, alreadyOpen, fileChanged
// and replacedModelId when set), and its value tree (members in key order).
void write_model_summary(base::json::Writer& w, const ModelInfo& info);
base::json::Value to_json_value(const ModelInfo& info);
// "summary": the summary's object.
void add_summary_member(base::json::Map& object, const ModelInfo& info);

}  // namespace vantorel::core::regen

#pragma once
// The pure steps of a DXF import into a part: the params object of the
// import (its thirteen known keys, the typed options among them), the file
// stem that names the part and the sketch, the first free "dxf<n>" feature
// id, and the add_feature operation that carries the converted entities.
// The store entry point reads the file and applies the operation.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/mapping.hpp"
#include "base/result.hpp"
#include "core/exchange/dxf/dxf_to_sketch.hpp"
#include "core/part/sketch/entities.hpp"

namespace vantorel::core::exchange {

struct DxfImportParams {
  DxfImportOptions options;
  std::optional<std::string> model_id;    // a string value only
  std::optional<std::string> feature_id;  // a string value only
  std::optional<std::string> name;        // a string value only
  base::json::Value plane;                // {"base": "XY"} when absent
};

struct DxfImportParamsError {
  std::string message;
  std::optional<std::string> hint;

  bool operator==(const DxfImportParamsError&) const = default;
};

// Refusals: "import_dxf params must be an object"; "import_dxf: unknown
// field '<key>'" (first unknown key in byte order, with the hint of the
// known keys); "import_dxf: " and the JSON reader's text for a typed option
// of the wrong type.
base::Result<DxfImportParams, DxfImportParamsError> read_dxf_import_params(const base::json::Value& params);

// The last path component without its last extension ("bracket.rev.dxf" →
// "bracket.rev"; ".dxf" stays whole); "DXF" when there is no file name.
std::string dxf_file_stem(std::string_view path);

// "dxf1", "dxf2", …: the first that is none of the ids.
std::string next_dxf_feature_id(const std::vector<std::string>& feature_ids);

// {"op": "add_feature", "feature": {"id", "type": "sketch", "name": "DXF
// <stem>", "plane", "entities"}}.
base::json::Value dxf_sketch_operation(const std::string& feature_id, std::string_view stem,
                                       const base::json::Value& plane,
                                       const std::vector<part::SketchEntity>& entities);

}  // namespace vantorel::core::exchange

namespace vantorel::base::json {

template <>
struct Mapping<core::exchange::DxfImportOptions> : RecordMapping<core::exchange::DxfImportOptions> {
  static const Record<core::exchange::DxfImportOptions>& record();
};

}  // namespace vantorel::base::json

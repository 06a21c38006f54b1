/*
 * Turns the JSON parameters of a DXF import into typed values and builds the operation that adds
 * the resulting sketch. read_dxf_import_params checks the key names first, then has the JSON
 * mapping at the end of the file read the typed options, and picks out the remaining members
 * itself. The other functions are independent helpers that supply the feature id and name stem
 * which dxf_sketch_operation puts into its result. Nothing here touches a file or keeps state
 * between calls.
 */
#include "core/exchange/dxf/dxf_import_params.hpp"

#include <algorithm>
#include <array>

#include "base/json/json.hpp"

namespace vantorel::core::exchange {
namespace {

namespace json = base::json;

// The order here is the order in the hint. An option added to the record at the end of the file
// has to be listed here too, or it is refused as unknown. The size must match the entries: a
// larger one would leave an empty name at the end, and an empty key would then be accepted.
constexpr std::array<std::string_view, 13> kKnownKeys = {
    "path", "modelId", "featureId", "name", "plane", "layers", "units",
    "scale", "origin", "tolerance", "text", "points", "constructionLayers"};

// A missing member and one of another type both give nullopt, so a number as modelId is ignored
// and not refused.
std::optional<std::string> string_member(const json::Map& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->as_string();
}

std::string known_keys_hint() {
  std::string hint = "known fields: ";
  for (std::size_t i = 0; i < kKnownKeys.size(); ++i) {
    if (i > 0) hint += ", ";
    hint += kKnownKeys[i];
  }
  return hint;
}

}  // namespace

base::Result<DxfImportParams, DxfImportParamsError> read_dxf_import_params(const json::Value& params) {
  if (!params.is_object()) return base::Err(DxfImportParamsError{"import_dxf params must be an object", std::nullopt});
  const json::Map& object = params.as_object();
  // Members are kept in byte order of their keys.
  for (const json::Member& m : object.members()) {
    // The comparison is exact, so "Scale" is refused. This runs before the options are read, so an
    // unknown key is reported ahead of a wrong type. "path" is accepted but not copied into the
    // result.
    if (std::find(kKnownKeys.begin(), kKnownKeys.end(), m.key) == kKnownKeys.end()) {
      return base::Err(DxfImportParamsError{"import_dxf: unknown field '" + m.key + "'", known_keys_hint()});
    }
  }
  auto options = json::from_value<DxfImportOptions>(params);
  if (!options) return base::Err(DxfImportParamsError{"import_dxf: " + options.error().text(), std::nullopt});
  DxfImportParams out;
  out.options = std::move(options.value());
  out.model_id = string_member(object, "modelId");
  out.feature_id = string_member(object, "featureId");
  out.name = string_member(object, "name");
  // The default applies to a missing key alone. An explicit null is passed on as a null plane.
  if (const json::Value* plane = object.find("plane")) {
    out.plane = *plane;
  } else {
    out.plane = json::Value(json::Map{{"base", json::Value("XY")}});
  }
  return out;
}

std::string dxf_file_stem(std::string_view path) {
  // Trailing separators and "." components name the folder before them.
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == ".") return "DXF";
    // Cutting "/." can expose another slash or another "/.", so the loop starts over: "a/b/./."
    // shrinks to "a/b/." and then to "a/b".
    if (!path.ends_with("/.")) break;
    path.remove_suffix(2);
    if (path.empty()) return "DXF";
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A path of "/" keeps its one slash in the loop and ends up here with an empty name.
  if (file.empty() || file == "..") return "DXF";
  const std::size_t dot = file.find_last_of('.');
  // A dot in first place starts a hidden name and not an extension, so ".dxf" is returned whole.
  if (dot == std::string_view::npos || dot == 0) return std::string(file);
  return std::string(file.substr(0, dot));
}

std::string next_dxf_feature_id(const std::vector<std::string>& feature_ids) {
  // The loop ends because the list is finite: with k ids a free number turns up after at most k +
  // 1 tries. Gaps are filled first.
  for (std::uint64_t n = 1;; ++n) {
    std::string id = "dxf" + std::to_string(n);
    if (std::find(feature_ids.begin(), feature_ids.end(), id) == feature_ids.end()) return id;
  }
}

json::Value dxf_sketch_operation(const std::string& feature_id, std::string_view stem, const json::Value& plane,
                                 const std::vector<part::SketchEntity>& entities) {
  json::Map feature{{"id", json::Value(feature_id)},
                    {"type", json::Value("sketch")},
                    {"name", json::Value("DXF " + std::string(stem))},
                    {"plane", plane},
                    {"entities", json::to_value(entities)}};
  return json::Value(json::Map{{"op", json::Value("add_feature")}, {"feature", json::Value(std::move(feature))}});
}

}  // namespace vantorel::core::exchange

namespace vantorel::base::json {

const Record<core::exchange::DxfImportOptions>& Mapping<core::exchange::DxfImportOptions>::record() {
  using O = core::exchange::DxfImportOptions;
  // Built on the first call and shared afterwards, which makes the returned reference valid for
  // later callers.
  static const auto r = Record<O>("DxfImportOptions")
                            .field("layers", &O::layers)
                            .field("units", &O::units)
                            .field("scale", &O::scale)
                            .field("origin", &O::origin)
                            .field("tolerance", &O::tolerance)
                            .field("text", &O::text)
                            .field("points", &O::points)
                            .field("constructionLayers", &O::construction_layers);
  return r;
}

}  // namespace vantorel::base::json

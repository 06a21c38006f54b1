#include "core/regen/cache/signature.hpp"

#include <algorithm>
#include <bit>

#include "base/codec/siphash.hpp"
#include "base/json/json.hpp"
#include "core/part/expr/expression.hpp"
#include "core/part/values/writing.hpp"
#include "core/regen/imports/import_source.hpp"

namespace vantorel::core::regen {
namespace {

void feed_whole_value(base::codec::SipHasher13& hash, const part::Feature& feature) {
  hash.write(base::json::to_text(feature.to_value()));
}

// Feeds the text of the feature's value.
// A sketch's entities become values one at a time, fed where a stand-in
// entity stands in the text of the rest of the feature: the compact text of
// an array is its elements' texts between commas, so the bytes are those of
// the whole value's text, whose tree held about 13 bytes for each byte of a
// drawing's file. The stand-in's strings are its type and id, which hold no
// expression; its text cannot stand inside a string (whose quotes are
// escaped), so it stands once, as the array's one element.
void feed_feature_value(base::codec::SipHasher13& hash, const part::Feature& feature) {
  const auto* sketch = part::feature_body<part::Sketch>(feature.kind);
  if (sketch == nullptr || sketch->entities.empty()) return feed_whole_value(hash, feature);
  const part::SketchEntity stand_in = part::PointEntity{"entities stand-in", {0.0, 0.0}, false, std::nullopt};
  part::Feature rest{feature.id, feature.name, feature.suppressed, part::FeatureKind(part::DeepBox<part::Sketch>())};
  part::Sketch& rest_body = *part::feature_body<part::Sketch>(rest.kind);
  rest_body.plane = sketch->plane;
  rest_body.profiles = sketch->profiles;
  rest_body.entities = {stand_in};
  rest_body.constraints = sketch->constraints;
  rest_body.dimensions = sketch->dimensions;
  const std::string rest_text = base::json::to_text(rest.to_value());
  const std::string stand_in_text = base::json::to_text(part::to_json_value(stand_in));
  const std::size_t at = rest_text.find("[" + stand_in_text + "]");
  if (at == std::string::npos || rest_text.find(stand_in_text, at + 2) != std::string::npos)
    return feed_whole_value(hash, feature);
  hash.write(std::string_view(rest_text).substr(0, at + 1));
  for (std::size_t k = 0; k < sketch->entities.size(); ++k) {
    if (k != 0) hash.write_u8(',');
    hash.write(base::json::to_text(part::to_json_value(sketch->entities[k])));
  }
  hash.write(std::string_view(rest_text).substr(at + 1 + stand_in_text.size()));
}

}  // namespace

std::uint64_t feature_signature(std::uint64_t previous, const part::Feature& feature, const part::ParameterScope& parameters,
                                const PartFiles* files) {
  base::codec::SipHasher13 hash;
  hash.write_u64(previous);
  feed_feature_value(hash, feature);
  hash.write_u8(0xFF);

  const std::vector<std::string> texts = expression_texts(feature);

  std::vector<std::string> names;
  for (const std::string& text : texts) {
    auto tree = part::parse_expression(text);
    if (tree) part::collect_expression_names(tree.value(), names);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    hash.write(name);
    hash.write_u8(0xFF);
    if (auto v = parameters.values.find(name); v != parameters.values.end()) {
      hash.write_u64(1);
      hash.write_u64(std::bit_cast<std::uint64_t>(v->second));
    } else {
      hash.write_u64(0);
    }
    if (auto e = parameters.errors.find(name); e != parameters.errors.end()) {
      hash.write_u64(1);
      hash.write(e->second);
      hash.write_u8(0xFF);
    } else {
      hash.write_u64(0);
    }
  }
  if (const auto* import = part::feature_body<part::ImportFeature>(feature.kind);
      files != nullptr && import != nullptr && import->source.path && !import->source.embedded) {
    hash.write(linked_file_stamp(*files, *import->source.path));
    hash.write_u8(0xFF);
  }
  return hash.finish();
}

}  // namespace vantorel::core::regen

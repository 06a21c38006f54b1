#include "core/regen/cache/signature.hpp"

#include <algorithm>
#include <bit>

#include "base/codec/siphash.hpp"
#include "base/json/json.hpp"
#include "core/part/expr/expression.hpp"
#include "core/regen/imports/import_source.hpp"

namespace vantorel::core::regen {
namespace {

bool is_non_expression_key(std::string_view key) {
  return std::find(std::begin(kNonExpressionKeys), std::end(kNonExpressionKeys), key) != std::end(kNonExpressionKeys);
}

}  // namespace

void collect_expression_texts(const base::json::Value& value, std::string_view key, std::vector<std::string>& out) {
  if (value.is_string()) {
    if (!is_non_expression_key(key)) out.push_back(value.as_string());
  } else if (value.is_array()) {
    const bool vector = key == "size" || key == "normal" || key == "direction";
    for (const base::json::Value& element : value.as_array()) collect_expression_texts(element, vector ? "" : key, out);
  } else if (value.is_object()) {
    for (const base::json::Member& member : value.as_object()) collect_expression_texts(member.value, member.key, out);
  }
}

std::uint64_t feature_signature(std::uint64_t previous, const part::Feature& feature, const part::ParameterScope& parameters,
                                const PartFiles* files) {
  base::codec::SipHasher13 hash;
  hash.write_u64(previous);
  const base::json::Value value = feature.to_value();
  hash.write(base::json::to_text(value));
  hash.write_u8(0xFF);

  std::vector<std::string> texts;
  collect_expression_texts(value, "", texts);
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

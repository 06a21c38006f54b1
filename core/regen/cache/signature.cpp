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

// Feeds the compact text of the feature's value (the JSON value its text
// reads to, written again: members in key order, numbers as they read),
// written once in that order rather than as text read into a tree and
// written again, whose tree held about 13 bytes for each byte of a
// drawing's sketch.
void feed_feature_value(base::codec::SipHasher13& hash, const part::Feature& feature) {
  base::json::Writer w = base::json::Writer::in_key_order(part::compact_options().float_spelling);
  base::json::Mapping<part::Feature>::write(w, feature);
  hash.write(w.text());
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

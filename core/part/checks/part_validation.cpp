// Validation of a whole part document: the rules the JSON reader cannot
// express, applied in one walk that also completes missing ids and names.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>
#include <set>
#include <string>
#include <string_view>

#include "core/part/checks/document_checks.hpp"
#include "core/part/material/white_space.hpp"
#include "core/part/part_document.hpp"

namespace vantorel::core::part {
namespace {

constexpr std::string_view kPartSchema = "vantorel.part/1";

std::string quoted(std::string_view what, std::string_view text) {
  return std::string(what) + " '" + std::string(text) + "'";
}

base::Result<void, std::string> check_parameters(const PartDocument& document) {
  std::set<std::string_view> seen;
  for (const Parameter& parameter : document.parameters) {
    if (!is_valid_parameter_name(parameter.name) || is_reserved_expression_name(parameter.name)) {
      return base::Err(quoted("invalid parameter name", parameter.name));
    }
    if (!seen.insert(parameter.name).second) return base::Err(quoted("duplicate parameter", parameter.name));
  }
  return {};
}

// The generated ids of one walk: the first from the whole list, each
// further one from the one before, since the id just given is the largest
// number in use. Asking the whole list for every missing id would make a
// long list of features without ids quadratic.
template <class Item>
class GeneratedIds {
 public:
  using Next = std::string (*)(const std::vector<Item>&);
  explicit GeneratedIds(Next next) : next_(next) {}

  std::string take(const std::vector<Item>& items) {
    if (!pending_) pending_ = next_(items);
    std::string id = *pending_;
    Item probe;
    probe.id = id;
    std::string after = next_({probe});
    // An id past the largest 64-bit number counts as no number: the list's
    // largest is unchanged, and so is the next id.
    const bool counted = after != next_({});
    if (counted) pending_ = std::move(after);
    return id;
  }

 private:
  Next next_;
  std::optional<std::string> pending_;
};

// The default names of one walk over the features, the same as
// default_feature_name of each feature's predecessors, without looking at
// every predecessor again for every unnamed feature: a document may hold
// a hundred thousand of them. The number a kind's next name gets never
// falls: the start (one past the kind's count) only rises, and the names
// taken only grow.
class DefaultNames {
 public:
  std::string next(const FeatureKind& kind) {
    Counter& c = counters_[kind.index()];
    const std::string label(feature_kind_label(kind));
    std::uint64_t k = std::max(c.count + 1, c.floor);
    while (taken_.contains(label + " " + std::to_string(k))) ++k;
    c.floor = k;
    return label + " " + std::to_string(k);
  }
  // `feature` now stands before the features still to be named.
  void add(const Feature& feature) {
    ++counters_[feature.kind.index()].count;
    if (feature.name) taken_.insert(*feature.name);
  }

 private:
  struct Counter {
    std::uint64_t count = 0;
    std::uint64_t floor = 0;
  };
  std::map<std::size_t, Counter> counters_;
  std::set<std::string, std::less<>> taken_;
};

base::Result<void, std::string> complete_features(PartDocument& document) {
  std::set<std::string, std::less<>> seen;
  DefaultNames names;
  GeneratedIds<Feature> ids(&next_feature_id);
  for (Feature& feature : document.features) {
    // The id is generated over the whole list as it stands now.
    if (feature.id.empty()) feature.id = ids.take(document.features);
    if (auto bad = validate_item_id(feature.id)) return base::Err(std::move(*bad));
    if (!seen.insert(feature.id).second) return base::Err(quoted("duplicate feature id", feature.id));
    if (!feature.name) feature.name = names.next(feature.kind);
    names.add(feature);
  }
  return {};
}

base::Result<void, std::string> complete_references(PartDocument& document) {
  std::set<std::string, std::less<>> seen;
  std::vector<Reference>& references = document.references;
  GeneratedIds<Reference> ids(&next_reference_id);
  for (std::size_t i = 0; i < references.size(); ++i) {
    Reference& reference = references[i];
    if (reference.id.empty()) reference.id = ids.take(references);
    if (trim_white_space(reference.name).empty()) reference.name = default_reference_name(reference, i + 1);
    if (!seen.insert(reference.id).second) return base::Err(quoted("duplicate reference id", reference.id));
    if (auto bad = validate_reference_image(reference)) return base::Err(std::move(*bad));
  }
  return {};
}

}  // namespace

base::Result<void, std::string> PartDocument::validate(PartDocument& document) {
  if (document.schema != kPartSchema) {
    return base::Err(quoted("unsupported schema", document.schema) + " (expected 'vantorel.part/1')");
  }
  if (document.units != "mm") return base::Err(quoted("unsupported units", document.units) + " (only \"mm\")");
  if (auto r = check_parameters(document); !r) return r;
  if (auto r = complete_features(document); !r) return r;
  return complete_references(document);
}

}  // namespace vantorel::core::part

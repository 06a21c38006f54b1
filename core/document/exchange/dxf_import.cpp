#include "core/document/exchange/dxf_import.hpp"

#include <shared_mutex>

#include "core/document/files/input_file.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/exchange/dxf/dxf_import_params.hpp"
#include "core/exchange/exchange_limits.hpp"
#include "core/part/checks/document_checks.hpp"
#include "core/part/material/white_space.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using operation::OpError;

OpError bad_request(std::string message) {
  return OpError::make(ErrorCode::kBadRequest, std::move(message));
}

std::string unsaveable_sketch_error() {
  return "cannot import: with this drawing's sketch " + part_file_too_large_error() +
         ", so the part could never be saved; import fewer layers or a part of the drawing";
}

// The JSON values and member names the entities from `from` on write in
// their part, counted as the part writer counts them, until past `limit`.
std::size_t entity_values(const std::vector<part::SketchEntity>& entities, std::size_t from, std::size_t limit) {
  std::size_t values = 0;
  for (std::size_t i = from; i < entities.size() && values <= limit; ++i) {
    values += count_json_values(part::to_compact_text(entities[i]), limit);
  }
  return values;
}

std::uint64_t sketch_budget(std::size_t file_bytes) {
  return exchange::kDxfSketchValuesFloor + exchange::kDxfSketchValuesPerFileByte * file_bytes;
}

OpError sketch_budget_error(std::size_t file_bytes);

// Refuses, before anything is built, a sketch larger than its file's size
// allows (blocks repeated far beyond the file's content), with what it
// counted: the values of all its entities.
base::Result<std::size_t, OpError> check_sketch_budget(const std::vector<part::SketchEntity>& entities,
                                                       std::size_t file_bytes) {
  const std::uint64_t budget = sketch_budget(file_bytes);
  const std::size_t values = entity_values(entities, 0, budget);
  if (values <= budget) return values;
  return base::Err(sketch_budget_error(file_bytes));
}

OpError sketch_budget_error(std::size_t file_bytes) {
  const std::uint64_t budget = sketch_budget(file_bytes);
  return bad_request("cannot import: the drawing's sketch would hold more than " + std::to_string(budget) +
                               " values and member names, more than a file of " + std::to_string(file_bytes) +
                     " bytes may make; import fewer layers or a part of the drawing");
}

// Refuses the sketch when the part holding it would write more values and
// member names than a part file may hold, counted as the part writer
// counts them: the part with the new feature holding its first entity,
// plus every further entity on its own (entities are array elements, so
// their counts add up), so that no text of the whole sketch is ever built.
// `values` is what all entities write.
base::Result<void, OpError> check_saveable(const ModelStore& store, const std::string& target,
                                           const std::string& feature_id, std::string_view stem,
                                           const base::json::Value& plane,
                                           const std::vector<part::SketchEntity>& entities, std::size_t values) {
  auto part = store.find_part(target);
  if (!part) return base::Err(part.error());
  const std::vector<part::SketchEntity> first(entities.begin(), entities.begin() + 1);
  const base::json::Value op = exchange::dxf_sketch_operation(feature_id, stem, plane, first);
  auto feature = part::read_feature(*op.find("feature"));
  // A feature the part would not take is refused by the part operation.
  if (!feature) return {};
  std::size_t total = values - entity_values(first, 0, SIZE_MAX);  // the further entities
  {
    std::shared_lock lock(part.value()->state_lock());
    const PartState& state = part.value()->state();
    part::PartDocument with_sketch = state.document;
    with_sketch.features.push_back(std::move(feature).value());
    auto counted = count_part_file_values(with_sketch, state.embedded);
    if (!counted) return {};  // the save says what is missing
    total += counted.value();
  }
  if (total > kMaxPartFileValues) return base::Err(bad_request(unsaveable_sketch_error()));
  return {};
}

// What check_saveable finds for a sketch of which only a lower bound of its
// entities' values is known: its refusal when the part with the sketch's
// feature and no entities, plus that bound, is already past the limit (or
// the part is not there); nullopt when that cannot be told without the
// entities.
std::optional<OpError> refuse_unsaveable_at_least(const ModelStore& store,
                                                                      const std::string& target,
                                                                      const std::string& feature_id,
                                                                      std::string_view stem,
                                                                      const base::json::Value& plane,
                                                                      std::uint64_t values_at_least) {
  auto part = store.find_part(target);
  if (!part) return part.error();
  const base::json::Value op = exchange::dxf_sketch_operation(feature_id, stem, plane, {});
  auto feature = part::read_feature(*op.find("feature"));
  if (!feature) return std::nullopt;
  std::shared_lock lock(part.value()->state_lock());
  const PartState& state = part.value()->state();
  part::PartDocument with_sketch = state.document;
  with_sketch.features.push_back(std::move(feature).value());
  auto counted = count_part_file_values(with_sketch, state.embedded);
  if (!counted || counted.value() + values_at_least <= kMaxPartFileValues) return std::nullopt;
  return bad_request(unsaveable_sketch_error());
}

// The entities as the part's feature reader reads them, one at a time
// (each as the only entity of the sketch's feature value), each replaced by
// what the reader made of it: the same numbers and refusals as one value of
// the whole sketch, whose tree and the reader's copy of it held 50 bytes and
// more for each byte of the file while the records were built, and no
// second list of them beside the first. The first entity the reader refuses
// is returned, taken out of `entities`, for the part operation to refuse as
// it refuses any feature it cannot read.
std::optional<part::SketchEntity> read_back_entities(std::vector<part::SketchEntity>& entities,
                                                     const base::json::Value& plane) {
  std::vector<part::SketchEntity> one(1);
  for (part::SketchEntity& entity : entities) {
    one[0] = std::move(entity);
    const base::json::Value value(base::json::Map{{"type", base::json::Value("sketch")},
                                                  {"plane", plane},
                                                  {"entities", base::json::to_value(one)}});
    auto feature = part::read_feature(value);
    part::Sketch* sketch = feature ? part::feature_body<part::Sketch>(feature.value().kind) : nullptr;
    if (sketch == nullptr || sketch->entities.size() != 1) return std::move(one[0]);
    entity = std::move(sketch->entities[0]);
  }
  return std::nullopt;
}

}  // namespace

base::Result<PartSnapshot, OpError> new_part(ModelStore& store,
                                             const std::optional<std::string>& name,
                                             const std::optional<base::json::Value>& document) {
  part::PartDocument doc = part::PartDocument::create("Part");
  if (document) {
    auto read = part::read_part_document(*document);
    if (!read) return base::Err(bad_request("invalid document: " + read.error()));
    doc = std::move(read.value());
  }
  if (name && !part::trim_white_space(*name).empty()) doc.name = *name;
  // Checked before anything is opened, so a refused name leaves no model.
  if (auto long_name = part::check_document_name_length(doc.name, "the part name"))
    return base::Err(bad_request(std::move(*long_name)));
  auto opened = open_part_file(store, std::move(doc), std::nullopt, true, {}, std::nullopt);
  if (!opened) return base::Err(opened.error());
  return part_snapshot(store, opened.value());
}

base::Result<DxfImportOutcome, OpError> import_dxf(ModelStore& store, const std::string& path,
                                                   const base::json::Value& params) {
  auto read = exchange::read_dxf_import_params(params);
  if (!read) {
    OpError e = bad_request(read.error().message);
    if (read.error().hint) e = OpError::with_hint(std::move(e), *read.error().hint);
    return base::Err(std::move(e));
  }
  const exchange::DxfImportParams& options = read.value();
  std::size_t file_bytes = 0;
  // A drawing whose sketch is proven past the file's budget, or past what a
  // part may hold while within the budget, stops before its curves are
  // measured; the refusal is the one the whole conversion would reach.
  const exchange::DxfEarlyStop early_stop{
      [](const part::SketchEntity& entity) -> std::uint64_t {
        return count_json_values(part::to_compact_text(entity), SIZE_MAX);
      },
      [&](std::uint64_t at_least, std::uint64_t at_most) {
        const std::uint64_t budget = sketch_budget(file_bytes);
        return at_least > budget || (at_least > kMaxPartFileValues && at_most <= budget);
      }};
  const auto convert = [&](const exchange::DxfEarlyStop* stop) -> base::Result<exchange::DxfConversion, OpError> {
    auto bytes = read_input_file(path);  // let go once read
    if (!bytes) return base::Err(std::move(bytes).error());
    file_bytes = bytes.value().size();
    auto made = exchange::dxf_to_sketch(std::move(bytes.value()), options.options, stop);
    if (!made) return base::Err(bad_request(made.error()));
    return std::move(made).value();
  };
  auto converted = convert(&early_stop);
  if (!converted) return base::Err(std::move(converted).error());
  const bool stopped = converted.value().stopped;
  const std::uint64_t values_at_least = converted.value().values_at_least;
  if (stopped && values_at_least > sketch_budget(file_bytes)) return base::Err(sketch_budget_error(file_bytes));
  base::Result<std::size_t, OpError> sketch_values = std::size_t{0};
  if (!stopped) {
    sketch_values = check_sketch_budget(converted.value().entities, file_bytes);
    if (!sketch_values) return base::Err(std::move(sketch_values).error());
  }
  const std::string stem = exchange::dxf_file_stem(path);

  std::string target;
  bool created = false;
  if (options.model_id) {
    target = *options.model_id;
  } else {
    auto made =
        new_part(store, std::optional<std::string>(options.name.value_or(stem)), std::nullopt);
    if (!made) return base::Err(made.error());
    target = made.value().report.model_id;
    created = true;
  }
  std::string feature_id;
  if (options.feature_id) {
    feature_id = *options.feature_id;
  } else {
    auto snapshot = part_snapshot(store, target);
    if (!snapshot) return base::Err(snapshot.error());
    std::vector<std::string> ids;
    for (const part::Feature& f : snapshot.value().document.features) ids.push_back(f.id);
    feature_id = exchange::next_dxf_feature_id(ids);
  }
  if (stopped) {
    if (auto refused = refuse_unsaveable_at_least(store, target, feature_id, stem, options.plane, values_at_least)) {
      if (created) (void)store.close_model(target);
      return base::Err(std::move(*refused));
    }
    // Not told from the bound alone: the whole conversion, as without the stop.
    converted = convert(nullptr);
    if (!converted) {
      if (created) (void)store.close_model(target);
      return base::Err(std::move(converted).error());
    }
    sketch_values = check_sketch_budget(converted.value().entities, file_bytes);
    if (!sketch_values) {
      if (created) (void)store.close_model(target);
      return base::Err(std::move(sketch_values).error());
    }
  }
  exchange::DxfConversion& conversion = converted.value();
  if (auto saveable = check_saveable(store, target, feature_id, stem, options.plane, conversion.entities,
                                     sketch_values.value());
      !saveable) {
    if (created) (void)store.close_model(target);
    return base::Err(saveable.error());
  }
  const std::size_t entities = conversion.entities.size();
  std::vector<part::SketchEntity> read_back = std::move(conversion.entities);
  std::optional<part::SketchEntity> refused_entity = read_back_entities(read_back, options.plane);
  // The operation adds the sketch without its entities; they are moved into
  // the working copy once it is added, before the part checks it.
  std::vector<part::SketchEntity> refused;
  if (refused_entity) {
    refused.push_back(std::move(*refused_entity));
    std::vector<part::SketchEntity>().swap(read_back);
  }
  std::vector<base::json::Value> ops;
  ops.push_back(exchange::dxf_sketch_operation(feature_id, stem, options.plane, refused));
  const WorkingCopyStep move_entities = [&](part::PartDocument& document) {
    if (refused_entity) return;
    for (part::Feature& feature : document.features) {
      if (feature.id != feature_id) continue;
      if (part::Sketch* sketch = part::feature_body<part::Sketch>(feature.kind)) {
        sketch->entities = std::move(read_back);
      }
      return;
    }
  };
  std::string records;
  const CommittedStep write_records = [&](const part::PartDocument& document) {
    part::PartDocument::write_compact_json(document, records);
  };
  auto applied = apply_part_operations(store, target, ops, false, true, move_entities, write_records);
  if (!applied) {
    if (created) (void)store.close_model(target);
    return base::Err(applied.error());
  }
  DxfImportOutcome outcome;
  outcome.state = std::move(applied.value());
  outcome.document_records = std::move(records);
  outcome.model_id = target;
  outcome.sketch_id = feature_id;
  outcome.new_part = created;
  outcome.entities = entities;
  outcome.report = std::move(conversion);
  return outcome;
}

void write_dxf_import_report(base::json::Writer& w, const DxfImportOutcome& outcome) {
  const exchange::DxfConversion& r = outcome.report;
  const auto counts = [&](const std::map<std::string, std::uint64_t>& by_key) {
    w.begin_object();
    for (const auto& [key, n] : by_key) {
      w.key(key);
      w.u64(n);
    }
    w.end_object();
  };
  w.begin_object();
  w.key("entities");
  w.u64(outcome.entities);
  w.key("units");
  w.string(r.units);
  w.key("scaleToMm");
  w.f64(r.scale_to_mm);
  w.key("counts");
  counts(r.counts);
  if (!r.skipped.empty()) {
    w.key("skipped");
    counts(r.skipped);
  }
  w.key("mergedPoints");
  w.u64(r.merged_points);
  w.key("duplicates");
  w.u64(r.duplicates);
  if (!r.warnings.empty()) {
    w.key("warnings");
    w.begin_array();
    for (const std::string& warning : r.warnings) w.string(warning);
    w.end_array();
  }
  w.end_object();
}

}  // namespace vantorel::core::document

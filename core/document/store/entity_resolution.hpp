#pragma once
// Entities picked for measuring, found in the open models: a face, an edge
// or a whole body of a part, an assembly or an imported model, or a free point. An
// entity resolves to its reportable geometry, the primitives of the
// distance search and the exact shapes where the kernel knows them. Only
// reads; no lock is held while the kernel measures.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/json/json.hpp"
#include "base/result.hpp"
#include "core/check/measure/measurement.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

struct EntityRef {
  check::EntityKind kind = check::EntityKind::kFace;
  std::optional<std::string> model_id;  // "modelId"; the caller's default when absent
  std::optional<std::string> body_id;   // "bodyId"
  std::optional<std::uint32_t> id;      // face or edge id
  std::optional<std::array<double, 3>> point;

  bool operator==(const EntityRef&) const = default;
};

// A reference from its JSON object, with the reader's refusal sentences.
base::Result<EntityRef, std::string> read_entity_ref(const base::json::Value& value);

// `default_model_id` serves references that name no model; the geometry
// carries the model id used and the reference's body id.
base::Result<check::MeasuredEntity, operation::OpError> resolve_entity(const ModelStore& store,
                                                                     const std::string& default_model_id,
                                                                     const EntityRef& entity);

}  // namespace vantorel::core::document

namespace vantorel::base::json {

template <>
struct Mapping<core::check::EntityKind> : UnitEnumMapping<core::check::EntityKind> {
  static const UnitEnum<core::check::EntityKind>& description();
};
template <>
struct Mapping<core::document::EntityRef> : RecordMapping<core::document::EntityRef> {
  static const Record<core::document::EntityRef>& record();
};

}  // namespace vantorel::base::json

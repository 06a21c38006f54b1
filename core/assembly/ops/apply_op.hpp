#pragma once
// One assembly edit applied to a working copy of the document. Every check
// comes before the change it guards, so a refused operation leaves the copy
// exactly as it was; the batch that calls this relies on it.
//
// Components that name an open model are turned into file or embedded
// sources through the callables of `OpenModels`: this library never reaches
// the store itself.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/assembly/ops/asm_op.hpp"
#include "core/assembly/records/assembly_document.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/values/model_info.hpp"

namespace vantorel::core::assembly {

// What the applier asks of the open models: a model's summary (kind, name,
// source path, unsaved changes) and a copy of an open part's document in its
// current state. Each answers the store's sentence on failure.
struct OpenModels {
  std::function<base::Result<core::regen::ModelInfo, std::string>(const std::string& model_id)> describe;
  std::function<base::Result<part::PartDocument, std::string>(const std::string& model_id)> part_document;
};

struct AsmOpApplied {
  // The component or mate added, changed or removed.
  std::optional<std::string> changed_id;
  bool rebuild = false;  // only the rebuild operation asks for it
  friend bool operator==(const AsmOpApplied&, const AsmOpApplied&) = default;
};
using AsmOpResult = base::Result<AsmOpApplied, std::string>;

AsmOpResult apply_assembly_op(AssemblyDocument& document, AsmOp op, const OpenModels& models);

// Merges an update patch into an item's JSON object: "id" may only repeat
// `id` ("an id cannot be changed"); a "transform" object merges key by key
// (a rotation drops the stored quaternion and the other way round, null
// removes a key); any other key is replaced whole, null removes it.
base::Result<void, std::string> merge_item_patch(base::json::Map& item, const base::json::Map& patch,
                                                 std::string_view id);

// Replaces a `model` source by a file, STEP or embedded source and
// validates an embedded part ("embedded part: <error>").
base::Result<void, std::string> resolve_component_source(Component& component, const OpenModels& models);

bool mate_references_component(const Mate& mate, std::string_view component_id);

// "mate '<id>'" for every mate whose expressions name the parameter.
std::vector<std::string> mate_parameter_users(const AssemblyDocument& document, std::string_view name);

// Every text in the value, at any depth.
void collect_json_texts(const base::json::Value& value, std::vector<std::string>& texts);

// The reference's JSON form without the keys that hold names rather than
// expressions.
base::json::Value strip_mate_ref_names(const MateRef& ref);

}  // namespace vantorel::core::assembly

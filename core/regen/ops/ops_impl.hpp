#pragma once
// The operations of each room, called by apply_part_op on its working copy
// of the document. Each may leave the copy half-changed when it fails: the
// caller keeps the copy only on success.
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "core/regen/ops/part_ops.hpp"

namespace vantorel::core::regen::ops_impl {

// Empty or white space only.
bool is_blank(std::string_view text);

// Every member of the patch object applied to the item's object: "id" must
// repeat the item's id (else `id_message`), null removes a key, any other
// value replaces it whole.
base::Result<base::json::Value, std::string> merge_patch(base::json::Value item, const base::json::Map& patch,
                                                         std::string_view item_id, std::string_view id_message);

PartOpResult set_parameter(part::PartDocument& document, const SetParameter& op);
PartOpResult delete_parameter(part::PartDocument& document, const NameBody& op);

PartOpResult add_reference(part::PartDocument& document, const AddReference& op);
PartOpResult update_reference(part::PartDocument& document, const UpdatePatch& op);
PartOpResult remove_reference(part::PartDocument& document, const ItemId& op);

PartOpResult edit_sketch(part::PartDocument& document, const EditSketch& op);

PartOpResult set_material(part::PartDocument& document, const SetMaterial& op);
PartOpResult set_appearance(part::PartDocument& document, const SetAppearance& op);

}  // namespace vantorel::core::regen::ops_impl

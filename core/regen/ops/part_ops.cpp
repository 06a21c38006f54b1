/*
 * Applies one edit operation to a part document, all or nothing. apply_part_op copies the
 * document, apply_to picks the handler by the operation's kind, and the copy replaces the document
 * once the handler has succeeded and no non-finite number is found in it. The handlers for
 * features, the rollback marker and the part's name find features by id. The marker is itself a
 * feature id or "@start", so adding at it or deleting its feature must move it as well.
 */
#include "core/regen/ops/part_ops.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/part/checks/document_checks.hpp"
#include "core/part/material/white_space.hpp"
#include "core/part/non_finite.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "core/regen/ops/ops_impl.hpp"

namespace vantorel::core::regen {

namespace json = base::json;
using part::Feature;
using part::PartDocument;

namespace ops_impl {

bool is_blank(std::string_view text) { return part::trim_white_space(text).empty(); }

// The item must hold an object. It is taken by value, so a refusal discards a copy that earlier
// members of the patch may already have changed.
base::Result<json::Value, std::string> merge_patch(json::Value item, const json::Map& patch, std::string_view item_id,
                                                   std::string_view id_message) {
  json::Map& object = item.as_object();
  for (const json::Member& member : patch) {
    if (member.key == "id") {
      // A null id is refused like a different one, so a patch cannot remove the id.
      if (!member.value.is_string() || member.value.as_string() != item_id) return base::Err(std::string(id_message));
      continue;
    }
    if (member.value.is_null()) {
      object.erase(member.key);
    } else {
      object.insert_or_assign(member.key, member.value);
    }
  }
  return item;
}

}  // namespace ops_impl

namespace {

using ops_impl::is_blank;

std::string no_feature(std::string_view id) { return "no feature with id '" + std::string(id) + "'"; }

// The position of the first feature with the id, or none.
std::optional<std::size_t> feature_position(const PartDocument& document, std::string_view id) {
  const auto& features = document.features;
  for (std::size_t i = 0; i < features.size(); ++i)
    if (features[i].id == id) return i;
  return std::nullopt;
}

PartOpResult add_feature(PartDocument& document, const AddFeature& op) {
  auto read = part::read_feature(op.feature);
  if (!read) return base::Err(std::move(read.error()));
  Feature feature = std::move(read).value();
  if (!feature.id.empty()) {
    if (auto invalid = part::validate_item_id(feature.id)) return base::Err(std::move(*invalid));
    if (feature_position(document, feature.id)) {
      return base::Err("a feature with id '" + feature.id + "' already exists");
    }
  } else {
    feature.id = part::next_feature_id(document.features);
  }
  // A missing or blank name gets a default worked out from the list before the insertion; another
  // name is kept with its spaces.
  if (!feature.name || is_blank(*feature.name)) {
    feature.name = part::default_feature_name(document.features, feature.kind);
  }

  // The marker index is where the active features end: in A B C with the marker on B it is 2, so a
  // new N gives A B N C. With "@start" it is 0 and N comes first. The minimum keeps the insertion
  // inside the list.
  const std::size_t marker = rollback_index(document);
  const std::size_t count = document.features.size();
  std::size_t position = std::min(marker, count);
  // An explicit 'after' wins over the marker. After A gives position 1 and the marker stays on B;
  // after B gives 2, the marker's own position, so the marker moves on to N.
  if (op.after) {
    const auto after = feature_position(document, *op.after);
    if (!after) return base::Err("'after': no feature with id '" + *op.after + "'");
    position = *after + 1;
  }
  // Copied before the feature is moved into the list, since the marker and the answer need the id
  // afterwards.
  std::string id = feature.id;
  document.features.insert(document.features.begin() + static_cast<std::ptrdiff_t>(position), std::move(feature));
  // A feature added at the marker becomes the last active one.
  if (marker < count && position == marker) document.rollback = id;
  return std::optional<std::string>(std::move(id));
}

PartOpResult update_feature(PartDocument& document, const UpdatePatch& op) {
  const auto position = feature_position(document, op.id);
  if (!position) return base::Err(no_feature(op.id));
  if (!op.patch.is_object()) return base::Err(std::string("'patch' must be an object"));
  Feature& feature = document.features[*position];
  // The patch is merged into the feature's JSON form and read back, so the result passes the same
  // reader as an added feature and may be of another kind. The stored feature is overwritten after
  // the reading has succeeded.
  auto merged = ops_impl::merge_patch(feature.to_value(), op.patch.as_object(), feature.id,
                                      "a feature id cannot be changed");
  if (!merged) return base::Err(std::move(merged.error()));
  auto read = part::read_feature(merged.value());
  if (!read) return base::Err(std::move(read.error()));
  feature = std::move(read).value();
  return std::optional<std::string>(op.id);
}

PartOpResult delete_feature(PartDocument& document, const ItemId& op) {
  const auto position = feature_position(document, op.id);
  if (!position) return base::Err(no_feature(op.id));
  // The marker must not name a feature that is gone, so it steps back by one: with A B C and the
  // marker on B, deleting B leaves A C with the marker on A. If the marked feature is the first,
  // the marker becomes "@start".
  if (document.rollback == op.id) {
    document.rollback = *position == 0 ? std::string("@start") : document.features[*position - 1].id;
  }
  document.features.erase(document.features.begin() + static_cast<std::ptrdiff_t>(*position));
  return std::optional<std::string>(op.id);
}

PartOpResult move_feature(PartDocument& document, const MoveFeature& op) {
  const auto position = feature_position(document, op.id);
  if (!position) return base::Err(no_feature(op.id));
  if (op.after) {
    if (*op.after == op.id) return base::Err(std::string("a feature cannot be moved after itself"));
    if (!feature_position(document, *op.after)) return base::Err("'after': no feature with id '" + *op.after + "'");
  }
  auto& features = document.features;
  Feature moved = std::move(features[*position]);
  features.erase(features.begin() + static_cast<std::ptrdiff_t>(*position));
  std::size_t target = 0;
  // The position is looked up after the erase, which shifts the features behind the gap. Moving A
  // after C in A B C: the list is now B C, C is at 1, the target is 2 and the result is B C A. The
  // lookup finds 'after' because it was checked above and is not the moved feature.
  if (op.after) target = *feature_position(document, *op.after) + 1;
  features.insert(features.begin() + static_cast<std::ptrdiff_t>(target), std::move(moved));
  return std::optional<std::string>(op.id);
}

PartOpResult suppress_feature(PartDocument& document, const SuppressFeature& op) {
  const auto position = feature_position(document, op.id);
  if (!position) return base::Err(no_feature(op.id));
  document.features[*position].suppressed = op.suppressed;
  return std::optional<std::string>(op.id);
}

PartOpResult set_rollback(PartDocument& document, const SetRollback& op) {
  if (!op.to) {
    document.rollback.reset();
    return std::optional<std::string>();
  }
  if (*op.to == "@start") {
    if (document.features.empty()) {
      document.rollback.reset();
    } else {
      document.rollback = "@start";
    }
    return std::optional<std::string>();
  }
  const auto position = feature_position(document, *op.to);
  if (!position) return base::Err("'to': no feature with id '" + *op.to + "'");
  // A marker on the last feature holds nothing back, so it is stored as no marker, and later
  // additions go to the end. The answer still carries the id.
  if (*position + 1 == document.features.size()) {
    document.rollback.reset();
  } else {
    document.rollback = *op.to;
  }
  return std::optional<std::string>(*op.to);
}

PartOpResult rename_part(PartDocument& document, const NameBody& op) {
  if (is_blank(op.name)) return base::Err(std::string("part name cannot be empty"));
  if (auto long_name = part::check_document_name_length(op.name, "the part name"))
    return base::Err(std::move(*long_name));
  document.name = op.name;
  return std::optional<std::string>();
}

PartOpResult apply_to(PartDocument& document, const Op& op) {
  // Each index must be the place in Op of the alternative that belongs to the kind, because
  // std::get throws when another alternative is held.
  switch (kind_of(op)) {
    case OpKind::kAddFeature: return add_feature(document, std::get<0>(op));
    case OpKind::kUpdateFeature: return update_feature(document, std::get<1>(op));
    case OpKind::kDeleteFeature: return delete_feature(document, std::get<2>(op));
    case OpKind::kMoveFeature: return move_feature(document, std::get<3>(op));
    case OpKind::kSuppressFeature: return suppress_feature(document, std::get<4>(op));
    case OpKind::kSetParameter: return ops_impl::set_parameter(document, std::get<5>(op));
    case OpKind::kDeleteParameter: return ops_impl::delete_parameter(document, std::get<6>(op));
    case OpKind::kRenamePart: return rename_part(document, std::get<7>(op));
    case OpKind::kSetRollback: return set_rollback(document, std::get<8>(op));
    case OpKind::kAddReference: return ops_impl::add_reference(document, std::get<9>(op));
    case OpKind::kUpdateReference: return ops_impl::update_reference(document, std::get<10>(op));
    case OpKind::kRemoveReference: return ops_impl::remove_reference(document, std::get<11>(op));
    case OpKind::kEditSketch: return ops_impl::edit_sketch(document, std::get<12>(op));
    case OpKind::kSetMaterial: return ops_impl::set_material(document, std::get<13>(op));
    case OpKind::kSetAppearance: return ops_impl::set_appearance(document, std::get<14>(op));
  }
  return base::Err(std::string("unknown operation"));
}

}  // namespace

PartOpResult apply_part_op(PartDocument& document, const Op& op) {
  // Several operations have steps that change their copy before a later
  // check can still refuse (a solved sketch, a created body style), and any
  // may compute a number that cannot be written: the document takes the
  // copy only when nothing refused it.
  PartDocument working = document;
  auto result = apply_to(working, op);
  if (!result) return result;
  if (auto path = part::find_non_finite_number(working)) return base::Err(*path + " must be a finite number");
  document = std::move(working);
  return result;
}

}  // namespace vantorel::core::regen

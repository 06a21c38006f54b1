/*
 * Carries out one edit on an assembly document. The entry point at the end picks a handler by the
 * operation's kind; the handlers for components and mates build the new item apart from the
 * document, check it, and store it as their last step. Updates go through JSON: the stored item is
 * written out, patched and read back, so a patched item passes the same reader as an added one.
 * Component sources that name an open model are replaced before the item is stored. Parameter
 * edits are handed to the part operations, and a deletion is first checked against the expressions
 * in the mates.
 */
#include "core/assembly/ops/apply_op.hpp"

#include <algorithm>
#include <filesystem>

#include "core/assembly/checks/assembly_ids.hpp"
#include "core/assembly/solver/mate_fields.hpp"
#include "core/assembly/values/document_values.hpp"
#include "core/part/checks/document_checks.hpp"
#include "core/part/expr/expression.hpp"
#include "core/part/features/import.hpp"
#include "core/part/material/white_space.hpp"
#include "core/regen/ops/part_ops.hpp"

namespace vantorel::core::assembly {
namespace {

using base::Err;
using base::json::Map;
using base::json::Value;

std::string in_quotes(std::string_view id) { return "'" + std::string(id) + "'"; }

// Returns null when no id matches. The pointer leads into the vector, so it holds only until an
// element is added or removed; update_component writes through it with no such change in between.
Component* find_mutable(std::vector<Component>& components, std::string_view id) {
  auto it = std::find_if(components.begin(), components.end(), [&](const Component& c) { return c.id == id; });
  return it == components.end() ? nullptr : &*it;
}

Mate* find_mate(std::vector<Mate>& mates, std::string_view id) {
  auto it = std::find_if(mates.begin(), mates.end(), [&](const Mate& m) { return m.id == id; });
  return it == mates.end() ? nullptr : &*it;
}

// Whether an embedded copy of this part would lose files its imports read:
// entries stored in the part's file, or paths relative to its folder.
bool keeps_imported_files(const part::PartDocument& document) {
  for (const part::Feature& feature : document.features) {
    const auto* import = std::get_if<part::DeepBox<part::ImportFeature>>(&feature.kind);
    if (!import) continue;
    const part::ImportSource& source = (*import)->source;
    if (source.embedded) return true;
    // An absolute path names the same file wherever the part's data ends up, so it does not count.
    // A path such as sub/x.step does, as it means something only beside the part's own file.
    if (source.path && !std::filesystem::path(*source.path).is_absolute()) return true;
  }
  return false;
}

// The parameter rules of parts, applied to the assembly's parameter list
// lent to an otherwise empty part document and always given back.
AsmOpResult with_part_parameters(AssemblyDocument& document, const core::regen::Op& op) {
  // The part operations expect a part document, so this one is given a schema and units and
  // nothing but the parameters. Whatever else an operation might set on it is dropped when the
  // function returns.
  part::PartDocument scratch;
  scratch.schema = "vantorel.part/1";
  scratch.units = "mm";
  scratch.parameters = std::move(document.parameters);
  core::regen::PartOpResult applied = core::regen::apply_part_op(scratch, op);
  // Given back before the result is looked at; returning the error first would leave the document
  // with a moved-from list.
  document.parameters = std::move(scratch.parameters);
  if (!applied) return Err(applied.error());
  return AsmOpApplied{};
}

AsmOpResult add_component(AssemblyDocument& document, const AddComponent& op, const OpenModels& models) {
  // Taken from the raw JSON, because after reading a left-out "fixed" and a given false are both
  // false in the component.
  const bool says_fixed = op.component.is_object() && op.component.as_object().contains("fixed");
  auto read = Component::from_value(op.component);
  if (!read) return Err("invalid component: " + read.error().text());
  Component component = std::move(read).value();
  // An id that is empty after reading is replaced by a generated one. A given id has to pass the
  // format check and must not be taken by another component.
  if (!component.id.empty()) {
    if (auto valid = checks::check_id(component.id, "component"); !valid) return Err(valid.error());
    if (find_component(document.components, component.id))
      return Err("a component with id " + in_quotes(component.id) + " already exists");
  } else {
    component.id = checks::next_component_id(document.components);
  }
  // The first component of an empty assembly becomes fixed unless the request says otherwise. The
  // test has to come before push_back, after which the list is no longer empty.
  if (!says_fixed && document.components.empty()) component.fixed = true;
  if (auto resolved = resolve_component_source(component, models); !resolved) return Err(resolved.error());
  // Copied out for the result, since the next line moves the component away.
  std::string id = component.id;
  document.components.push_back(std::move(component));
  return AsmOpApplied{std::move(id), false};
}

AsmOpResult update_component(AssemblyDocument& document, const UpdatePatch& op, const OpenModels& models) {
  Component* current = find_mutable(document.components, op.id);
  if (!current) return Err("no component with id " + in_quotes(op.id));
  if (!op.patch.is_object()) return Err(std::string("'patch' must be an object"));
  Value item = to_json_value(*current);
  if (auto merged = merge_item_patch(item.as_object(), op.patch.as_object(), op.id); !merged)
    return Err(merged.error());
  // Reading the merged JSON back is what checks the patch's contents: a value the reader does not
  // accept is refused here, while the stored component is still untouched.
  auto read = Component::from_value(item);
  if (!read) return Err("invalid component: " + read.error().text());
  Component component = std::move(read).value();
  // Runs on each update, even when the patch leaves the source alone. A path source passes through
  // unchanged; an embedded part is validated again.
  if (auto resolved = resolve_component_source(component, models); !resolved) return Err(resolved.error());
  *current = std::move(component);
  return AsmOpApplied{op.id, false};
}

AsmOpResult remove_component(AssemblyDocument& document, const RemoveComponent& op) {
  auto it = std::find_if(document.components.begin(), document.components.end(),
                         [&](const Component& c) { return c.id == op.id; });
  if (it == document.components.end()) return Err("no component with id " + in_quotes(op.id));
  document.components.erase(it);
  // Mates that name the component in any of their references go with it, as they would otherwise
  // point at something no longer there. The result reports the component's id alone, not the mates
  // removed.
  std::erase_if(document.mates, [&](const Mate& m) { return mate_references_component(m, op.id); });
  return AsmOpApplied{op.id, false};
}

AsmOpResult add_mate(AssemblyDocument& document, const AddMate& op) {
  auto read = Mate::from_value(op.mate);
  if (!read) return Err("invalid mate: " + read.error().text());
  Mate mate = std::move(read).value();
  if (!mate.id.empty()) {
    if (auto valid = checks::check_id(mate.id, "mate"); !valid) return Err(valid.error());
    // Uniqueness is tested among mates, so a component may carry the same id as a mate.
    if (has_mate(document.mates, mate.id)) return Err("a mate with id " + in_quotes(mate.id) + " already exists");
  } else {
    mate.id = checks::next_mate_id(document.mates);
  }
  // The reader sees the mate by itself; this check also has the document, so a mate that names an
  // unknown component is stopped here, before it joins the list.
  if (auto fields = solver::check_mate_fields(document, mate); !fields) return Err(fields.error());
  std::string id = mate.id;
  document.mates.push_back(std::move(mate));
  return AsmOpApplied{std::move(id), false};
}

AsmOpResult update_mate(AssemblyDocument& document, const UpdatePatch& op) {
  Mate* current = find_mate(document.mates, op.id);
  if (!current) return Err("no mate with id " + in_quotes(op.id));
  if (!op.patch.is_object()) return Err(std::string("'patch' must be an object"));
  Value item = to_json_value(*current);
  if (auto merged = merge_item_patch(item.as_object(), op.patch.as_object(), op.id); !merged)
    return Err(merged.error());
  auto read = Mate::from_value(item);
  if (!read) return Err("invalid mate: " + read.error().text());
  Mate mate = std::move(read).value();
  // While the patched mate is checked, the document still holds its earlier form; the assignment
  // below replaces it once the check has passed.
  if (auto fields = solver::check_mate_fields(document, mate); !fields) return Err(fields.error());
  *current = std::move(mate);
  return AsmOpApplied{op.id, false};
}

AsmOpResult remove_mate(AssemblyDocument& document, const RemoveMate& op) {
  auto it = std::find_if(document.mates.begin(), document.mates.end(), [&](const Mate& m) { return m.id == op.id; });
  if (it == document.mates.end()) return Err("no mate with id " + in_quotes(op.id));
  document.mates.erase(it);
  return AsmOpApplied{op.id, false};
}

AsmOpResult set_parameter(AssemblyDocument& document, const SetParameter& op) {
  core::regen::SetParameter body{op.name, op.value, op.min, op.max, op.unit, op.description};
  // The operation is built by position, so the enumerator's value has to match the place of its
  // body type in the variant. Adding or moving kinds means keeping the two in step; the deletion
  // below depends on the same match.
  return with_part_parameters(
      document, core::regen::Op(std::in_place_index<static_cast<std::size_t>(core::regen::OpKind::kSetParameter)>,
                                std::move(body)));
}

AsmOpResult delete_parameter(AssemblyDocument& document, const DeleteParameter& op) {
  // Asked before the part rules see the request. A name used by two mates gives "parameter 'gap'
  // is still used by mate 'm1', mate 'm4'; change those first", while a name that does not exist
  // has no users here and is refused by the part operation.
  const std::vector<std::string> users = mate_parameter_users(document, op.name);
  if (!users.empty()) {
    std::string list;
    for (const std::string& user : users) list += (list.empty() ? "" : ", ") + user;
    return Err("parameter " + in_quotes(op.name) + " is still used by " + list + "; change those first");
  }
  return with_part_parameters(
      document,
      core::regen::Op(std::in_place_index<static_cast<std::size_t>(core::regen::OpKind::kDeleteParameter)>,
                      core::regen::NameBody{op.name}));
}

AsmOpResult rename_assembly(AssemblyDocument& document, const RenameBody& op) {
  // Trimming serves this test alone: a name of blanks is refused, but " Frame" is stored with its
  // leading space.
  if (part::trim_white_space(op.name).empty()) return Err(std::string("assembly name cannot be empty"));
  // Unlike the checks that return a result, this one yields a value when the name is refused, and
  // that value is the message.
  if (auto long_name = part::check_document_name_length(op.name, "the assembly name"))
    return Err(std::move(*long_name));
  document.name = op.name;
  return AsmOpApplied{};
}

// A request without a scale removes the exploded view. A given scale is stored as an expression
// and not evaluated here.
AsmOpResult set_exploded_view(AssemblyDocument& document, const SetExplodedView& op) {
  if (op.scale)
    document.exploded_view = ExplodedView{*op.scale};
  else
    document.exploded_view.reset();
  return AsmOpApplied{};
}

}  // namespace

// Works on the item's JSON in place. The id test is the one refusal, and nothing after it can
// fail, so callers need no copy to go back to.
base::Result<void, std::string> merge_item_patch(Map& item, const Map& patch, std::string_view id) {
  // Checked first, so a refused patch leaves the item whole.
  if (const Value* given = patch.find("id"); given && !(given->is_string() && given->as_string() == id))
    return Err(std::string("an id cannot be changed"));
  for (const auto& [key, value] : patch) {
    // An id that passed the check above equals the stored one, so skipping it loses nothing.
    if (key == "id") continue;
    // Only a transform given as an object is merged key by key. A null one falls through to the
    // general rule below and removes the whole transform.
    if (key == "transform" && value.is_object()) {
      const Value* stored = item.find("transform");
      Map merged = stored && stored->is_object() ? stored->as_object() : Map();
      const Map& changes = value.as_object();
      // Rotation and quaternion are two forms of the same thing, so the stored counterpart goes
      // before the new keys are written. Position [1,2,3] with rotation [0,0,90], patched with a
      // quaternion, becomes the same position with that quaternion and no rotation.
      if (changes.contains("rotation")) merged.erase("quaternion");
      if (changes.contains("quaternion")) merged.erase("rotation");
      for (const auto& [k, v] : changes) {
        if (v.is_null())
          merged.erase(k);
        else
          merged.insert_or_assign(k, v);
      }
      item.insert_or_assign("transform", Value(std::move(merged)));
      continue;
    }
    if (value.is_null())
      item.erase(key);
    else
      item.insert_or_assign(key, value);
  }
  return {};
}

// The source may already be replaced when validation fails, so callers pass a component that is
// not yet in the document and drop it on an error.
base::Result<void, std::string> resolve_component_source(Component& component, const OpenModels& models) {
  if (component.source.kind() == ComponentSource::Kind::kModel) {
    const std::string model_id = component.source.text();
    auto info = models.describe(model_id);
    if (!info) return Err(info.error());
    const core::regen::ModelInfo& m = info.value();
    // A model that does not say whether it has unsaved changes counts as having none.
    const bool dirty = m.dirty.value_or(false);
    switch (m.kind) {
      case core::regen::ModelKind::kImported:
        component.source = ComponentSource::of_step(m.source_path);
        break;
      case core::regen::ModelKind::kPart:
        // A part is referred to by file only if the file matches what is open. If it was never
        // saved or has changes since, its current state is copied into the assembly instead.
        if (!m.source_path.empty() && !dirty) {
          component.source = ComponentSource::of_path(m.source_path);
        } else {
          auto document = models.part_document(model_id);
          if (!document) return Err(document.error());
          if (keeps_imported_files(document.value()))
            return Err("part " + in_quotes(m.name) +
                       " keeps imported files that an embedded copy cannot carry; save the part first, then add it");
          component.source = ComponentSource::of_part(std::move(document).value());
        }
        break;
      case core::regen::ModelKind::kDrawing:
        return Err(std::string("a drawing cannot be an assembly component; use its part"));
      case core::regen::ModelKind::kAssembly:
        // Asked before the unsaved changes, so a sub-assembly that has no file yet is told to save
        // one, whatever its dirty state.
        if (m.source_path.empty())
          return Err(std::string("save the sub-assembly (.vtasm) first: sub-assemblies are inserted by file"));
        if (dirty)
          return Err("the assembly " + in_quotes(m.name) +
                     " has unsaved changes; save it first so the sub-assembly matches");
        component.source = ComponentSource::of_path(m.source_path);
        break;
    }
  }
  // A separate test rather than an else, because the block above may just have turned a model into
  // an embedded part. The fixed index relies on the embedded part being the second alternative of
  // the source's variant.
  if (component.source.kind() == ComponentSource::Kind::kPart) {
    auto& embedded = std::get<1>(component.source.form);
    if (auto valid = part::PartDocument::validate(embedded); !valid) return Err("embedded part: " + valid.error());
  }
  return {};
}

bool mate_references_component(const Mate& mate, std::string_view component_id) {
  if (mate.a.component == component_id) return true;
  // The first reference is always present; the other three are optional. The list holds pointers
  // so that the references are not copied.
  for (const std::optional<MateRef>* ref : {&mate.b, &mate.c, &mate.d})
    if (*ref && (*ref)->component == component_id) return true;
  return false;
}

// Adds to the list without clearing it, so texts from several values can be gathered in one call
// after another. Object keys are not collected, and numbers, booleans and nulls are passed over.
void collect_json_texts(const Value& value, std::vector<std::string>& texts) {
  switch (value.kind()) {
    case Value::Kind::kString:
      texts.push_back(value.as_string());
      break;
    case Value::Kind::kArray:
      for (const Value& v : value.as_array()) collect_json_texts(v, texts);
      break;
    case Value::Kind::kObject:
      for (const auto& [_, v] : value.as_object()) collect_json_texts(v, texts);
      break;
    default:
      break;
  }
}

// A name can look just like an expression: a component called "gap" would otherwise count as a use
// of the parameter gap and block its deletion. The keys are erased from a fresh JSON value, so the
// reference itself is unchanged.
Value strip_mate_ref_names(const MateRef& ref) {
  Value value = to_json_value(ref);
  if (!value.is_object()) return value;
  Map& object = value.as_object();
  for (const char* key : {"component", "body", "axis", "plane"}) object.erase(key);
  if (Value* face = object.find("face"); face && face->is_object())
    for (const char* key : {"plane", "normal"}) face->as_object().erase(key);
  if (Value* edge = object.find("edge"); edge && edge->is_object())
    for (const char* key : {"plane", "parallel", "type"}) edge->as_object().erase(key);
  // A point can be a word or hold expressions, so it is dropped only when it is exactly the word
  // "origin". Coordinates such as ["gap", 0, 0] stay and are searched.
  if (const Value* point = object.find("point"); point && point->is_string() && point->as_string() == "origin")
    object.erase("point");
  return value;
}

std::vector<std::string> mate_parameter_users(const AssemblyDocument& document, std::string_view name) {
  std::vector<std::string> users;
  for (const Mate& mate : document.mates) {
    std::vector<std::string> texts;
    // Numeric fields cannot name a parameter, so just the textual ones are gathered.
    for (const std::optional<part::Expr>* e : {&mate.value, &mate.min, &mate.max, &mate.ratio})
      if (*e && (*e)->is_text()) texts.push_back((*e)->text());
    collect_json_texts(strip_mate_ref_names(mate.a), texts);
    for (const std::optional<MateRef>* ref : {&mate.b, &mate.c, &mate.d})
      if (*ref) collect_json_texts(strip_mate_ref_names(**ref), texts);
    for (const std::string& text : texts) {
      auto tree = part::parse_expression(text);
      // A text that does not parse names no parameter, so it is passed over rather than reported.
      if (!tree) continue;
      std::vector<std::string> names;
      part::collect_expression_names(tree.value(), names);
      // Names come from the parsed expression and are compared whole: "gap2 + 1" is no use of gap,
      // while "2*gap" is.
      if (std::find(names.begin(), names.end(), name) != names.end()) {
        users.push_back("mate " + in_quotes(mate.id));
        // Leaves the loop over this mate's texts, so a mate that uses the parameter several times
        // is listed once.
        break;
      }
    }
  }
  return users;
}

AsmOpResult apply_assembly_op(AssemblyDocument& document, AsmOp op, const OpenModels& models) {
  // The indexes below have to follow the order of the alternatives in the operation's variant. If
  // a kind and its index disagree, std::get throws instead of returning the wrong body.
  switch (kind_of(op)) {
    case AsmOpKind::kAddComponent:
      return add_component(document, std::get<0>(op), models);
    case AsmOpKind::kUpdateComponent:
      return update_component(document, std::get<1>(op), models);
    case AsmOpKind::kRemoveComponent:
      return remove_component(document, std::get<2>(op));
    case AsmOpKind::kAddMate:
      return add_mate(document, std::get<3>(op));
    case AsmOpKind::kUpdateMate:
      return update_mate(document, std::get<4>(op));
    case AsmOpKind::kRemoveMate:
      return remove_mate(document, std::get<5>(op));
    case AsmOpKind::kSetParameter:
      return set_parameter(document, std::get<6>(op));
    case AsmOpKind::kDeleteParameter:
      return delete_parameter(document, std::get<7>(op));
    case AsmOpKind::kRenameAssembly:
      return rename_assembly(document, std::get<8>(op));
    case AsmOpKind::kSetExplodedView:
      return set_exploded_view(document, std::get<9>(op));
    case AsmOpKind::kRebuild:
      // Leaves the document alone; the flag in the result is how the caller learns that a rebuild
      // was asked for.
      return AsmOpApplied{std::nullopt, true};
  }
  // The listed cases all return, so this is reached only by a kind that has no case above.
  return AsmOpApplied{};
}

}  // namespace vantorel::core::assembly

/*
 * Carries out the set_material and set_appearance operations on a part document. A style is stored
 * for the whole part, for one body under its id, or for a face selector within a body, and an
 * operation without a value clears the one it aims at. Appearance patches at all three levels go
 * through merge_appearance, which merges them as JSON, reads the result back and normalizes it. A
 * body entry left without material, appearance and face styles is erased, so clearing leaves no
 * empty entries behind.
 */
#include <algorithm>
#include <utility>

#include "base/json/json.hpp"
#include "core/part/material/appearance.hpp"
#include "core/part/material/lookup.hpp"
#include "core/part/material/resolve.hpp"
#include "core/regen/ops/ops_impl.hpp"
#include "core/regen/ops/part_ops.hpp"

namespace vantorel::core::regen {

namespace json = base::json;
using part::Appearance;

// The sense is inverted: a returned string is the refusal, nullopt means the id is valid. The test
// is made byte by byte on ASCII ranges, so "bé" fails on the bytes of its accented letter and the
// limit of 64 counts bytes. The check for empty is needed because all_of holds for an empty range.
std::optional<std::string> validate_body_id(std::string_view id) {
  const bool valid = !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
  if (valid) return std::nullopt;
  return "invalid body id '" + std::string(id) + "' (use the ids from the regeneration report, e.g. \"b0\")";
}

// Gives the appearance to store, with nullopt meaning that none is left. A missing or null patch
// clears, whatever replace and current say. Otherwise members of the patch overwrite those of
// current, or of an empty object under replace, and a null member removes its key. With current
// {"finish":"satin"}, the patch {"color":"Red"} gives both members, and with replace the color
// alone.
base::Result<std::optional<Appearance>, std::string> merge_appearance(const std::optional<json::Value>& patch,
                                                                      bool replace,
                                                                      const std::optional<Appearance>& current) {
  if (!patch || patch->is_null()) return std::optional<Appearance>();
  if (!patch->is_object()) {
    return base::Err(std::string(
        "'appearance' must be an object, e.g. {\"color\": \"#1e5bd8\", \"finish\": \"satin\"}"));
  }
  json::Value base = replace || !current ? json::Value(json::Map()) : json::to_value(*current);
  json::Map& object = base.as_object();
  for (const json::Member& member : patch->as_object()) {
    if (member.value.is_null()) {
      object.erase(member.key);
    } else {
      object.insert_or_assign(member.key, member.value);
    }
  }
  // Reading the merged object back as an Appearance is what refuses unknown keys and wrong value
  // types, so the loop above can copy members unchecked.
  auto read = json::from_value<Appearance>(base);
  if (!read) return base::Err("invalid appearance: " + read.error().message);
  Appearance appearance = std::move(read).value();
  if (auto invalid = part::validate_appearance(appearance)) return base::Err(std::move(*invalid));
  if (appearance.color) {
    auto canonical = part::parse_color(*appearance.color);
    if (!canonical) return base::Err(std::move(canonical.error()));
    appearance.color = std::move(canonical).value();
  }
  // The blank name has to go before the comparison below; otherwise a patch of only {"name":"  "}
  // would be stored as an appearance instead of counting as none.
  if (appearance.name && ops_impl::is_blank(*appearance.name)) appearance.name.reset();
  if (appearance == Appearance{}) return std::optional<Appearance>();
  return std::optional<Appearance>(std::move(appearance));
}

namespace {

// A criterion added to FaceSelector must be added here too, or clear_face_ids would take ids out
// of styles that the criterion narrows. An empty id list still counts as ids-only.
bool is_ids_only_selector(const part::FaceSelector& s) {
  return s.ids && !s.near && !s.plane && !s.normal && !s.surface && !s.radius && !s.diameter && !s.concave && !s.axis;
}

bool is_empty(const part::BodyStyle& style) { return !style.appearance && style.faces.empty() && !style.material; }

// Without a face style for the selector, clearing by an ids-only selector
// takes its ids out of every ids-only style and drops the styles left with
// none; styles with other criteria are left alone.
void clear_face_ids(std::vector<part::FaceStyle>& styles, const std::vector<std::uint32_t>& ids) {
  // Ids are removed first and emptied styles dropped in a second pass, because erasing from the
  // vector inside this loop would invalidate its iterators. Clearing id 4 turns the lists [3,4]
  // and [4,5] into [3] and [5]; clearing 3, 4 and 5 drops both styles.
  for (part::FaceStyle& style : styles) {
    if (!is_ids_only_selector(style.faces)) continue;
    auto& own = *style.faces.ids;
    own.erase(std::remove_if(own.begin(), own.end(),
                             [&](std::uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }),
              own.end());
  }
  styles.erase(std::remove_if(styles.begin(), styles.end(),
                              [](const part::FaceStyle& s) { return is_ids_only_selector(s.faces) && s.faces.ids->empty(); }),
               styles.end());
}

// op.faces must be set. A style counts as the same only if its whole selector is equal; a selector
// that merely overlaps another gets its own style. The merge comes before any change to the list,
// so a refusal leaves the styles as they were. The returned true carries no information.
base::Result<bool, std::string> set_face_appearance(part::BodyStyle& style, const SetAppearance& op) {
  const part::FaceSelector& faces = *op.faces;
  auto found = std::find_if(style.faces.begin(), style.faces.end(),
                            [&](const part::FaceStyle& s) { return s.faces == faces; });
  std::optional<Appearance> current;
  if (found != style.faces.end()) current = found->appearance;
  auto merged = merge_appearance(op.appearance, op.replace, current);
  if (!merged) return base::Err(std::move(merged.error()));
  std::optional<Appearance>& appearance = merged.value();
  if (found != style.faces.end()) {
    // A changed style moves to the end, where it wins over earlier ones.
    part::FaceSelector selector = std::move(found->faces);
    // The selector was moved out above because erase destroys the element. If the merge left no
    // appearance, nothing is added back and the style is gone.
    style.faces.erase(found);
    if (appearance) style.faces.push_back(part::FaceStyle{std::move(selector), std::move(*appearance)});
  } else if (appearance) {
    style.faces.push_back(part::FaceStyle{faces, std::move(*appearance)});
  } else if (is_ids_only_selector(faces)) {
    clear_face_ids(style.faces, *faces.ids);
  }
  return true;
}

}  // namespace

namespace ops_impl {

// The material is resolved before the body id is checked, so a bad material is reported first when
// both are wrong. Without op.material the value stays empty and clears the stored one. An inline
// specification is stored as given, its resolution serving only as a check. The empty optional
// returned on success means that no feature was touched.
PartOpResult set_material(part::PartDocument& document, const SetMaterial& op) {
  std::optional<part::MaterialSpec> value;
  if (op.material) {
    auto resolved = part::resolve_material(*op.material);
    if (!resolved) return base::Err(std::move(resolved.error()));
    if (const auto* id = std::get_if<std::string>(&*op.material)) {
      // An alias, a name or another letter case is stored as the library's
      // own id.
      const part::Material* library = part::find_material(*id);
      value = part::MaterialSpec(library != nullptr ? library->id : resolved.value().material.id);
    } else {
      value = *op.material;
    }
  }
  if (!op.body) {
    document.material = std::move(value);
    return std::optional<std::string>();
  }
  if (auto invalid = validate_body_id(*op.body)) return base::Err(std::move(*invalid));
  // Indexing creates the entry if the body has none; the erase below removes it again when the
  // operation only cleared.
  part::BodyStyle& style = document.body_styles[*op.body];
  style.material = std::move(value);
  if (is_empty(style)) document.body_styles.erase(*op.body);
  return std::optional<std::string>();
}

PartOpResult set_appearance(part::PartDocument& document, const SetAppearance& op) {
  if (!op.body) {
    // A face selector is stored inside a body's entry, so without a body there is no place for it.
    if (op.faces) return base::Err(std::string("face appearance needs `body` (the body id the faces belong to)"));
    auto merged = merge_appearance(op.appearance, op.replace, document.appearance);
    if (!merged) return base::Err(std::move(merged.error()));
    document.appearance = std::move(merged).value();
    return std::optional<std::string>();
  }
  if (auto invalid = validate_body_id(*op.body)) return base::Err(std::move(*invalid));
  part::BodyStyle& style = document.body_styles[*op.body];
  // Clearing comes before the merge, so a face patch then finds no earlier style to build on:
  // {"finish":"matte"} for a face that was red stores the finish alone. The body's own appearance
  // and material are not affected.
  if (op.clear_faces) style.faces.clear();
  if (!op.faces) {
    auto merged = merge_appearance(op.appearance, op.replace, style.appearance);
    if (!merged) return base::Err(std::move(merged.error()));
    style.appearance = std::move(merged).value();
  } else {
    auto set = set_face_appearance(style, op);
    if (!set) return base::Err(std::move(set.error()));
  }
  if (is_empty(style)) document.body_styles.erase(*op.body);
  return std::optional<std::string>();
}

}  // namespace ops_impl
}  // namespace vantorel::core::regen

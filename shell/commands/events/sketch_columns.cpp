#include "shell/commands/events/sketch_columns.hpp"

#include <cctype>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json/writer.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;
namespace part = core::part;

namespace {

const part::Sketch* sketch_of(const part::Feature& feature) { return part::feature_body<part::Sketch>(feature.kind); }

// The letters of the kinds that go in columns; 'o' for any other.
template <class E>
constexpr char kLetter = 'o';
template <>
constexpr char kLetter<part::PointEntity> = 'p';
template <>
constexpr char kLetter<part::LineEntity> = 'l';
template <>
constexpr char kLetter<part::ArcEntity> = 'a';
template <>
constexpr char kLetter<part::CircleEntity> = 'c';

// The entity's letter in the columns, upper case for construction
// geometry: 'o' for one taken whole from "others" (another kind, or one
// that follows a model edge).
char letter_of(const part::SketchEntity& entity) {
  return std::visit(
      [](const auto& e) -> char {
        constexpr char letter = kLetter<std::decay_t<decltype(e)>>;
        if constexpr (letter == 'o') {
          return letter;
        } else {
          if (e.projected.has_value()) return 'o';
          return e.construction ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter))) : letter;
        }
      },
      entity);
}

bool lettered(const part::SketchEntity& entity) { return letter_of(entity) != 'o'; }

void write_point(json::Writer& w, const part::SketchPoint& p) {
  part::write_number(w, p[0]);
  part::write_number(w, p[1]);
}

void write_numbers(json::Writer& w, const part::SketchEntity& entity) {
  if (const auto* p = std::get_if<part::PointEntity>(&entity)) {
    write_point(w, p->at);
  } else if (const auto* l = std::get_if<part::LineEntity>(&entity)) {
    write_point(w, l->start);
    write_point(w, l->end);
  } else if (const auto* a = std::get_if<part::ArcEntity>(&entity)) {
    write_point(w, a->center);
    write_point(w, a->start);
    write_point(w, a->end);
  } else if (const auto* c = std::get_if<part::CircleEntity>(&entity)) {
    write_point(w, c->center);
    part::write_number(w, c->radius);
  }
}

// A sketch goes in columns when most of its entities are lettered: the
// page turns columns back into objects one entity at a time, which for a
// sketch of other kinds (a drawing of splines) cost more than it saved.
bool in_columns(const part::Sketch* sketch) {
  if (sketch == nullptr || sketch->entities.empty()) return false;
  std::size_t lettered_count = 0;
  for (const part::SketchEntity& e : sketch->entities) lettered_count += lettered(e) ? 1 : 0;
  return 2 * lettered_count > sketch->entities.size();
}

void write_columns(json::Writer& w, std::size_t feature, const std::vector<part::SketchEntity>& entities) {
  std::string kinds;
  kinds.reserve(entities.size());
  for (const part::SketchEntity& e : entities) kinds.push_back(letter_of(e));
  w.begin_object();
  w.key("feature");
  w.u64(feature);
  w.key("kinds");
  w.string(kinds);
  w.key("ids");
  w.begin_array();
  for (const part::SketchEntity& e : entities)
    if (lettered(e)) w.string(part::entity_id(e));
  w.end_array();
  w.key("numbers");
  w.begin_array();
  for (const part::SketchEntity& e : entities)
    if (lettered(e)) write_numbers(w, e);
  w.end_array();
  w.key("others");
  w.begin_array();
  for (const part::SketchEntity& e : entities)
    if (!lettered(e)) json::Mapping<part::SketchEntity>::write(w, e);
  w.end_array();
  w.end_object();
}

}  // namespace

bool has_entity_columns(const part::PartDocument& document) {
  for (const part::Feature& f : document.features)
    if (in_columns(sketch_of(f))) return true;
  return false;
}

part::PartDocument without_sketch_entities(const part::PartDocument& document) {
  // Every member but the features, copied one by one: a copy of the whole
  // document would copy the very entities left out.
  part::PartDocument bare{document.schema,
                          document.name,
                          document.units,
                          document.parameters,
                          {},
                          document.rollback,
                          document.references,
                          document.material,
                          document.appearance,
                          document.body_styles,
                          document.face_numbering};
  bare.features.reserve(document.features.size());
  for (const part::Feature& f : document.features) {
    const part::Sketch* sketch = sketch_of(f);
    if (!in_columns(sketch)) {
      bare.features.push_back(f);
      continue;
    }
    part::Sketch kept{sketch->plane, sketch->profiles, {}, sketch->constraints, sketch->dimensions};
    bare.features.push_back(part::Feature{
        f.id, f.name, f.suppressed,
        part::FeatureKind(std::in_place_index<part::kFeatureKindIndex<part::Sketch>>, std::move(kept))});
  }
  return bare;
}

std::string sketch_entity_columns(const part::PartDocument& document) {
  json::Writer w(part::compact_options());
  w.begin_array();
  for (std::size_t i = 0; i < document.features.size(); ++i) {
    const part::Sketch* sketch = sketch_of(document.features[i]);
    if (in_columns(sketch)) write_columns(w, i, sketch->entities);
  }
  w.end_array();
  return std::move(w).text();
}

}  // namespace vantorel::shell::commands

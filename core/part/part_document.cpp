/*
 * Creates, reads and writes the part document, and decides whether full turns number each flat
 * side as one face or as four. Reading and writing share one table of members, the record at the
 * end. The numbering follows the stored value if there is one, and otherwise depends on whether
 * the document has a possible full turn and selects faces or edges by id. Because adding such an
 * id could therefore change the numbering, keep_face_numbering compares the documents before and
 * after a change and stores the value when needed.
 */
#include "core/part/part_document.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/json.hpp"
#include "core/part/part_fields.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::part {

PartDocument PartDocument::create(std::string name) {
  PartDocument document;
  document.schema = "vantorel.part/1";
  document.name = std::move(name);
  return document;
}

void PartDocument::write_compact_json(const PartDocument& document, std::string& out) {
  append_compact_text(out, document);
}

namespace {

// A revolve that may turn fully: without an angle, with one of a full turn,
// or with an expression, whose value the document alone does not give.
bool may_turn_fully(const Revolve& revolve) {
  if (!revolve.angle) return true;
  // The limit lies just under 360 to allow for rounding, and the sign is ignored: -360 counts as a
  // full turn, 270 does not.
  return !revolve.angle->is_number() || std::abs(revolve.angle->number()) >= 359.999999999;
}

// A hole given any hole option: its drill point, countersink and
// counterdrill tools are full turns (a plain hole's are cylinders).
bool may_turn_tools(const Hole& hole) {
  return hole.kind || hole.size || hole.end_condition || hole.drill_point;
}

bool has_revolve(const PartDocument& document) {
  for (const Feature& f : document.features) {
    // feature_body gives null for a feature of another kind.
    if (const Revolve* r = feature_body<Revolve>(f.kind); r != nullptr && may_turn_fully(*r))
      return true;
    if (const Hole* h = feature_body<Hole>(f.kind); h != nullptr && may_turn_tools(*h)) return true;
  }
  return false;
}

}  // namespace

bool names_faces_or_edges_by_id(const PartDocument& document) {
  const PartFields fields = part_fields(document, kSelectorIds);
  // A selector whose id list is empty does not count as naming anything.
  return std::any_of(fields.selector_ids.begin(), fields.selector_ids.end(),
                     [](const FieldIds& f) { return !f.ids.empty(); });
}

bool whole_flat_sides(const PartDocument& document) {
  // A stored value decides alone: 1 gives false, 2 or more gives true.
  if (document.face_numbering) return *document.face_numbering >= kFaceNumberingWholeFlatSides;
  // For example, a 360 degree revolve with a face selected by id gives false; without the id, or
  // with a 90 degree revolve and no optioned hole, it gives true.
  return !has_revolve(document) || !names_faces_or_edges_by_id(document);
}

void keep_face_numbering(const PartDocument& before, PartDocument& after) {
  // Nothing is stored if a value is already there, if no full turn is possible, or if the document
  // before the change had quarter sides.
  if (after.face_numbering || !has_revolve(after) || !whole_flat_sides(before)) return;
  // Without the stored value, the first id added to such a document would turn whole_flat_sides
  // from true to false, and the id would then refer to a different numbering.
  if (names_faces_or_edges_by_id(after)) after.face_numbering = kFaceNumberingWholeFlatSides;
}

base::Result<PartDocument, std::string> read_part_document(const base::json::Value& value) {
  auto r = base::json::from_value<PartDocument>(value);
  if (!r) return base::Err(std::move(r.error().message));
  return std::move(r).value();
}

std::string to_pretty_json(const PartDocument& document) { return to_pretty_text(document); }

base::json::Value to_json_value(const PartDocument& document) {
  // The explicit template argument selects the helper template of the same name; a plain call
  // would prefer this function and recurse.
  return part::to_json_value<PartDocument>(document);
}

std::string to_sorted_pretty_json(const PartDocument& document) {
  return to_sorted_pretty_text(document);
}

}  // namespace vantorel::core::part

namespace vantorel::base::json {

using core::part::PartDocument;

void Mapping<core::part::FeatureList>::read(Deserializer& d, core::part::FeatureList& out) {
  struct V final : Visitor {
    core::part::FeatureList& out;
    explicit V(core::part::FeatureList& o) : out(o) {}
    std::string expecting() const override { return "a sequence"; }
    void visit_seq(SeqAccess& s) override {
      // Reading replaces what the list held before.
      out.clear();
      core::part::Feature item;
      while (s.next_element([&](Deserializer& e) {
        // Checked before the element is read, so 100000 features pass and the next one is refused
        // unread.
        if (out.size() == core::part::kMaxPartFeatures)
          refuse("a part document holds at most " + std::to_string(core::part::kMaxPartFeatures) +
                 " features");
        // The item was moved from in the round before and its content is unspecified, so each read
        // starts from a new one.
        item = core::part::Feature{};
        Mapping<core::part::Feature>::read(e, item);
      })) {
        out.push_back(std::move(item));
      }
    }
  } v(out);
  d.seq(v);
}

// The order of the fields is the order of the written text. A member added to PartDocument needs a
// line here as well, or it is not written and deny_unknown refuses it on reading.
const Record<PartDocument>& Mapping<PartDocument>::record() {
  using core::part::kAlways;
  using core::part::kDefaulted;
  using core::part::kWhenNotEmpty;
  using core::part::kWhenSet;
  // Built on the first call and kept, so the returned reference stays valid.
  static const auto r = Record<PartDocument>("PartDocument")
                            .field("schema", &PartDocument::schema, kAlways)
                            .field("name", &PartDocument::name, kAlways)
                            .field("units", &PartDocument::units, kDefaulted)
                            .field("parameters", &PartDocument::parameters, kDefaulted)
                            .field("features", &PartDocument::features, kDefaulted)
                            .field("rollback", &PartDocument::rollback, kWhenSet)
                            .field("references", &PartDocument::references, kWhenNotEmpty)
                            .field("material", &PartDocument::material, kWhenSet)
                            .field("appearance", &PartDocument::appearance, kWhenSet)
                            .field("bodyStyles", &PartDocument::body_styles, kWhenNotEmpty)
                            .field("faceNumbering", &PartDocument::face_numbering, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json

#pragma once
// The root record of a part: schema, name and units, named parameters, the
// ordered feature list with its rollback marker, reference images, and the
// material and display styles of its bodies.
//
// Reading checks only the shape of the JSON; schema, units, ids, the
// rollback target and material ids are judged by document validation.
// Members outside the eleven are refused, the file's `embedded` member
// included: the part-file reader takes it out first.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json/mapping.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/part/features/feature.hpp"
#include "core/part/styles/material.hpp"
#include "core/part/styles/reference_image.hpp"
#include "core/part/values/expr.hpp"

namespace vantorel::core::part {

// The most features a part document may hold. Each costs a few hundred bytes
// in memory beside its text; beyond this many, a document is refused while
// it is read, before the list grows further. Far above any part a person
// builds.
inline constexpr std::size_t kMaxPartFeatures = 100000;

// The feature list: a vector whose reader refuses a list longer than
// kMaxPartFeatures with "a part document holds at most 100000 features".
struct FeatureList : std::vector<Feature> {
  using std::vector<Feature>::vector;
  FeatureList() = default;
  FeatureList(std::vector<Feature> features) : std::vector<Feature>(std::move(features)) {}  // NOLINT
};

// The values of faceNumbering. Quarter sides: each flat side (a disc or
// ring across the axis) four quarter faces, as parts written before whole
// sides have them and may name them by id. Whole flat sides: one face each
// (any later value numbers them so too).
inline constexpr std::uint32_t kFaceNumberingQuarterSides = 1;
inline constexpr std::uint32_t kFaceNumberingWholeFlatSides = 2;

struct PartDocument {
  std::string schema;  // "vantorel.part/1" once validated; any text reads
  std::string name;
  std::string units = "mm";
  std::vector<Parameter> parameters;
  FeatureList features;  // in evaluation order
  // none: every feature active; "@start": none active; a feature id: the
  // features up to and including the first with that id.
  std::optional<std::string> rollback;
  std::vector<Reference> references;
  std::optional<MaterialSpec> material;
  std::optional<Appearance> appearance;
  BodyStyles body_styles;
  // How a revolve of a full turn (and a hole's turned tool) numbers the
  // faces it makes: kFaceNumberingQuarterSides or kFaceNumberingWholeFlatSides.
  // Absent: quarter sides when the document names a face or an edge by id,
  // whole flat sides otherwise (see whole_flat_sides).
  std::optional<std::uint32_t> face_numbering;

  bool operator==(const PartDocument&) const = default;

  // A new empty part: schema "vantorel.part/1", the given name, millimetres,
  // and nothing else.
  static PartDocument create(std::string name);

  // Appends the compact JSON text (no whitespace, members in declaration
  // order, omitted defaults left out). Total: a non-finite number is
  // written as null; find_non_finite_number tells a caller that must not
  // save such a document.
  static void write_compact_json(const PartDocument& document, std::string& out);

  // The gate between reading a document and using it: schema, units,
  // parameter names, feature ids and reference images, filling in the ids
  // and names the document leaves out. Stops at the first violation with
  // its sentence; the ids and names filled in up to there stay. Defined
  // beside the document checks it applies.
  static base::Result<void, std::string> validate(PartDocument& document);
};

// Whether the document's full-turn revolves, and the turned tools of its
// holes (drill points, countersinks, counterdrills), make each flat side one
// face: its face numbering, or for a document without one, whether it names
// no face and no edge by id. A document without a revolve that may turn
// fully (no angle, a full turn, or an expression) and without a hole given
// options answers true.
bool whole_flat_sides(const PartDocument& document);

// Whether a face or edge selector of the document lists ids.
bool names_faces_or_edges_by_id(const PartDocument& document);

// After a change from `before`: a document that numbered flat sides whole
// and now names faces or edges by id gets face numbering 2, so that those
// ids keep the faces they were read from.
void keep_face_numbering(const PartDocument& before, PartDocument& after);

// The document from a parsed JSON value, or the refusal's sentence.
base::Result<PartDocument, std::string> read_part_document(const base::json::Value& value);

// The compact text's members, indented, in the same order.
std::string to_pretty_json(const PartDocument& document);
// The JSON value of the compact text: members in key order.
base::json::Value to_json_value(const PartDocument& document);
// That value printed pretty (the part file's form).
std::string to_sorted_pretty_json(const PartDocument& document);

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::FeatureList> {
  static void read(Deserializer& d, core::part::FeatureList& out);
  static void write(Writer& w, const core::part::FeatureList& v) {
    Mapping<std::vector<core::part::Feature>>::write(w, v);
  }
  static void visit_fields(FieldVisitor& f, const core::part::FeatureList& v) {
    json::visit_fields<std::vector<core::part::Feature>>(f, v);
  }
};

template <>
struct Mapping<core::part::PartDocument> : RecordMapping<core::part::PartDocument> {
  static const Record<core::part::PartDocument>& record();
};

}  // namespace vantorel::base::json

#pragma once
// An annotation: every drawing item that is neither a view nor a dimension
// (notes, hole callouts, centre marks and lines, datums, feature control
// frames, surface finish symbols, BOM tables, balloons). One flat record of
// eighteen keys serves all kinds; `type` says which keys carry meaning. Keys
// outside the eighteen are refused; reading checks the form only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/drawing/records/reading.hpp"
#include "core/drawing/records/view.hpp"
#include "core/drawing/records/vocabularies.hpp"

namespace vantorel::core::drawing {

struct Annotation {
  std::string id;
  AnnotationKind type = AnnotationKind::kNote;
  std::optional<std::string> view;
  std::vector<std::string> refs;
  std::optional<std::string> text;
  std::optional<Pair> position;  // sheet mm or view coordinates, by kind
  std::optional<double> height;  // text height, mm
  std::optional<std::string> sheet;
  std::optional<std::string> dimension;  // feature control frames only
  std::optional<GdtCharacteristic> characteristic;
  std::optional<double> tolerance;  // mm
  bool diameter = false;            // cylindrical tolerance zone
  std::optional<MaterialCondition> modifier;
  std::vector<std::string> datums;  // primary first: "A", "A-B", "B(M)"
  std::optional<FinishProcess> process;
  std::optional<BomStructure> structure;
  std::vector<BomColumn> columns;  // empty: item, name, quantity
  std::optional<double> density;   // g/cm³

  friend bool operator==(const Annotation&, const Annotation&) = default;

  static base::Result<Annotation, std::string> from_json_value(const json::Value& value);
  static base::Result<Annotation, json::Error> deserialize(std::string_view text);
  static json::Value to_json_value(const Annotation& annotation);
};

// "n" and the smallest whole number from 1 that no annotation's id is.
std::string next_annotation_id(const std::vector<Annotation>& annotations);

// The "annotations" array as the drawing file holds it (compact).
std::string write_annotations_json(const std::vector<Annotation>& annotations);

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

template <>
struct Mapping<core::drawing::Annotation> : RecordMapping<core::drawing::Annotation> {
  static const Record<core::drawing::Annotation>& record();
};

}  // namespace vantorel::base::json

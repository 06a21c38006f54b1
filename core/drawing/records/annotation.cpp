/*
 * Reads and writes annotations through a single key table, the record at the end, which decides
 * what is accepted and what is written. The functions above it name no key themselves. Reading
 * from a value gives its error as plain text that starts with the record's name, while reading
 * from text gives a json::Error.
 */
#include "core/drawing/records/annotation.hpp"

#include "core/drawing/records/free_id.hpp"

namespace vantorel::core::drawing {

base::Result<Annotation, std::string> Annotation::from_json_value(const json::Value& value) {
  return read_record_value<Annotation>(value, "annotation");
}
base::Result<Annotation, json::Error> Annotation::deserialize(std::string_view text) {
  return read_record_text<Annotation>(text);
}
json::Value Annotation::to_json_value(const Annotation& annotation) { return json::to_value(annotation); }

std::string next_annotation_id(const std::vector<Annotation>& annotations) {
  // The return type is spelled out so that the lambda hands over a reference to the id; a deduced
  // one would copy the string.
  return next_free_id('n', annotations, [](const Annotation& a) -> const std::string& { return a.id; });
}

std::string write_annotations_json(const std::vector<Annotation>& annotations) { return json::to_text(annotations); }

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

using namespace core::drawing;  // NOLINT: the record description below names many members

// The order of the fields is part of the format: an annotation given as an array is read by
// position, and the keys are written in this order. Only `type` must be present. A missing `id`
// reads as empty and is still written, while unset options, empty lists and a false `diameter` are
// left out.
const Record<Annotation>& Mapping<Annotation>::record() {
  static const auto r = Record<Annotation>("Annotation")
                            .field("id", &Annotation::id, kAlways)
                            .field("type", &Annotation::type, kRequired)
                            .field("view", &Annotation::view, kWhenSet)
                            .field("refs", &Annotation::refs, kWhenNotEmpty)
                            .field("text", &Annotation::text, kWhenSet)
                            .field("position", &Annotation::position, kWhenSet)
                            .field("height", &Annotation::height, kWhenSet)
                            .field("sheet", &Annotation::sheet, kWhenSet)
                            .field("dimension", &Annotation::dimension, kWhenSet)
                            .field("characteristic", &Annotation::characteristic, kWhenSet)
                            .field("tolerance", &Annotation::tolerance, kWhenSet)
                            .field("diameter", &Annotation::diameter, kOnlyWhenTrue)
                            .field("modifier", &Annotation::modifier, kWhenSet)
                            .field("datums", &Annotation::datums, kWhenNotEmpty)
                            .field("process", &Annotation::process, kWhenSet)
                            .field("structure", &Annotation::structure, kWhenSet)
                            .field("columns", &Annotation::columns, kWhenNotEmpty)
                            .field("density", &Annotation::density, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json

/*
 * Describes views and section planes to the JSON layer as ordered tables of fields, and hands
 * reading and writing to shared helpers that work from those tables. The order of the entries is
 * part of the format: it sets the order of written keys, the positions in the array form and the
 * key list in refusals.
 */
#include "core/drawing/records/view.hpp"

namespace vantorel::core::drawing {

base::Result<SectionPlane, json::Error> SectionPlane::deserialize(std::string_view text) {
  return read_record_text<SectionPlane>(text);
}

// Refusals come back as one string starting with "invalid" and `place`, with no line or column,
// since a parsed value has lost its position in the text.
base::Result<View, std::string> View::from_json_value(const json::Value& value, std::string_view place) {
  return read_record_value<View>(value, place);
}
base::Result<View, json::Error> View::deserialize(std::string_view text) { return read_record_text<View>(text); }
// The keys of the resulting Value come out sorted by name, not in the order of the table below.
json::Value View::to_json_value(const View& view) { return json::to_value(view); }

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

using namespace core::drawing;  // NOLINT: the record descriptions below name many members

// Only `point` must be given. A missing direction stays vertical and is still written, while
// `flip` is left out when false.
const Record<SectionPlane>& Mapping<SectionPlane>::record() {
  static const auto r = Record<SectionPlane>("SectionPlane")
                            .field("point", &SectionPlane::point, kRequired)
                            .field("direction", &SectionPlane::direction, kAlways)
                            .field("flip", &SectionPlane::flip, kOnlyWhenTrue)
                            .deny_unknown();
  return r;
}

// An empty object is accepted and written as `id` and `type` alone. The other fields are optionals
// for which null means unset; a set false or 0 is still written. New fields belong at the end, or
// existing arrays change meaning.
const Record<View>& Mapping<View>::record() {
  static const auto r = Record<View>("View")
                            .field("id", &View::id, kAlways)
                            .field("type", &View::type, kAlways)
                            .field("orientation", &View::orientation, kWhenSet)
                            .field("position", &View::position, kWhenSet)
                            .field("scale", &View::scale, kWhenSet)
                            .field("showHidden", &View::show_hidden, kWhenSet)
                            .field("showTangent", &View::show_tangent, kWhenSet)
                            .field("showCenterlines", &View::show_centerlines, kWhenSet)
                            .field("label", &View::label, kWhenSet)
                            .field("parent", &View::parent, kWhenSet)
                            .field("center", &View::center, kWhenSet)
                            .field("radius", &View::radius, kWhenSet)
                            .field("plane", &View::plane, kWhenSet)
                            .field("name", &View::name, kWhenSet)
                            .field("sheet", &View::sheet, kWhenSet)
                            .field("explode", &View::explode, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json

/*
 * Turns dimensions and tolerances into JSON and back, from a parsed value or straight from text,
 * and picks ids for new dimensions. The conversion functions hold no parsing of their own: they
 * pass through the json and reading helpers, which follow the two record descriptions at the end,
 * so keys, their order and their presence rules are changed there. A dimension's tolerance is read
 * and written through its own description, nested in the dimension's.
 */
#include "core/drawing/records/dimension.hpp"

#include <algorithm>

#include "core/drawing/records/free_id.hpp"

namespace vantorel::core::drawing {

// Reading the optional rather than a Tolerance makes null a success that holds nothing, so a
// caller tests the result first and then the optional inside it.
base::Result<std::optional<Tolerance>, json::Error> Tolerance::from_json_value(const json::Value& value) {
  return json::from_value<std::optional<Tolerance>>(value);
}
base::Result<std::optional<Tolerance>, json::Error> Tolerance::deserialize(std::string_view text) {
  return json::from_text<std::optional<Tolerance>>(text);
}
void Tolerance::to_json_value(json::Value& dimension, const Tolerance& tolerance) {
  // Anything but an object is left as it was, without an error; an existing tolerance member is
  // replaced.
  if (!dimension.is_object()) return;
  dimension.as_object().insert_or_assign("tolerance", json::to_value(tolerance));
}

base::Result<Dimension, std::string> Dimension::from_json_value(const json::Value& value) {
  return read_record_value<Dimension>(value, "dimension");
}
base::Result<Dimension, json::Error> Dimension::deserialize(std::string_view text) {
  return read_record_text<Dimension>(text);
}
base::Result<std::vector<Dimension>, json::Error> Dimension::deserialize_list(std::string_view text) {
  return json::from_text<std::vector<Dimension>>(text);
}
json::Value Dimension::to_json_value(const Dimension& dimension) { return json::to_value(dimension); }

std::string next_dimension_id(const std::vector<Dimension>& dimensions) {
  // The spelled-out reference return type keeps the lambda from returning a copy of the id.
  return next_free_id('d', dimensions, [](const Dimension& d) -> const std::string& { return d.id; });
}

std::string write_dimensions_json(const std::vector<Dimension>& dimensions) { return json::to_text(dimensions); }

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

using namespace core::drawing;  // NOLINT: the record descriptions below name many members

const Record<Tolerance>& Mapping<Tolerance>::record() {
  // The order of fields is also the order of elements in the array form:
  // ["deviation",null,0.1,-0.05] sets type, leaves value unset, then fills upper and lower.
  static const auto r = Record<Tolerance>("Tolerance")
                            .field("type", &Tolerance::type, kRequired)
                            .field("value", &Tolerance::value, kWhenSet)
                            .field("upper", &Tolerance::upper, kWhenSet)
                            .field("lower", &Tolerance::lower, kWhenSet)
                            .field("fit", &Tolerance::fit, kWhenSet)
                            .field("show", &Tolerance::show, kWhenSet)
                            .field("decimals", &Tolerance::decimals, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<Dimension>& Mapping<Dimension>::record() {
  // A missing id reads as empty and is still written, while a missing view, kind or refs refuses
  // the record.
  static const auto r = Record<Dimension>("Dimension")
                            .field("id", &Dimension::id, kAlways)
                            .field("view", &Dimension::view, kRequired)
                            .field("kind", &Dimension::kind, kRequired)
                            .field("refs", &Dimension::refs, kRequired)
                            .field("value", &Dimension::value, kWhenSet)
                            .field("text", &Dimension::text, kWhenSet)
                            .field("position", &Dimension::position, kWhenSet)
                            .field("decimals", &Dimension::decimals, kWhenSet)
                            .field("axis", &Dimension::axis, kWhenSet)
                            .field("tolerance", &Dimension::tolerance, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json

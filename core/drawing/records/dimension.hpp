#pragma once
// A dimension: one measurement in one view, naming projected edges by their
// ids, with its last measured value, the user's label and placement, and an
// optional tolerance. Keys outside the ten (seven for a tolerance) are
// refused; reading checks the form only (the drawing's validation and the
// tolerance check judge the rest).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/drawing/records/reading.hpp"
#include "core/drawing/records/view.hpp"
#include "core/drawing/records/vocabularies.hpp"

namespace vantorel::core::drawing {

struct Tolerance {
  ToleranceKind type = ToleranceKind::kSymmetric;
  std::optional<double> value;  // symmetric deviation, mm
  std::optional<double> upper;  // signed limit deviations, mm
  std::optional<double> lower;
  std::optional<std::string> fit;  // "H7", "g6", "H7/g6", kept as read
  std::optional<FitDisplay> show;
  std::optional<std::uint8_t> decimals;

  friend bool operator==(const Tolerance&, const Tolerance&) = default;

  // Null gives none; an object or array a tolerance; anything else refused.
  static base::Result<std::optional<Tolerance>, json::Error> from_json_value(const json::Value& value);
  static base::Result<std::optional<Tolerance>, json::Error> deserialize(std::string_view text);
  // Adds the member "tolerance" to the object built from a dimension.
  static void to_json_value(json::Value& dimension, const Tolerance& tolerance);
};

struct Dimension {
  std::string id;
  std::string view;
  DrawingDimensionKind kind = DrawingDimensionKind::kLinear;
  std::vector<std::string> refs;  // edge ids with optional point suffixes
  std::optional<double> value;    // measured: mm, or degrees for an angle
  std::optional<std::string> text;
  std::optional<Pair> position;  // view coordinates
  std::optional<std::uint8_t> decimals;
  std::optional<DimensionAxis> axis;  // ordinates
  std::optional<Tolerance> tolerance;

  friend bool operator==(const Dimension&, const Dimension&) = default;

  static base::Result<Dimension, std::string> from_json_value(const json::Value& value);
  // One dimension from text, and a file's whole "dimensions" array.
  static base::Result<Dimension, json::Error> deserialize(std::string_view text);
  static base::Result<std::vector<Dimension>, json::Error> deserialize_list(std::string_view text);
  static json::Value to_json_value(const Dimension& dimension);
};

// "d" and the smallest whole number from 1 that no dimension's id is.
std::string next_dimension_id(const std::vector<Dimension>& dimensions);

// The "dimensions" array as the drawing file holds it (compact).
std::string write_dimensions_json(const std::vector<Dimension>& dimensions);

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

template <>
struct Mapping<core::drawing::Tolerance> : RecordMapping<core::drawing::Tolerance> {
  static const Record<core::drawing::Tolerance>& record();
};
template <>
struct Mapping<core::drawing::Dimension> : RecordMapping<core::drawing::Dimension> {
  static const Record<core::drawing::Dimension>& record();
};

}  // namespace vantorel::base::json

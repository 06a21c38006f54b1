#pragma once
// The sketch that the sketch solve and sketch edit commands are handed:
// either a whole sketch feature object (an object with a "type" member,
// header and body read as in a part's feature list) or a bare Sketch record
// (any other value: an object without "type", or the array form).
//
// Every refusal is one sentence: "expected a sketch feature, got a <type>"
// for a well-formed feature of another kind, "invalid sketch: <reason>" for
// anything the feature or record reader refused.
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/part/sketch/sketch.hpp"

namespace vantorel::core::part {

struct SketchCommandSketch {
  // The feature's id in the feature form (empty when the object has none);
  // absent in the bare form.
  std::optional<std::string> feature_id;
  Sketch sketch;

  bool operator==(const SketchCommandSketch&) const = default;
};

base::Result<SketchCommandSketch, std::string> read_sketch_command(const base::json::Value& value);

}  // namespace vantorel::core::part

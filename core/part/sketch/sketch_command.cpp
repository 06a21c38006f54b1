/*
 * Reads a command's sketch through the feature reader or the bare record reader, and turns a
 * refusal from either into one sentence.
 */
#include "core/part/sketch/sketch_command.hpp"

#include <utility>
#include <variant>

#include "base/json/json.hpp"
#include "core/part/features/feature.hpp"

namespace vantorel::core::part {

base::Result<SketchCommandSketch, std::string> read_sketch_command(const base::json::Value& value) {
  // Only the presence of "type" chooses the form; its value is the feature
  // reader's to judge.
  if (value.is_object() && value.as_object().contains("type")) {
    auto feature = read_feature(value);
    if (!feature) return base::Err("invalid sketch: " + feature.error());
    Feature& f = feature.value();
    // Null means the feature was read successfully but holds another kind, so its kind can be
    // named.
    Sketch* sketch = feature_body<Sketch>(f.kind);
    if (sketch == nullptr) {
      return base::Err("expected a sketch feature, got a " +
                       std::string(feature_kind_name(f.kind)));
    }
    return SketchCommandSketch{std::move(f.id), std::move(*sketch)};
  }
  auto sketch = base::json::from_value<Sketch>(value);
  if (!sketch) return base::Err("invalid sketch: " + sketch.error().text());
  // No id marks the bare form; a feature without one yields an empty string instead.
  return SketchCommandSketch{std::nullopt, std::move(sketch).value()};
}

}  // namespace vantorel::core::part

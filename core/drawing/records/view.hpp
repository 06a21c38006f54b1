#pragma once
// A view of a drawing: a standard projection in one of seven orientations, a
// section cut from an orthographic standard view, or a detail (a circle of
// another view at its own scale). Keys outside the sixteen are refused;
// reading checks the form only, the drawing's validation judges the rest.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/drawing/records/reading.hpp"
#include "core/drawing/records/scale.hpp"
#include "core/drawing/records/vocabularies.hpp"

namespace vantorel::core::drawing {

// A pair of numbers: sheet millimetres, or model millimetres along a view's
// right and up axes, by the member that holds it.
using Pair = std::array<double, 2>;

// Where a section view cuts its parent; keys outside the three are refused.
struct SectionPlane {
  Pair point{};  // on the cut line, in the parent view's coordinates
  SectionDirection direction = SectionDirection::kVertical;
  bool flip = false;  // look the other way across the cut

  friend bool operator==(const SectionPlane&, const SectionPlane&) = default;

  static base::Result<SectionPlane, json::Error> deserialize(std::string_view text);
};

struct View {
  std::string id;
  ViewKind type = ViewKind::kStandard;
  std::optional<ViewOrientation> orientation;
  std::optional<Pair> position;  // centre on its sheet, sheet mm
  std::optional<Scale> scale;
  std::optional<bool> show_hidden;
  std::optional<bool> show_tangent;
  std::optional<bool> show_centerlines;
  std::optional<std::string> label;
  std::optional<std::string> parent;
  std::optional<Pair> center;    // detail: in the parent's coordinates
  std::optional<double> radius;  // detail: model mm
  std::optional<SectionPlane> plane;
  std::optional<std::string> name;
  std::optional<std::string> sheet;
  std::optional<double> explode;

  friend bool operator==(const View&, const View&) = default;

  // `place` names the value in refusals: "view", "views[2]".
  static base::Result<View, std::string> from_json_value(const json::Value& value, std::string_view place);
  static base::Result<View, json::Error> deserialize(std::string_view text);
  static json::Value to_json_value(const View& view);
};

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

template <>
struct Mapping<core::drawing::SectionPlane> : RecordMapping<core::drawing::SectionPlane> {
  static const Record<core::drawing::SectionPlane>& record();
};
template <>
struct Mapping<core::drawing::View> : RecordMapping<core::drawing::View> {
  static const Record<core::drawing::View>& record();
};

}  // namespace vantorel::base::json

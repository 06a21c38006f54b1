#pragma once
// The free geometry of a sketch: eleven entity kinds, each a plain record
// tagged by "type" in JSON ({"type": "line", "id": "l1", ...}, or the array
// form ["line", "l1", [0, 0], [60, 0]]).
//
// Entity coordinates are plain doubles in the sketch plane's (u, v) frame,
// never expressions: they are the geometry as last saved and the sketch
// solver's starting values. The readers check shape only; whether a radius
// is positive or a spline can be built is judged when the sketch's curves
// are made.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/mapping.hpp"

namespace vantorel::core::part {

// [u, v] in sketch-plane millimetres.
using SketchPoint = std::array<double, 2>;

// The model edge an entity follows: the edge of `body` (absent: the last
// body at that point of regeneration) nearest to the model point `edge`.
struct ProjectedRef {
  std::array<double, 3> edge{};
  std::optional<std::string> body;

  bool operator==(const ProjectedRef&) const = default;
};

struct PointEntity {
  std::string id;
  SketchPoint at{};
  bool construction = false;
  std::optional<ProjectedRef> projected;

  bool operator==(const PointEntity&) const = default;
};

struct LineEntity {
  std::string id;
  SketchPoint start{};
  SketchPoint end{};
  bool construction = false;
  std::optional<ProjectedRef> projected;

  bool operator==(const LineEntity&) const = default;
};

// Counter-clockwise about `center` from `start` to the direction of `end`;
// the radius is |start - center|.
struct ArcEntity {
  std::string id;
  SketchPoint center{};
  SketchPoint start{};
  SketchPoint end{};
  bool construction = false;
  std::optional<ProjectedRef> projected;

  bool operator==(const ArcEntity&) const = default;
};

struct CircleEntity {
  std::string id;
  SketchPoint center{};
  double radius = 0.0;
  bool construction = false;
  std::optional<ProjectedRef> projected;

  bool operator==(const CircleEntity&) const = default;
};

// fit: a C2 cubic through the points; control: the points are a B-spline's
// control polygon.
enum class SplineKind { kFit, kControl };

struct SplineEntity {
  std::string id;
  std::vector<SketchPoint> points;
  SplineKind kind = SplineKind::kFit;
  std::optional<std::uint32_t> degree;
  std::optional<std::vector<double>> knots;
  std::optional<std::vector<double>> weights;
  bool closed = false;
  std::optional<SketchPoint> start_tangent;
  std::optional<SketchPoint> end_tangent;
  bool construction = false;
  std::optional<ProjectedRef> projected;

  bool operator==(const SplineEntity&) const = default;
};

// `major` is the end of the major semi-axis; the minor axis is the major
// one turned 90° counter-clockwise.
struct EllipseEntity {
  std::string id;
  SketchPoint center{};
  SketchPoint major{};
  double minor_radius = 0.0;
  bool construction = false;

  bool operator==(const EllipseEntity&) const = default;
};

// Only the eccentric angles of `start` and `end` are used.
struct EllipticalArcEntity {
  std::string id;
  SketchPoint center{};
  SketchPoint major{};
  double minor_radius = 0.0;
  SketchPoint start{};
  SketchPoint end{};
  bool construction = false;

  bool operator==(const EllipticalArcEntity&) const = default;
};

// `start` and `end` are the centres of the two end arcs.
struct SlotEntity {
  std::string id;
  SketchPoint start{};
  SketchPoint end{};
  double width = 0.0;
  bool construction = false;

  bool operator==(const SlotEntity&) const = default;
};

struct ArcSlotEntity {
  std::string id;
  SketchPoint center{};
  SketchPoint start{};
  SketchPoint end{};
  double width = 0.0;
  bool construction = false;

  bool operator==(const ArcSlotEntity&) const = default;
};

enum class TextFont { kSans, kMono };
enum class TextAlign { kLeft, kCenter, kRight };

// One line of text anchored on its baseline at `at`; `angle` in degrees.
struct TextEntity {
  std::string id;
  SketchPoint at{};
  std::string text;
  double height = 0.0;
  TextFont font = TextFont::kSans;
  bool bold = false;
  bool italic = false;
  double angle = 0.0;
  TextAlign align = TextAlign::kLeft;
  double spacing = 0.0;
  bool construction = false;

  bool operator==(const TextEntity&) const = default;
};

// A rational quadratic Bézier arc; the weight of `control` is rho / (1 - rho).
struct ConicEntity {
  std::string id;
  SketchPoint start{};
  SketchPoint end{};
  SketchPoint control{};
  double rho = 0.0;
  bool construction = false;

  bool operator==(const ConicEntity&) const = default;
};

// The alternatives stand in the order of the kinds' position numbers, which
// a tag may give instead of the name ("type": 1 is a line).
using SketchEntity =
    std::variant<PointEntity, LineEntity, ArcEntity, CircleEntity, SplineEntity, EllipseEntity,
                 EllipticalArcEntity, SlotEntity, ArcSlotEntity, TextEntity, ConicEntity>;

// The "type" name of the entity's kind: "point", "elliptical_arc", ...
std::string_view entity_type_name(const SketchEntity& entity);
const std::string& entity_id(const SketchEntity& entity);

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::SplineKind> : UnitEnumMapping<core::part::SplineKind> {
  static const UnitEnum<core::part::SplineKind>& description();
};
template <>
struct Mapping<core::part::TextFont> : UnitEnumMapping<core::part::TextFont> {
  static const UnitEnum<core::part::TextFont>& description();
};
template <>
struct Mapping<core::part::TextAlign> : UnitEnumMapping<core::part::TextAlign> {
  static const UnitEnum<core::part::TextAlign>& description();
};

#define VANTOREL_SKETCH_RECORD(T)                                \
  template <>                                                    \
  struct Mapping<core::part::T> : RecordMapping<core::part::T> { \
    static const Record<core::part::T>& record();                \
  }
VANTOREL_SKETCH_RECORD(ProjectedRef);
VANTOREL_SKETCH_RECORD(PointEntity);
VANTOREL_SKETCH_RECORD(LineEntity);
VANTOREL_SKETCH_RECORD(ArcEntity);
VANTOREL_SKETCH_RECORD(CircleEntity);
VANTOREL_SKETCH_RECORD(SplineEntity);
VANTOREL_SKETCH_RECORD(EllipseEntity);
VANTOREL_SKETCH_RECORD(EllipticalArcEntity);
VANTOREL_SKETCH_RECORD(SlotEntity);
VANTOREL_SKETCH_RECORD(ArcSlotEntity);
VANTOREL_SKETCH_RECORD(TextEntity);
VANTOREL_SKETCH_RECORD(ConicEntity);
#undef VANTOREL_SKETCH_RECORD

template <>
struct Mapping<core::part::SketchEntity> : EnumMapping<core::part::SketchEntity> {
  static const Enum<core::part::SketchEntity>& description();
};

}  // namespace vantorel::base::json

/*
 * Takes sketch reference strings apart, answers which point names an entity kind offers, and
 * describes constraints to the JSON layer. The two halves of a reference check are separate:
 * parse_sketch_ref splits "l1.end" by its text alone, and entity_offers_point judges "end" once
 * the caller knows the kind of l1. A parsed reference is therefore not yet known to name existing
 * geometry. The point tables are compile-time constants, and the JSON descriptions are
 * function-local statics, built on first use and handed out by reference.
 */
#include "core/part/sketch/constraints.hpp"

#include <array>
#include <charconv>

#include "core/part/values/writing.hpp"

namespace vantorel::core::part {
namespace {

constexpr std::array<std::string_view, 0> kNoPoints{};
constexpr std::array<std::string_view, 2> kEnds{"start", "end"};
constexpr std::array<std::string_view, 3> kEndsAndCenter{"start", "end", "center"};
constexpr std::array<std::string_view, 1> kCenter{"center"};
constexpr std::array<std::string_view, 2> kCenterMajor{"center", "major"};
constexpr std::array<std::string_view, 4> kEllipticalArc{"start", "end", "center", "major"};
constexpr std::array<std::string_view, 1> kAt{"at"};
constexpr std::array<std::string_view, 3> kConic{"start", "end", "control"};

struct KindPoints {
  std::string_view kind;
  std::span<const std::string_view> points;
};

// The spans view the constexpr arrays above, which have static storage, so they stay valid
// wherever they are returned. The array length is spelled out and must grow with a new row, or the
// table won't compile.
constexpr std::array<KindPoints, 11> kPointsByKind{{
    {"point", kNoPoints},
    {"line", kEnds},
    {"arc", kEndsAndCenter},
    {"circle", kCenter},
    {"spline", kEnds},
    {"ellipse", kCenterMajor},
    {"elliptical_arc", kEllipticalArc},
    {"slot", kEnds},
    {"arc_slot", kEndsAndCenter},
    {"text", kAt},
    {"conic", kConic},
}};

// "p<n>" with n a decimal index below `count`, without sign or leading zero.
bool is_spline_point(std::string_view point, std::size_t count) {
  if (point.size() < 2 || point[0] != 'p') return false;
  const std::string_view digits = point.substr(1);
  // One spelling per index: "p0" has a single digit and passes, "p01" is refused here.
  if (digits.size() > 1 && digits[0] == '0') return false;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // from_chars takes no sign for an unsigned type and reports overflow through `error`; the `end`
  // test refuses trailing text such as "p1x". With `count` 3, "p2" passes and "p3" fails.
  return error == std::errc() && end == digits.data() + digits.size() && index < count;
}

}  // namespace

SketchRef parse_sketch_ref(std::string_view text) {
  // The built-in names are matched against the whole text, with case, before the search for a dot:
  // "Origin" becomes an entity name.
  if (text == "origin") return {SketchRef::Kind::kOrigin, {}, {}};
  if (text == "x_axis") return {SketchRef::Kind::kXAxis, {}, {}};
  if (text == "y_axis") return {SketchRef::Kind::kYAxis, {}, {}};
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return {SketchRef::Kind::kEntity, text, {}};
  // "a.b.c" splits into "a" and "b.c". When the dot is last, substr starts at the very end, which
  // is allowed, and `point` is empty.
  return {SketchRef::Kind::kEntityPoint, text.substr(0, dot), text.substr(dot + 1)};
}

std::span<const std::string_view> entity_point_names(std::string_view entity_kind) {
  for (const KindPoints& k : kPointsByKind) {
    if (k.kind == entity_kind) return k.points;
  }
  // An unknown kind gets the same empty answer as "point", so a caller can't tell them apart from
  // the result.
  return kNoPoints;
}

bool entity_offers_point(std::string_view entity_kind, std::string_view point,
                         std::size_t spline_points) {
  for (std::string_view name : entity_point_names(entity_kind)) {
    if (name == point) return true;
  }
  // Only splines have numbered points. With the default `spline_points` of 0 no index is below the
  // count, so each "p<n>" is refused.
  return entity_kind == "spline" && is_spline_point(point, spline_points);
}

}  // namespace vantorel::core::part

namespace vantorel::base::json {

using core::part::ConstraintKind;
using core::part::SketchConstraint;

const UnitEnum<ConstraintKind>& Mapping<ConstraintKind>::description() {
  static const UnitEnum<ConstraintKind> e("ConstraintKind",
                                          {
                                              {"coincident", ConstraintKind::kCoincident},
                                              {"horizontal", ConstraintKind::kHorizontal},
                                              {"vertical", ConstraintKind::kVertical},
                                              {"parallel", ConstraintKind::kParallel},
                                              {"perpendicular", ConstraintKind::kPerpendicular},
                                              {"tangent", ConstraintKind::kTangent},
                                              {"equal", ConstraintKind::kEqual},
                                              {"midpoint", ConstraintKind::kMidpoint},
                                              {"concentric", ConstraintKind::kConcentric},
                                              {"fix", ConstraintKind::kFix},
                                              {"symmetric", ConstraintKind::kSymmetric},
                                              {"point_on_line", ConstraintKind::kPointOnLine},
                                              {"point_on_circle", ConstraintKind::kPointOnCircle},
                                              {"curvature", ConstraintKind::kCurvature},
                                          });
  return e;
}

// The order of the fields is part of the format: it sets the order of written keys and the
// positions in the array form, [id, type, refs].
const Record<SketchConstraint>& Mapping<SketchConstraint>::record() {
  using core::part::kAlways;
  using core::part::kWhenSet;
  static const auto r = Record<SketchConstraint>("SketchConstraint")
                            .field("id", &SketchConstraint::id, kWhenSet)
                            .field("type", &SketchConstraint::type, kAlways)
                            .field("refs", &SketchConstraint::refs, kAlways)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json

/*
 * Turns reference text such as "l1.start" into the inputs that sketch equations are built from.
 * resolve_ref does the parsing: a fixed datum name, a bare entity id, or an id with a point name
 * after a dot, each ending as one alternative of ResolvedRef. The point and line resolvers narrow
 * that result to one shape or return an error text. The push functions then append the inputs to
 * an equation in a fixed order and hand back their positions. References hold variable indices,
 * not coordinates, so they do not depend on the current solution.
 */
#include "core/sketch/solver/references.hpp"

#include <charconv>
#include <limits>

namespace vantorel::core::sketch {
namespace {

using base::Err;

// Fixed inputs carry no variable index, so the diagnosis skips them when it gathers a row's
// entries: a constraint to the origin or an axis adds no unknown.
InputPoint constant_point(double x, double y) {
  return {EquationInput::fixed(x), EquationInput::fixed(y)};
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// "p" + an optional single "+" + decimal digits that fit a machine word.
std::optional<std::size_t> spline_point_index(std::string_view name) {
  // The length check also makes digits[0] below valid, since at least one character follows the
  // 'p'.
  if (name.size() < 2 || name[0] != 'p') return std::nullopt;
  std::string_view digits = name.substr(1);
  // One sign only: "p+3" gives 3, while "p++3" leaves "+3" and fails the digit test.
  if (digits[0] == '+') digits = digits.substr(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::size_t index = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // A number too large for std::size_t ends here with an out-of-range error, so it never wraps to
  // a valid index.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return index;
}

// The named point of an entity, or nothing when the kind does not offer it.
struct NamedPoint {
  std::string_view name;
  std::optional<VarPoint> operator()(const PointVars&) const { return std::nullopt; }
  std::optional<VarPoint> operator()(const LineVars& v) const { return ends(v.start, v.end); }
  std::optional<VarPoint> operator()(const ArcVars& v) const {
    if (name == "center") return v.center;
    return ends(v.start, v.end);
  }
  std::optional<VarPoint> operator()(const CircleVars& v) const {
    if (name == "center") return v.center;
    return std::nullopt;
  }
  std::optional<VarPoint> operator()(const SplineVars& v) const {
    // Needs a spline with at least one point; front() and back() are undefined on an empty list.
    if (name == "start") return v.points.front();
    if (name == "end") return v.points.back();
    const auto index = spline_point_index(name);
    // With four points "p3" names the same point as "end", and "p4" names nothing.
    if (index && *index < v.points.size()) return v.points[*index];
    return std::nullopt;
  }
  std::optional<VarPoint> operator()(const EllipseVars& v) const {
    if (name == "center") return v.center;
    if (name == "major") return v.major;
    return std::nullopt;
  }
  std::optional<VarPoint> operator()(const EllipticalArcVars& v) const {
    if (name == "center") return v.center;
    if (name == "major") return v.major;
    return ends(v.start, v.end);
  }
  std::optional<VarPoint> operator()(const SlotVars& v) const { return ends(v.start, v.end); }
  std::optional<VarPoint> operator()(const ArcSlotVars& v) const {
    if (name == "center") return v.center;
    return ends(v.start, v.end);
  }
  std::optional<VarPoint> operator()(const TextVars& v) const {
    if (name == "at") return v.at;
    return std::nullopt;
  }
  std::optional<VarPoint> operator()(const ConicVars& v) const {
    if (name == "control") return v.control;
    return ends(v.start, v.end);
  }

  // Shared last step for kinds with two ends; they test their own extra names first, because a
  // miss here is final.
  std::optional<VarPoint> ends(const VarPoint& start, const VarPoint& end) const {
    if (name == "start") return start;
    if (name == "end") return end;
    return std::nullopt;
  }
};

// In the order of the entity kinds.
constexpr std::string_view kPointNameLists[] = {
    "none (use the point id itself)",
    "start, end",
    "start, end, center",
    "center",
    "start, end, p0, p1, ... (the spline points)",
    "center, major",
    "start, end, center, major",
    "start, end",
    "start, end, center",
    "at",
    "start, end, control",
};

// What an entity stands for when no point is named. Kinds are reduced to a few shapes, so a
// constraint written for a line or circle also accepts slots and arcs.
ResolvedRef bare_entity(const EntityVariables& vars, std::size_t index) {
  struct Bare {
    // Copied in because a local struct cannot read the enclosing function's parameters; only the
    // curve kinds use it.
    std::size_t index;
    ResolvedRef operator()(const PointVars& v) const { return PointRef{input_point(v.at)}; }
    ResolvedRef operator()(const LineVars& v) const {
      return LineRef{input_point(v.start), input_point(v.end)};
    }
    ResolvedRef operator()(const ArcVars& v) const {
      // An arc's radius is given as the distance from center to start, four inputs, whereas a
      // circle's is a single variable.
      return CircleRef{input_point(v.center), RadiusBetween{input_point(v.center), input_point(v.start)}};
    }
    ResolvedRef operator()(const CircleVars& v) const {
      return CircleRef{input_point(v.center), RadiusValue{EquationInput::variable(v.radius)}};
    }
    ResolvedRef operator()(const SplineVars&) const { return CurveRef{index}; }
    ResolvedRef operator()(const EllipseVars& v) const {
      return EllipseRef{input_point(v.center), input_point(v.major),
                        EquationInput::variable(v.minor_radius)};
    }
    ResolvedRef operator()(const EllipticalArcVars& v) const {
      return EllipseRef{input_point(v.center), input_point(v.major),
                        EquationInput::variable(v.minor_radius)};
    }
    // The width is not part of the reference; slot_width_variable supplies it separately.
    ResolvedRef operator()(const SlotVars& v) const {
      return LineRef{input_point(v.start), input_point(v.end)};
    }
    ResolvedRef operator()(const ArcSlotVars& v) const {
      return CircleRef{input_point(v.center), RadiusBetween{input_point(v.center), input_point(v.start)}};
    }
    ResolvedRef operator()(const TextVars& v) const { return PointRef{input_point(v.at)}; }
    ResolvedRef operator()(const ConicVars&) const { return CurveRef{index}; }
  };
  return std::visit(Bare{index}, vars);
}

}  // namespace

InputPoint input_point(const VarPoint& p) {
  return {EquationInput::variable(p.x), EquationInput::variable(p.y)};
}

std::pair<double, double> point_now(const InputPoint& p, std::span<const double> values) {
  return {input_value(p.x, values), input_value(p.y, values)};
}

base::Result<std::size_t, std::string> find_entity_index(const SketchSystem& system,
                                                         std::string_view id) {
  const auto it = system.entity_index.find(id);
  if (it == system.entity_index.end()) return Err("unknown sketch entity " + quoted(id));
  return it->second;
}

RefResult resolve_ref(const SketchSystem& system, std::string_view text) {
  // Datum names are matched before the entity lookup and only as the whole text, so they hide a
  // bare entity of the same id.
  if (text == "origin") return ResolvedRef{PointRef{constant_point(0.0, 0.0)}};
  if (text == "x_axis") return ResolvedRef{LineRef{constant_point(0.0, 0.0), constant_point(1.0, 0.0)}};
  if (text == "y_axis") return ResolvedRef{LineRef{constant_point(0.0, 0.0), constant_point(0.0, 1.0)}};
  // Splits at the first dot: "a.b.c" looks up "a" and asks it for "b.c", which no kind offers.
  // Without a dot, substr takes the whole text as the id.
  const std::size_t dot = text.find('.');
  const std::string_view id = text.substr(0, dot);
  auto index = find_entity_index(system, id);
  if (!index) return Err(index.error());
  const EntityVariables& vars = system.entity_vars[*index];
  if (dot == std::string_view::npos) return bare_entity(vars, *index);
  const std::string_view name = text.substr(dot + 1);
  if (const auto p = std::visit(NamedPoint{name}, vars)) return ResolvedRef{PointRef{input_point(*p)}};
  // The list is picked by variant index, so kPointNameLists must keep the order of the
  // EntityVariables alternatives; a new kind needs an entry at its own place.
  return Err(quoted(text) + ": no such point (valid for " + quoted(id) + ": " +
             std::string(kPointNameLists[vars.index()]) + ")");
}

base::Result<InputPoint, std::string> resolve_point_ref(const SketchSystem& system,
                                                        std::string_view text) {
  auto ref = resolve_ref(system, text);
  if (!ref) return Err(ref.error());
  const std::string t(text);
  if (const auto* p = std::get_if<PointRef>(&*ref)) return p->point;
  if (std::holds_alternative<LineRef>(*ref))
    return Err("'" + t + "' is a line; use '" + t + ".start' or '" + t + ".end'");
  if (std::holds_alternative<CurveRef>(*ref))
    return Err("'" + t + "' is a curve; use '" + t + ".start' or '" + t + ".end'");
  // Only circle and ellipse shapes are left here, and each kind that produces them offers
  // "center".
  return Err("'" + t + "' is a curve; use '" + t + ".center'");
}

base::Result<LineRef, std::string> resolve_line_ref(const SketchSystem& system,
                                                    std::string_view text) {
  auto ref = resolve_ref(system, text);
  if (!ref) return Err(ref.error());
  if (const auto* l = std::get_if<LineRef>(&*ref)) return *l;
  // An ellipse serves as the line from its centre to its major point, so direction constraints act
  // on its major axis.
  if (const auto* e = std::get_if<EllipseRef>(&*ref)) return LineRef{e->centre, e->major};
  return Err(quoted(text) + " is not a line");
}

// Only the position of x is returned, so y has to be the very next push.
Pos push_input_point(EquationInputs& inputs, const InputPoint& point) {
  const Pos p = inputs.push(point.x);
  inputs.push(point.y);
  return p;
}

RadiusPositions push_radius_inputs(EquationInputs& inputs, const CircleRadius& radius) {
  if (const auto* v = std::get_if<RadiusValue>(&radius))
    return RadiusPositions::of_value(inputs.push(v->input));
  const auto& b = std::get<RadiusBetween>(radius);
  // Separate statements fix the order centre, then rim; as arguments of one call their order would
  // be unspecified. A centre the equation already holds may be pushed again, as the diagnosis sums
  // partials that fall on the same column.
  const Pos c = push_input_point(inputs, b.centre);
  const Pos r = push_input_point(inputs, b.rim);
  return RadiusPositions::between(c, r);
}

// Looks up the whole text, without splitting at a dot. An unknown id and an entity without a width
// both give nothing, so a caller needing an error text must get it elsewhere.
std::optional<std::size_t> slot_width_variable(const SketchSystem& system, std::string_view text) {
  const auto it = system.entity_index.find(text);
  if (it == system.entity_index.end()) return std::nullopt;
  const EntityVariables& vars = system.entity_vars[it->second];
  if (const auto* s = std::get_if<SlotVars>(&vars)) return s->width;
  if (const auto* s = std::get_if<ArcSlotVars>(&vars)) return s->width;
  return std::nullopt;
}

}  // namespace vantorel::core::sketch

/*
 * Solves a sketch, with or without a drag in progress. `SketchSolver::solve` builds the equation
 * system, lets the drag overwrite start values and record pins, and tries the pins as extra
 * equations. If that does not converge, it solves without them but with the dragged unknowns
 * weighted. The result is diagnosed without the pins and written back into copies of the entities.
 * The steps share the system and the working values, so their order matters: pins have to be in
 * place before the drag group and the group masks are made.
 */
#include "core/sketch/solver/sketch_solver.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/sketch/solver/cluster_solve.hpp"
#include "core/sketch/solver/references.hpp"

namespace vantorel::core::sketch {
namespace {

using base::Err;
using part::SketchPoint;

using DragResult = base::Result<void, std::string>;

// The working values, the weights and the pins of one solve's drag.
struct DragPins {
  // Refers to the vector `solve` works on, so every pin also moves the starting point of the
  // solve.
  std::vector<double>& values;
  // One weight per geometry variable, indexed like `values`; it stays 1 for variables the drag
  // leaves alone.
  std::vector<double> weights;
  std::vector<std::pair<std::size_t, double>> pins;

  // Records the target three ways: as the start value, as a weight for the fallback solve, and in
  // the list from which the hard pin equations are made.
  void pin(std::size_t variable, double target) {
    values[variable] = target;
    weights[variable] = kPinnedWeight;
    pins.emplace_back(variable, target);
  }
  void pin(const VarPoint& p, double x, double y) {
    pin(p.x, x);
    pin(p.y, y);
  }
  // Reads the working values, so after a pin it returns the pinned position. Callers that need the
  // old position must read it first.
  SketchPoint at(const VarPoint& p) const { return {values[p.x], values[p.y]}; }
  // Relative to the current position, so translating the same point twice moves it twice.
  void translate(const VarPoint& p, double dx, double dy) {
    const SketchPoint now = at(p);
    pin(p, now[0] + dx, now[1] + dy);
  }
};

// Drags a whole entity: a point goes to the pointer, an arc or circle
// follows it radially, every other kind moves by pointer − anchor.
struct WholeEntityDrag {
  DragPins& pins;
  const DragSpec& drag;

  double px() const { return drag.point[0]; }
  double py() const { return drag.point[1]; }
  // The grab point, when given, keeps the entity from jumping to the pointer: grabbed at (2, 0)
  // with the pointer at (5, 1), everything moves by (3, 1) wherever its own reference point lies.
  SketchPoint anchor(const SketchPoint& fallback) const { return drag.grab ? *drag.grab : fallback; }
  void translate(std::initializer_list<VarPoint> points, const SketchPoint& default_anchor) {
    // Taken once before the loop, so every point gets the same shift and the shape is kept.
    const SketchPoint a = anchor(default_anchor);
    const double dx = px() - a[0];
    const double dy = py() - a[1];
    for (const VarPoint& p : points) pins.translate(p, dx, dy);
  }

  void operator()(const PointVars& v) { pins.pin(v.at, px(), py()); }
  void operator()(const LineVars& v) {
    const SketchPoint s = pins.at(v.start);
    const SketchPoint e = pins.at(v.end);
    translate({v.start, v.end}, {(s[0] + e[0]) * 0.5, (s[1] + e[1]) * 0.5});
  }
  void operator()(const ArcVars& v) {
    const SketchPoint c = pins.at(v.center);
    const SketchPoint s = pins.at(v.start);
    const SketchPoint e = pins.at(v.end);
    // The ratio of the pointer's distance to the start point's distance from the centre. With the
    // centre at (0, 0), the start at (2, 0) and the pointer at (6, 0) it is 3, and the start goes
    // to (6, 0). The lower bounds keep the arc from shrinking to nothing and the division from
    // hitting zero when the start lies on the centre.
    const double factor = std::fmax(std::hypot(px() - c[0], py() - c[1]), kDragMinRadius) /
                          std::fmax(std::hypot(s[0] - c[0], s[1] - c[1]), kDragMinRay);
    pins.pin(v.start, c[0] + (s[0] - c[0]) * factor, c[1] + (s[1] - c[1]) * factor);
    // The end is scaled by the start's factor, so both keep their angles. The centre is not pinned
    // and may still move in the solve.
    pins.pin(v.end, c[0] + (e[0] - c[0]) * factor, c[1] + (e[1] - c[1]) * factor);
  }
  void operator()(const CircleVars& v) {
    const SketchPoint c = pins.at(v.center);
    pins.pin(v.radius, std::fmax(std::hypot(px() - c[0], py() - c[1]), kDragMinRadius));
  }
  // Tangent handles are left out on purpose: they are vectors from the curve's ends, so a
  // translation does not change them.
  void operator()(const SplineVars& v) {
    const SketchPoint a = anchor(pins.at(v.points.front()));
    for (const VarPoint& p : v.points) pins.translate(p, px() - a[0], py() - a[1]);
  }
  // Only points are pinned. The minor radius, like the widths of the slots below, stays free for
  // the solver.
  void operator()(const EllipseVars& v) { translate({v.center, v.major}, pins.at(v.center)); }
  void operator()(const EllipticalArcVars& v) {
    translate({v.center, v.major, v.start, v.end}, pins.at(v.center));
  }
  void operator()(const SlotVars& v) { translate({v.start, v.end}, pins.at(v.start)); }
  void operator()(const ArcSlotVars& v) {
    translate({v.center, v.start, v.end}, pins.at(v.center));
  }
  void operator()(const TextVars& v) { translate({v.at}, pins.at(v.at)); }
  void operator()(const ConicVars& v) {
    translate({v.start, v.end, v.control}, pins.at(v.start));
  }
};

// Turns the drag into pins. A bare id moves the whole entity, a spline's tangent handle is set
// relative to its end, and any other dotted text must resolve to a reference. Errors are returned
// before anything is solved.
DragResult apply_drag(const SketchSystem& system, const DragSpec& drag, DragPins& pins) {
  // Checked first, so that no NaN or infinity gets into the working values.
  if (!std::isfinite(drag.point[0]) || !std::isfinite(drag.point[1]))
    return Err(std::string("drag point must be finite"));
  const std::string& id = drag.entity_id;
  const std::size_t dot = id.find('.');
  if (dot == std::string::npos) {
    auto index = find_entity_index(system, id);
    if (!index) return Err(index.error());
    std::visit(WholeEntityDrag{pins, drag}, system.entity_vars[*index]);
    return {};
  }
  const std::string_view prefix = std::string_view(id).substr(0, dot);
  const std::string_view suffix = std::string_view(id).substr(dot + 1);
  const auto it = system.entity_index.find(prefix);
  // Handles are vectors and not points, so they are dealt with before the general resolver. When
  // the entity is no spline, control falls through and `resolve_ref` decides what the text means.
  if (it != system.entity_index.end() && (suffix == "startTangent" || suffix == "endTangent")) {
    if (const auto* spline = std::get_if<SplineVars>(&system.entity_vars[it->second])) {
      const bool start = suffix == "startTangent";
      const std::optional<VarPoint>& handle = start ? spline->start_tangent : spline->end_tangent;
      if (!handle)
        return Err("spline '" + std::string(prefix) + "' has no " + std::string(suffix) + " handle");
      const SketchPoint end = pins.at(start ? spline->points.front() : spline->points.back());
      // Stores the handle as an offset from its end: with the end at (1, 1) and the pointer at (3,
      // 2) the handle becomes (2, 1).
      pins.pin(*handle, drag.point[0] - end[0], drag.point[1] - end[1]);
      return {};
    }
  }
  auto ref = resolve_ref(system, id);
  if (!ref) return Err(ref.error());
  if (const auto* p = std::get_if<PointRef>(&*ref)) {
    // A reference that is not a point, or a point with a constant coordinate, leaves no pins. The
    // call still succeeds and the sketch is solved as if nothing were dragged.
    if (p->point.x.is_variable && p->point.y.is_variable) {
      pins.pin(p->point.x.index, drag.point[0]);
      pins.pin(p->point.y.index, drag.point[1]);
    }
  }
  return {};
}

// Overwrites an entity's geometry from the solved values; sizes are written
// as magnitudes (a radius, minor radius or width that crossed zero flips
// the geometry's side, which the next build re-picks). `moved` is set when
// a value written differs in any bit from the one it replaces.
struct WriteBack {
  std::span<const double> v;
  const EntityVariables& vars;
  // A reference, so the const call operators can report through it. It is only ever set here,
  // never cleared, and so adds up over all entities.
  bool& moved;

  void put(double& field, double value) const {
    // Compares bits and not values: going from 0.0 to −0.0 counts as a move, while a NaN with the
    // same bits does not.
    if (std::bit_cast<std::uint64_t>(field) != std::bit_cast<std::uint64_t>(value)) moved = true;
    field = value;
  }
  void put(SketchPoint& field, const VarPoint& p) const {
    put(field[0], v[p.x]);
    put(field[1], v[p.y]);
  }
  void put(std::optional<SketchPoint>& field, const VarPoint& p) const {
    // A handle the entity lacked is created first, which counts as a change whatever values
    // follow.
    if (!field) {
      moved = true;
      field.emplace();
    }
    put(*field, p);
  }

  void operator()(part::PointEntity& e) const { put(e.at, std::get<PointVars>(vars).at); }
  void operator()(part::LineEntity& e) const {
    const auto& l = std::get<LineVars>(vars);
    put(e.start, l.start);
    put(e.end, l.end);
  }
  void operator()(part::ArcEntity& e) const {
    const auto& a = std::get<ArcVars>(vars);
    put(e.center, a.center);
    put(e.start, a.start);
    put(e.end, a.end);
  }
  void operator()(part::CircleEntity& e) const {
    const auto& c = std::get<CircleVars>(vars);
    put(e.center, c.center);
    put(e.radius, std::fabs(v[c.radius]));
  }
  void operator()(part::SplineEntity& e) const {
    const auto& s = std::get<SplineVars>(vars);
    if (e.points.size() != s.points.size()) {
      moved = true;
      e.points.resize(s.points.size());
    }
    for (std::size_t i = 0; i < s.points.size(); ++i) put(e.points[i], s.points[i]);
    // When the system has no variables for a handle, the entity keeps what it had.
    if (s.start_tangent) put(e.start_tangent, *s.start_tangent);
    if (s.end_tangent) put(e.end_tangent, *s.end_tangent);
  }
  void operator()(part::EllipseEntity& e) const {
    const auto& s = std::get<EllipseVars>(vars);
    put(e.center, s.center);
    put(e.major, s.major);
    put(e.minor_radius, std::fabs(v[s.minor_radius]));
  }
  void operator()(part::EllipticalArcEntity& e) const {
    const auto& s = std::get<EllipticalArcVars>(vars);
    put(e.center, s.center);
    put(e.major, s.major);
    put(e.minor_radius, std::fabs(v[s.minor_radius]));
    put(e.start, s.start);
    put(e.end, s.end);
  }
  void operator()(part::SlotEntity& e) const {
    const auto& s = std::get<SlotVars>(vars);
    put(e.start, s.start);
    put(e.end, s.end);
    put(e.width, std::fabs(v[s.width]));
  }
  void operator()(part::ArcSlotEntity& e) const {
    const auto& s = std::get<ArcSlotVars>(vars);
    put(e.center, s.center);
    put(e.start, s.start);
    put(e.end, s.end);
    put(e.width, std::fabs(v[s.width]));
  }
  void operator()(part::TextEntity& e) const { put(e.at, std::get<TextVars>(vars).at); }
  void operator()(part::ConicEntity& e) const {
    const auto& s = std::get<ConicVars>(vars);
    put(e.start, s.start);
    put(e.end, s.end);
    put(e.control, s.control);
  }
};

bool is_projected(const part::SketchEntity& e) {
  return std::visit(
      [](const auto& x) {
        // Not every entity kind has a `projected` member. The check happens at compile time, and
        // kinds without it count as not projected.
        if constexpr (requires { x.projected; }) {
          return x.projected.has_value();
        } else {
          return false;
        }
      },
      e);
}

// The entities with the solved values; `moved` tells whether any differs
// from the sketch's own. Unless `always`, none are given back while none
// has moved: those before the first that moved are then its own, as they
// equal them bit for bit.
std::vector<part::SketchEntity> write_back(const part::Sketch& sketch, const SketchSystem& system,
                                           std::span<const double> values, bool always, bool& moved) {
  std::vector<part::SketchEntity> out;
  // The shorter length guards the indexing. A difference in count already means the result is not
  // the sketch's own, so `moved` starts out true.
  const std::size_t n = std::min(sketch.entities.size(), system.entity_vars.size());
  moved = n != sketch.entities.size();
  if (always || moved) out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    part::SketchEntity copy = sketch.entities[k];
    // Projected entities are copied through unchanged. The kinds must agree because `WriteBack`
    // reads the variables with `std::get`, which throws on another alternative.
    if (!is_projected(copy) && copy.index() == system.entity_vars[k].index())
      std::visit(WriteBack{values, system.entity_vars[k], moved}, copy);
    if (!always && !moved) continue;
    // Runs once, at the first entity that moved, to fill in the ones skipped before it. If entity
    // 3 of 5 is the first to move, entities 0 to 2 are copied from the sketch, then 3 and 4 are
    // appended, since `moved` stays true.
    if (out.size() < k) {
      out.reserve(n);
      out.insert(out.end(), sketch.entities.begin() + static_cast<std::ptrdiff_t>(out.size()),
                 sketch.entities.begin() + static_cast<std::ptrdiff_t>(k));
    }
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace

std::string_view sketch_solve_status_name(SketchSolveStatus status) {
  switch (status) {
    case SketchSolveStatus::kFullyConstrained: return "fully_constrained";
    case SketchSolveStatus::kUnderConstrained: return "under_constrained";
    case SketchSolveStatus::kOverConstrained: return "over_constrained";
    case SketchSolveStatus::kFailed: return "failed";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, a compiler can
  // warn about a status that has no name.
  return "failed";
}

std::string sketch_unsatisfiable_error() { return "the sketch constraints cannot be satisfied"; }

base::Result<SketchSolveResult, std::string> SketchSolver::solve(
    const part::Sketch& sketch, const DimensionValueFn& parameters,
    const std::optional<DragSpec>& drag, SolvedEntities entities) {
  // 1. The system.
  auto built = build_sketch_system(sketch, parameters);
  if (!built) return Err(built.error());
  SketchSystem& system = *built;
  // 2, 3. Working values and the drag's pins.
  std::vector<double> working = system.variables;
  // The pins hold a reference to `working`, so from here on a drag changes the start values used
  // by both solves below.
  DragPins pins{working, std::vector<double>(system.geometry_variable_count, 1.0), {}};
  if (drag) {
    auto ok = apply_drag(system, *drag, pins);
    if (!ok) return Err(ok.error());
  }
  // 4. The drag group.
  if (!pins.pins.empty()) {
    system.groups.push_back(EquationGroup{"drag", true});
    // The drag group goes in last, so its index is the new size less one and the indices of the
    // other groups stay as built.
    system.drag_group = system.groups.size() - 1;
    for (const auto& [variable, target] : pins.pins) {
      EquationInputs in;
      // One input per equation, at position 0, which is where `PinResidual` reads it.
      in.push(EquationInput::variable(variable));
      push_equation(system, *system.drag_group, in, PinResidual{target});
    }
  }
  // Refuse a cluster whose factor could outgrow memory.
  const std::vector<bool> all(system.groups.size(), true);
  std::size_t largest = 0;
  for (const Cluster& c : find_clusters(system, all)) largest = std::max(largest, c.unknowns.size());
  // A cluster of exactly the limit is still solved. Checking before the solve turns an oversized
  // sketch into an error message.
  if (largest > kMaxClusterUnknowns)
    return Err("the sketch is too large to solve: its largest connected group of unknowns has " +
               std::to_string(largest) + " unknowns, more than the " +
               std::to_string(kMaxClusterUnknowns) + " the solver handles");
  // 5. Solve: pins as hard equations first, else pinned unknowns made stiff.
  std::vector<bool> without_drag = all;
  if (system.drag_group) without_drag[*system.drag_group] = false;
  std::optional<ClusterSolveResult> kept;
  if (system.drag_group) {
    // The pins are equations in this attempt, so the unknowns need no extra weight.
    const std::vector<double> unit(system.geometry_variable_count, 1.0);
    ClusterSolveResult hard = solve_clusters(system, working, unit, all);
    // A hard solve that does not converge, for example because the pointer asks for a position the
    // constraints forbid, is dropped whole.
    if (hard.converged) kept = std::move(hard);
  }
  // Also the normal path without a drag, where the weights are all 1. With a drag, the start is
  // the dragged geometry and the weights favour leaving the pinned unknowns where the pointer put
  // them.
  if (!kept) kept = solve_clusters(system, working, pins.weights, without_drag);
  // 6. Diagnose; 7. write back.
  SketchSolveResult result;
  result.iterations = kept->iterations;
  // Judged without the drag group, so that pins do not make a sketch look more constrained than it
  // is.
  diagnose(system, kept->values, without_drag, working, pins.weights, result);
  bool moved = false;
  result.entities = write_back(sketch, system, kept->values, entities == SolvedEntities::kAlways, moved);
  // Unless entities were asked for in every case, an unmoved result has an empty list, and the
  // caller has to check this flag before using it.
  result.unmoved = !moved;
  return result;
}

}  // namespace vantorel::core::sketch

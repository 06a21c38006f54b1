#pragma once
// The system of one sketch solve: the unknowns (variables), the equations
// over them and the groups that tie equations to the constraint, dimension
// or geometry they come from.
//
// Groups come in a fixed order that the diagnosis and the report rely on:
// the entity groups (per entity its arc group before its projected group),
// one group per constraint, one per dimension, then the driver's drag group.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/part/sketch/entities.hpp"
#include "core/sketch/solver/residuals.hpp"

namespace vantorel::core::sketch {

// One input of an equation: variable `index` of the system, or a constant.
struct EquationInput {
  bool is_variable = false;
  std::size_t index = 0;
  double constant = 0.0;

  static EquationInput variable(std::size_t i) { return {true, i, 0.0}; }
  static EquationInput fixed(double v) { return {false, 0, v}; }
  bool operator==(const EquationInput&) const = default;
};

// At most kMaxEquationInputs inputs in a fixed array; one more stops the
// program with "equation with too many inputs" (no builder reaches it).
// They are held packed, a variable's index in 32 bits (a system has far
// fewer unknowns than a part file may hold values): every equation holds
// room for twelve, and a drawing's sketch has an equation or more for each
// of its entities.
class EquationInputs {
 public:
  Pos push(const EquationInput& input);
  std::size_t size() const { return count_; }
  EquationInput operator[](std::size_t i) const {
    const Packed& p = items_[i];
    return {p.is_variable, p.index, p.constant};
  }

 private:
  struct Packed {
    double constant = 0.0;
    std::uint32_t index = 0;
    bool is_variable = false;
  };
  std::array<Packed, kMaxEquationInputs> items_{};
  std::size_t count_ = 0;
};

struct Equation {
  EquationInputs inputs;
  Residual residual;
  std::size_t group = 0;
};

struct EquationGroup {
  std::string name;
  bool auxiliary = false;
};

struct VarPoint {
  std::size_t x = 0;
  std::size_t y = 0;
};

struct PointVars { VarPoint at; };
struct LineVars { VarPoint start, end; };
struct ArcVars { VarPoint center, start, end; };
struct CircleVars { VarPoint center; std::size_t radius = 0; };
struct SplineVars {
  std::vector<VarPoint> points;
  std::optional<VarPoint> start_tangent;
  std::optional<VarPoint> end_tangent;
};
struct EllipseVars { VarPoint center, major; std::size_t minor_radius = 0; };
struct EllipticalArcVars { VarPoint center, major; std::size_t minor_radius = 0; VarPoint start, end; };
struct SlotVars { VarPoint start, end; std::size_t width = 0; };
struct ArcSlotVars { VarPoint center, start, end; std::size_t width = 0; };
struct TextVars { VarPoint at; };
struct ConicVars { VarPoint start, end, control; };

// In the order of the sketch entity kinds.
using EntityVariables =
    std::variant<PointVars, LineVars, ArcVars, CircleVars, SplineVars, EllipseVars,
                 EllipticalArcVars, SlotVars, ArcSlotVars, TextVars, ConicVars>;

// Every variable of an entity, in creation order except for an elliptical
// arc, whose minor radius comes last (centre, major, start, end, minor).
std::vector<std::size_t> entity_variable_listing(const EntityVariables& vars);

// Entity indices by id, for a system's lookups: the ids are the sketch's
// own (not copies), sorted once all are known; a map of copied ids held
// about 80 bytes for each entity of a drawing's sketch.
class EntityIndex {
 public:
  using Entry = std::pair<std::string_view, std::size_t>;

  // The entities' ids. Answers, per entity, whether an earlier one has its
  // id; a system is built only from entities whose ids are distinct.
  std::vector<bool> assign(std::span<const part::SketchEntity> entities);
  // The entry of `id`, or end().
  const Entry* find(std::string_view id) const;
  const Entry* end() const { return nullptr; }

 private:
  std::vector<Entry> entries_;  // by id
};

struct SketchSystem {
  std::optional<std::size_t> drag_group;
  std::vector<double> variables;
  std::vector<Equation> equations;
  std::vector<EquationGroup> groups;
  std::vector<EntityVariables> entity_vars;
  // The solved sketch's own entities (not a copy): a system is used only
  // while the sketch it was built from stands.
  std::span<const part::SketchEntity> entities;
  EntityIndex entity_index;
  std::size_t geometry_variable_count = 0;
  double scale = 1.0;
};

void push_equation(SketchSystem& system, std::size_t group, const EquationInputs& inputs,
                   const Residual& residual);

// The id of entity k, as its sketch holds it.
inline const std::string& system_entity_id(const SketchSystem& system, std::size_t k) {
  return part::entity_id(system.entities[k]);
}

// The input's value in `values` (a variable) or its constant.
inline double input_value(const EquationInput& input, std::span<const double> values) {
  return input.is_variable ? values[input.index] : input.constant;
}

// The equation's residual and partials at `values`: a variable input at
// position i is seeded in slot i, a constant has zero slots.
Dual evaluate_equation(const Equation& equation, std::span<const double> values);
// The same with every input given zero slots: a build-time evaluation.
double evaluate_now(const EquationInputs& inputs, const Residual& residual,
                    std::span<const double> values);

}  // namespace vantorel::core::sketch

/*
 * Keeps the sketch solver's bookkeeping between entities, variable indices and equations. An index
 * sorted by id resolves entity names, and a visitor flattens an entity's variables into a plain
 * list of indices. Equations are built by pushing inputs, whose returned positions identify them
 * to the residual, and are then appended to the system with their group. Evaluation reads
 * variables from a caller-supplied value array, either with derivatives or for the value alone.
 */
#include "core/sketch/solver/system.hpp"

#include <algorithm>
#include <limits>

#include "base/panic.hpp"

namespace vantorel::core::sketch {
namespace {

void add(std::vector<std::size_t>& out, const VarPoint& p) {
  out.push_back(p.x);
  out.push_back(p.y);
}

// Writes through a reference, so the temporary visitor fills the caller's vector. Optional spline
// tangents add indices only when present: four points and one tangent give 2·4 + 2 = 10.
struct Listing {
  std::vector<std::size_t>& out;
  void operator()(const PointVars& v) { add(out, v.at); }
  void operator()(const LineVars& v) { add(out, v.start); add(out, v.end); }
  void operator()(const ArcVars& v) { add(out, v.center); add(out, v.start); add(out, v.end); }
  void operator()(const CircleVars& v) { add(out, v.center); out.push_back(v.radius); }
  void operator()(const SplineVars& v) {
    for (const VarPoint& p : v.points) add(out, p);
    if (v.start_tangent) add(out, *v.start_tangent);
    if (v.end_tangent) add(out, *v.end_tangent);
  }
  void operator()(const EllipseVars& v) {
    add(out, v.center); add(out, v.major); out.push_back(v.minor_radius);
  }
  void operator()(const EllipticalArcVars& v) {
    add(out, v.center); add(out, v.major); add(out, v.start); add(out, v.end);
    out.push_back(v.minor_radius);
  }
  void operator()(const SlotVars& v) { add(out, v.start); add(out, v.end); out.push_back(v.width); }
  void operator()(const ArcSlotVars& v) {
    add(out, v.center); add(out, v.start); add(out, v.end); out.push_back(v.width);
  }
  void operator()(const TextVars& v) { add(out, v.at); }
  void operator()(const ConicVars& v) { add(out, v.start); add(out, v.end); add(out, v.control); }
};

}  // namespace

// Returns one flag per entity in sketch order, true for a repeated id. Ids a, b, a sort to (a,0),
// (a,2), (b,1), so only position 2 is flagged.
std::vector<bool> EntityIndex::assign(std::span<const part::SketchEntity> entities) {
  entries_.clear();
  entries_.reserve(entities.size());
  for (std::size_t k = 0; k < entities.size(); ++k) entries_.emplace_back(part::entity_id(entities[k]), k);
  // Entries of one id lie together, in sketch order: all but the first repeat it.
  std::sort(entries_.begin(), entries_.end());
  std::vector<bool> repeats(entities.size(), false);
  for (std::size_t i = 1; i < entries_.size(); ++i)
    if (entries_[i].first == entries_[i - 1].first) repeats[entries_[i].second] = true;
  return repeats;
}

// Needs the order left by assign. With a repeated id the lower bound lands on its earliest entity;
// the returned pointer refers into entries_ and lasts only until the next assign.
const EntityIndex::Entry* EntityIndex::find(std::string_view id) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [](const Entry& e, std::string_view key) { return e.first < key; });
  return it != entries_.end() && it->first == id ? &*it : nullptr;
}

Pos EquationInputs::push(const EquationInput& input) {
  if (count_ >= kMaxEquationInputs) base::panic("equation with too many inputs");
  // Must precede the narrowing below, which would otherwise wrap a large index onto a different
  // variable.
  if (input.index > std::numeric_limits<std::uint32_t>::max()) base::panic("equation input index out of range");
  items_[count_] = Packed{input.constant, static_cast<std::uint32_t>(input.index), input.is_variable};
  return static_cast<Pos>(count_++);
}

std::vector<std::size_t> entity_variable_listing(const EntityVariables& vars) {
  std::vector<std::size_t> out;
  std::visit(Listing{out}, vars);
  return out;
}

void push_equation(SketchSystem& system, std::size_t group, const EquationInputs& inputs,
                   const Residual& residual) {
  if (inputs.size() > kMaxEquationInputs) base::panic("equation with too many inputs");
  system.equations.push_back(Equation{inputs, residual, group});
}

Dual evaluate_equation(const Equation& equation, std::span<const double> values) {
  std::array<Dual, kMaxEquationInputs> in;
  const std::size_t n = equation.inputs.size();
  for (std::size_t i = 0; i < n; ++i) {
    const EquationInput& input = equation.inputs[i];
    // The derivative is seeded by input position i, not by variable index, so partials come out in
    // input order and a caller maps them back through the inputs.
    in[i] = input.is_variable ? Dual::seeded(values[input.index], i) : Dual::constant(input.constant);
  }
  return evaluate_residual(equation.residual, std::span<const Dual>(in.data(), n));
}

double evaluate_now(const EquationInputs& inputs, const Residual& residual,
                    std::span<const double> values) {
  std::array<Dual, kMaxEquationInputs> in;
  // Variables enter as constants too, since only the value is returned.
  for (std::size_t i = 0; i < inputs.size(); ++i) in[i] = Dual::constant(input_value(inputs[i], values));
  return evaluate_residual(residual, std::span<const Dual>(in.data(), inputs.size())).value();
}

}  // namespace vantorel::core::sketch

/*
 * Rebuilds an assembly from its document: it loads the component sources, places the components,
 * turns mates into constraints, solves them and writes the solved poses back. The Pipeline fills
 * the states that later steps read, so loading, start states, names and scale must run in that
 * order. Loaded components get an index in the solver's list, which ties together the problem, the
 * solved poses and the states. The solution is kept with its component ids and constraint labels,
 * so that a later drag can start from it while the problem stays the same.
 */
#include "core/assembly/regen/assembly_regen.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <unordered_map>

#include "base/checked.hpp"
#include "core/assembly/refs/resolved_reference.hpp"
#include "core/assembly/regen/body_references.hpp"
#include "core/assembly/regen/source_loading.hpp"
#include "core/assembly/regen/tolerances.hpp"
#include "core/operation/profile.hpp"
#include "core/operation/scope.hpp"

namespace vantorel::core::assembly::regen {
namespace {

using base::Err;
using kernel::meshing::BoundingBox;
using refs::ComponentLoadState;
using solver::Pose;
using solver::Vec3;

constexpr double kDegreesPerRadian = 57.29577951308232;

void extend(BoundingBox& box, const Vec3& p) {
  // A point with a NaN or infinite coordinate is dropped whole, so one bad vertex cannot spoil the
  // box.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
  box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
  box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

// True only for a box that is not empty and has six finite limits; the callers test this before
// doing arithmetic on a box.
bool usable(const BoundingBox& box) {
  if (box.empty()) return false;
  for (double v : {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z})
    if (!std::isfinite(v)) return false;
  return true;
}

BoundingBox united(const BoundingBox& a, const BoundingBox& b) {
  // An unusable box adds nothing to the union. If both are unusable the result is a, so the caller
  // still has to test it.
  if (!usable(b)) return a;
  if (!usable(a)) return b;
  BoundingBox out = a;
  extend(out, {b.min.x, b.min.y, b.min.z});
  extend(out, {b.max.x, b.max.y, b.max.z});
  return out;
}

// The solver keeps the rotation as nine numbers row by row, so row 1, column 2 lands at index 5.
Pose pose_of(const Placement& p) {
  Pose pose;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) pose.rotation[3 * i + j] = p.rotation[i][j];
  pose.translation = {p.translation[0], p.translation[1], p.translation[2]};
  return pose;
}

// Ten decimals, halves away from zero, and no negative zero.
double rounded(double v) {
  const double r = std::round(v * kTransformDecimals) / kTransformDecimals;
  // For example, -1e-12 rounds to -0.0, which compares equal to 0.0 and is therefore replaced by
  // positive zero.
  return r == 0.0 ? 0.0 : r;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "; " : "") + texts[i];
  return out;
}

// Component states before the solve: placement, material, loaded source.
struct Pipeline {
  // The kernel, document and loader are held by reference and must outlive the pipeline.
  const kernel::api::Kernel& kernel;
  const AssemblyDocument& document;
  const ComponentLoader& loader;
  part::ParameterScope parameters;
  LoadMap loads;
  // Holds one entry per component in document order, suppressed and failed ones included.
  // name_components relies on the matching indices.
  std::vector<ComponentState> states;

  void load_sources() {
    std::vector<std::string> keys;
    std::vector<const ComponentSource*> sources;
    for (const Component& c : document.components) {
      if (c.suppressed) continue;
      std::string key = component_source_key(c.source).value_or(std::string());
      // Components with the same key share one load, made from the first one's source: keys A, B,
      // A load two sources. keys and sources grow together, so entry i of one belongs to entry i
      // of the other.
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
      keys.push_back(std::move(key));
      sources.push_back(&c.source);
    }
    operation::set_operation_stage("loading " + std::to_string(keys.size()) +
                                   " component source(s) for " +
                                   std::to_string(document.components.size()) + " component(s)");
    const std::string label = "assembly: load " + std::to_string(keys.size()) + " sources";
    loads = operation::profile_time(label,
                                    [&] { return load_component_sources(keys, sources, loader); });
  }

  ComponentState start_state(const Component& c) {
    ComponentState s;
    s.id = c.id;
    s.name = c.name.value_or(std::string());
    s.transform = c.transform;
    s.fixed = c.fixed;
    s.color = c.color;
    if (c.material) {
      auto material = part::resolve_material(*c.material);
      if (material) s.material = std::move(material).value();
    }
    // The transform is read before suppression is looked at, so a suppressed component with a bad
    // transform stays suppressed but still carries the error text.
    auto placement = component_placement(c.transform);
    if (!placement) {
      s.message = placement.error();
      s.state = c.suppressed ? ComponentLoadState::kSuppressed : ComponentLoadState::kError;
      return s;
    }
    s.placement = pose_of(*placement);
    if (c.suppressed) {
      s.state = ComponentLoadState::kSuppressed;
      return s;
    }
    const std::string key = component_source_key(c.source).value_or(std::string());
    auto found = loads.find(key);
    // The loader is called directly only when the load map has no entry for the key.
    LoadOutcome outcome = found != loads.end() ? found->second : loader(c.source);
    if (!outcome) {
      s.message = outcome.error();
      s.state = ComponentLoadState::kError;
      return s;
    }
    s.source = *outcome;
    // Messages from a source that did load are shown on the component without turning its state
    // into an error.
    if (!s.source->messages.empty()) s.message = joined(s.source->messages);
    return s;
  }

  // Unnamed components take their source's name, numbered when two or more of them share it: two
  // from "bolt" become "bolt <1>" and "bolt <2>", while a single one stays "bolt". Components
  // named in the document are not counted. The first pass has to finish before the second, since
  // the first of a group already needs to know that others follow.
  void name_components() {
    std::unordered_map<std::string, std::size_t> counts;
    for (std::size_t i = 0; i < states.size(); ++i)
      if (!document.components[i].name && states[i].source) ++counts[states[i].source->name];
    std::unordered_map<std::string, std::size_t> running;
    for (std::size_t i = 0; i < states.size(); ++i) {
      if (document.components[i].name) continue;
      // A component without a source has no source name to borrow, so its id is used.
      const std::string base = states[i].source ? states[i].source->name : states[i].id;
      const auto count = counts.find(base);
      if (count != counts.end() && count->second >= 2) {
        states[i].name = base + " <" + std::to_string(++running[base]) + ">";
      } else {
        states[i].name = base;
      }
    }
  }

  // The scale is the diagonal of the box around all loaded components at their current placements:
  // a 30 × 40 × 120 box gives 130, provided that is above the minimum. The lower limit and the
  // value for an empty assembly keep tiny or absent geometry from giving a scale near zero.
  double assembly_scale() const {
    BoundingBox box;
    for (const ComponentState& s : states)
      if (s.source) box = united(box, world_bounds(s.source->bodies, s.placement));
    if (!usable(box)) return kEmptyAssemblyScale;
    const double dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
    return std::max(std::sqrt(dx * dx + dy * dy + dz * dz), kMinAssemblyScale);
  }
};

// The centre of the box around the source's bodies, in the source's own frame; without a usable
// box it is the default vector.
Vec3 pivot_of(const LoadedSource& source) {
  BoundingBox box;
  for (const SourceBody& b : source.bodies) box = united(box, b.bounds);
  if (!usable(box)) return {};
  return {(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2};
}

base::Result<const LoadedSource*, std::string> find_component_source(
    const std::vector<ComponentState>& states, const std::string& id) {
  for (const ComponentState& s : states) {
    if (s.id != id) continue;
    // A component found without a source gives the same error as an unknown id.
    if (!s.source) break;
    return s.source.get();
  }
  return Err("component '" + id + "' is not loaded");
}

// The largest change in a matrix entry is multiplied by the scale to make it a length that can be
// compared with the shift. At scale 200, an entry that changes by 0.001 counts as 0.2. The larger
// of the two lengths decides.
bool moved(const Pose& before, const Pose& after, double scale) {
  double rotation = 0.0;
  for (std::size_t i = 0; i < 9; ++i)
    rotation = std::max(rotation, std::abs(after.rotation[i] - before.rotation[i]));
  const double translation = solver::length(after.translation - before.translation);
  return std::max(rotation * scale, translation) >= kMovedThreshold;
}

// Whether a kept solve is one of this problem: the same components and
// constraints in the same order.
bool same_problem(const MateSolveState& state, const solver::MateProblem& problem) {
  // Sizes come first because the loops index both sides together. The number of poses matters too,
  // as regenerate_assembly copies one pose for each component.
  if (state.components.size() != problem.components.size() ||
      state.constraints.size() != problem.constraints.size() ||
      state.solution.poses.size() != problem.components.size())
    return false;
  for (std::size_t i = 0; i < problem.components.size(); ++i)
    if (state.components[i] != problem.components[i].id) return false;
  for (std::size_t i = 0; i < problem.constraints.size(); ++i)
    if (state.constraints[i] != problem.constraints[i].label) return false;
  return true;
}

}  // namespace

BoundingBox world_bounds(const std::vector<SourceBody>& bodies, const Pose& placement) {
  BoundingBox box;
  for (const SourceBody& body : bodies) {
    // Shared bodies are read through their origin's mesh, not placed here.
    const SourceBody& origin = geometry_origin(body);
    // Without mesh points the eight corners of the body's box are placed instead. Mesh points are
    // preferred because the corners of a turned box can reach further out than the body does.
    if (!origin.mesh || origin.mesh->positions.empty()) {
      const BoundingBox& b = body.bounds;
      // Bits 0, 1 and 2 of corner choose max over min for x, y and z: corner 5 is max x, min y,
      // max z.
      for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{corner & 1 ? b.max.x : b.min.x, corner & 2 ? b.max.y : b.min.y,
                     corner & 4 ? b.max.z : b.min.z};
        extend(box, placement.apply(p));
      }
      continue;
    }
    for_each_mesh_position(body, [&](float x, float y, float z) {
      extend(box, placement.apply({static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)}));
    });
  }
  return box;
}

// Writes a pose back in the form the earlier transform used: a quaternion if it had one, otherwise
// angles in degrees. Only that form is read from before; its numbers are not.
Transform solved_transform(const Pose& pose, const Transform& before) {
  const auto& m = pose.rotation;  // m[3i + j]: row i, column j
  auto at = [&](int i, int j) { return m[3 * i + j]; };
  Transform out;
  out.position = {rounded(pose.translation.x), rounded(pose.translation.y),
                  rounded(pose.translation.z)};
  if (before.quaternion) {
    double x, y, z, w;
    const double trace = at(0, 0) + at(1, 1) + at(2, 2);
    // In each branch s is four times the component computed first, and the choice of branch keeps
    // s at 2 or more for a true rotation, so the divisions stay accurate. A quarter turn about Z
    // has trace 1, giving s = 2√2 and w = z ≈ 0.7071.
    if (trace > 0) {
      const double s = 2 * std::sqrt(trace + 1);
      w = s / 4, x = (at(2, 1) - at(1, 2)) / s, y = (at(0, 2) - at(2, 0)) / s,
      z = (at(1, 0) - at(0, 1)) / s;
    } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
      const double s = 2 * std::sqrt(1 + at(0, 0) - at(1, 1) - at(2, 2));
      x = s / 4, y = (at(0, 1) + at(1, 0)) / s, z = (at(0, 2) + at(2, 0)) / s,
      w = (at(2, 1) - at(1, 2)) / s;
    } else if (at(1, 1) > at(2, 2)) {
      const double s = 2 * std::sqrt(1 + at(1, 1) - at(0, 0) - at(2, 2));
      y = s / 4, x = (at(0, 1) + at(1, 0)) / s, z = (at(1, 2) + at(2, 1)) / s,
      w = (at(0, 2) - at(2, 0)) / s;
    } else {
      const double s = 2 * std::sqrt(1 + at(2, 2) - at(0, 0) - at(1, 1));
      z = s / 4, x = (at(0, 2) + at(2, 0)) / s, y = (at(1, 2) + at(2, 1)) / s,
      w = (at(1, 0) - at(0, 1)) / s;
    }
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    // A quaternion and its negative mean the same rotation, so the sign is chosen to keep w from
    // being negative. Dividing by the length removes drift from a matrix that is not quite
    // orthonormal.
    const double sign = w < 0 ? -1.0 : 1.0;
    x = sign * x / length, y = sign * y / length, z = sign * z / length, w = sign * w / length;
    out.quaternion = std::array<double, 4>{rounded(x), rounded(y), rounded(z), rounded(w)};
    return out;
  }
  // For a rotation about X, then Y, then Z, entry (2, 0) is minus the sine of the Y angle. The
  // clamp matters because rounding can push it just past 1, where asin gives NaN.
  const double sy = std::clamp(-at(2, 0), -1.0, 1.0);
  const double ry = std::asin(sy);
  double rx = 0.0, rz = 0.0;
  if (std::abs(sy) < kGimbalLock) {
    rx = std::atan2(at(2, 1), at(2, 2));
    rz = std::atan2(at(1, 0), at(0, 0));
  } else {
    // Near ±90° about Y, the X and Z turns act about the same line and only their combination can
    // be recovered. rx stays 0 and rz takes all of it, read from entries that do not shrink with
    // the cosine of ry.
    rz = std::atan2(-at(0, 1), at(1, 1));
  }
  const std::array<double, 3> angles{rounded(rx * kDegreesPerRadian),
                                     rounded(ry * kDegreesPerRadian),
                                     rounded(rz * kDegreesPerRadian)};
  // When all three angles round to zero, rotation is left as a new Transform has it.
  if (angles[0] != 0.0 || angles[1] != 0.0 || angles[2] != 0.0) out.rotation = angles;
  return out;
}

void set_operation_message(std::string_view text) {
  operation::set_operation_stage(std::string(text));
}

base::Result<AssemblyRegenResult, std::string> regenerate_assembly(
    const kernel::api::Kernel& kernel, const AssemblyDocument& document,
    const ComponentLoader& loader, const std::optional<AssemblyDrag>& drag, const AssemblyRegenResult* last) {
  const auto start = std::chrono::steady_clock::now();
  Pipeline p{kernel, document, loader, part::resolve_parameters(document.parameters), {}, {}};
  p.load_sources();
  // A cancel that arrives during loading ends the run here, before any mate is resolved or solved.
  if (operation::current_operation_cancelled()) return Err(std::string("cancelled"));
  set_operation_message("resolving and solving mates");

  for (const Component& c : document.components) p.states.push_back(p.start_state(c));
  p.name_components();
  // Measured at the document's placements, before the solve. The same value serves the
  // constraints, the solver and the moved test.
  const double scale = p.assembly_scale();

  refs::SolverIndex index;
  std::vector<solver::SolverComponent> solver_components;
  std::vector<refs::MateComponentState> mate_components;
  for (const ComponentState& s : p.states) {
    // Each component is listed here with its state, but the solver's list takes only loaded ones.
    // Solver indices can therefore differ from document positions: if the second of three is
    // suppressed, the third gets index 1.
    mate_components.push_back({s.id, s.state, s.source != nullptr});
    if (!s.source || s.state != ComponentLoadState::kOk) continue;
    index.emplace(s.id, solver_components.size());
    solver_components.push_back({s.id, s.placement, pivot_of(*s.source), s.fixed});
  }

  const part::ParameterScope& parameters = p.parameters;
  const std::vector<ComponentState>& states = p.states;
  refs::MateBuildInput input{
      document.mates,
      mate_components,
      index,
      solver_components,
      parameters,
      scale,
      [&](const MateRef& reference) -> refs::ResolvedOrError {
        // parse_mate_point runs the inner callback only when the key is not an axis, plane or
        // point, so a source is looked up just when a body is needed.
        return refs::parse_mate_point(
            reference, parameters, [&](const MateRef& on_body) -> refs::ResolvedOrError {
              auto source = find_component_source(states, on_body.component);
              if (!source) return Err(std::move(source).error());
              return resolve_body_reference(kernel, **source, on_body, parameters);
            });
      },
      [&](const MateRef& reference) -> base::Result<std::vector<solver::Triangle>, std::string> {
        auto source = find_component_source(states, reference.component);
        if (!source) return Err(std::move(source).error());
        return resolve_cam_face(kernel, **source, reference, parameters);
      }};
  refs::MateBuildResult built = refs::build_mate_constraints(input);

  // The constraints are moved out of built, so they are read from problem from here on; built
  // still supplies the reports and the constraint index.
  solver::MateProblem problem{solver_components, std::move(built.constraints), scale};
  // A kept solve is used only during a drag and only for the same problem. Its poses then replace
  // the document's as the start, so the drag continues from where that solve ended.
  const MateSolveState* from = drag && last ? last->solve.get() : nullptr;
  if (from && !same_problem(*from, problem)) from = nullptr;
  if (from) {
    for (std::size_t i = 0; i < problem.components.size(); ++i) problem.components[i].pose = from->solution.poses[i];
  }
  std::optional<solver::DragTarget> target;
  if (drag) {
    const auto found = index.find(drag->component);
    if (found == index.end()) return Err("no loaded component '" + drag->component + "' to drag");
    // This has to follow the pose replacement above, because the grab point is turned into the
    // component's own frame with the pose the solve starts from. For an unrotated component at
    // (10, 0, 0), a grab at (12, 0, 0) becomes (2, 0, 0).
    const Pose& pose = base::checked_at(problem.components, found->second).pose;
    target = solver::DragTarget{found->second,
                                solver::rotate_back(pose.rotation, drag->grab - pose.translation),
                                drag->target};
  }
  auto state = std::make_shared<MateSolveState>();
  state->solution = solver::solve_mates(problem, target, from ? &from->solution : nullptr);
  const solver::MateSolution& solution = state->solution;
  refs::apply_mate_outcomes(built.reports, built.constraint_index, solution);

  for (ComponentState& s : p.states) {
    const auto found = index.find(s.id);
    // Components outside the solver's list keep their starting placement and get no bounds here.
    if (found == index.end()) continue;
    const std::size_t i = found->second;
    const Pose& solved = base::checked_at(solution.poses, i);
    // This is the document's placement, even when the solve started from kept poses, so the moved
    // test compares against what the document says.
    const Pose before = s.placement;
    s.placement = solved;
    s.dof = base::checked_at(solution.component_dof, i);
    s.fixed = problem.components[i].fixed;
    // A component that is fixed or has not moved keeps its transform as the document wrote it,
    // untouched by rounding or conversion.
    if (!s.fixed && moved(before, solved, scale))
      s.transform = solved_transform(solved, s.transform);
    s.bounds = world_bounds(s.source->bodies, solved);
  }

  AssemblyRegenResult result;
  result.solution = solve_report(solution);
  // all_of is true for an empty list, so an assembly with nothing to solve also counts as fully
  // constrained.
  const bool all_fixed = std::all_of(problem.components.begin(), problem.components.end(),
                                     [](const solver::SolverComponent& c) { return c.fixed; });
  if (problem.constraints.empty() && all_fixed)
    result.solution.status = solver::MateSolveStatus::kFullyConstrained;
  // The callbacks in input refer to p.states and p.parameters, so they must not run once these
  // have been moved away.
  result.components = std::move(p.states);
  result.mates = std::move(built.reports);
  result.parameters = std::move(p.parameters);
  result.scale = scale;
  // Ids and labels are stored in problem order, which is how same_problem compares them on a later
  // drag.
  for (const solver::SolverComponent& c : problem.components) state->components.push_back(c.id);
  for (const solver::MateConstraint& c : problem.constraints) state->constraints.push_back(c.label);
  // solution refers into this object, which stays alive through result.solve.
  result.solve = std::move(state);
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  result.regen_ms = elapsed.count();
  return result;
}

}  // namespace vantorel::core::assembly::regen

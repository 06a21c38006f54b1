#pragma once
// The assembly layout of a loaded STEP file: for every shell, the length
// scale of the representation it belongs to and the world placements at
// which it appears.
//
// Representations linked by plain shape-representation relationships form
// classes (a disjoint-set forest whose root is the smallest id); product
// definitions own representations through shape definition representations;
// assembly occurrences place product definitions inside others, with the
// transformation of their context-dependent relationship, else of a mapped
// item between the two representations, else none; mapped items left over
// instance classes in classes. assembly_placements.hpp expands that graph.
// Where the file leaves a choice open (several relationships for one
// definition shape, the owners of a shell), the lowest id wins; every output
// follows ascending ids. Missing and dangling references skip the relation
// they belong to; the layout never fails.
//
// The frames of placements and item-defined transformations take the axis
// scaled to unit length; their locations are multiplied by the thread's
// conversion length scale (convert::length_scale) unless it is exactly 1.
// The layout runs outside any shell conversion, where it is 1: its matrices
// stay in file units and are scaled per representation.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/io/load/assembly_placements.hpp"
#include "kernel/io/load/entity_tables.hpp"

namespace vantorel::kernel::io::load {

struct StepAssemblyLayout {
  // Shell id -> millimetres per file length unit, for shells whose
  // representation has a length unit other than exactly 1 mm.
  std::map<std::uint64_t, double> scales;
  // Shell id -> radians per file plane-angle unit, for every shell whose
  // representation names a plane-angle unit (radian included).
  std::map<std::uint64_t, double> plane_angle_scales;
  // Shell id -> its placements (at most kMaxPlacementsPerList), for shells
  // not placed exactly once at the identity. Shells with the same owners
  // share one list.
  std::map<std::uint64_t, std::shared_ptr<const std::vector<WorldPlacement>>> placements;
  // Some list stopped growing at the layout's budget.
  bool placements_cut = false;

  // A scale other than exactly 1 (NaN counts), or placements other than one
  // identity placement (an empty list counts).
  bool is_transformed(std::uint64_t id) const;
  // The stored list, or one root placement (empty path, identity).
  std::vector<WorldPlacement> placements_of(std::uint64_t id) const;
  // The stored scale, or 1.
  double scale_of(std::uint64_t id) const;
};

StepAssemblyLayout layout_step_assembly(const LoadedStepModel& model);

// The frame of AXIS2_PLACEMENT_3D `placement`: columns x, y, z (unit length;
// a zero or non-finite axis counts as absent) and the scaled location. None
// when the id names no resolvable AXIS2_PLACEMENT_3D.
std::optional<core::Matrix4> placement_matrix(const LoadedStepModel& model,
                                              std::uint64_t placement);
core::Matrix4 axis_placement_frame(const entities::Axis2Placement3d& placement);

// The frames of transform_item_1 and transform_item_2, or "This is not a 3D
// axis placement." when one of them (the first checked first) is not.
base::Result<std::pair<core::Matrix4, core::Matrix4>, std::string>
transformation_placement_matrices(const entities::Axis2Placement& item_1,
                                  const entities::Axis2Placement& item_2);

// The length scale of a representation's context (millimetres per unit).
std::optional<double> representation_length_scale(const LoadedStepModel& model,
                                                  std::uint64_t representation);

}  // namespace vantorel::kernel::io::load

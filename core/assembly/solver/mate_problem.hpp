#pragma once
// The problem the mate solver works on: the components that take part (each
// with its placement, the pivot its rotations turn about, and whether it is
// fixed), the constraints made from the assembly's mates, and the length
// scale L (mm) that converts rotations into lengths and scales every
// tolerance.
//
// Variables: 6 per free component, free components in ascending index.
// For the k-th free component, variables 6k…6k+5 are dx, dy, dz (mm) and
// L·ωx, L·ωy, L·ωz with ω a rotation vector in radians, so a turn of θ
// weighs as much as a translation of L·θ.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/assembly/records/mate.hpp"
#include "core/assembly/solver/mate_geometry.hpp"
#include "core/assembly/solver/pose.hpp"

namespace vantorel::core::assembly::solver {

struct SolverComponent {
  std::string id;  // names the component in reports only
  Pose pose;
  Vec3 pivot;  // own frame: centre of the bodies' boxes, or the origin
  bool fixed = false;
};

// a, b, c, d are indices into the problem's components; geometries are in
// their component's own frame.

// coincident, concentric, distance, angle, parallel, perpendicular, tangent.
struct PlainMate {
  MateType type = MateType::kCoincident;
  bool flip = false;
  std::size_t a = 0;
  std::size_t b = 0;
  double value = 0.0;  // mm or degrees as the type uses it
  MateGeometry geometry_a;
  MateGeometry geometry_b;
};

struct LockConstraint {
  std::size_t a = 0;
  std::size_t b = 0;
  Pose relative;  // the pose of b in the frame of a
};

// A distance or angle mate with bounds (mm or degrees).
struct LimitConstraint {
  MateType type = MateType::kDistance;
  bool flip = false;
  std::size_t a = 0;
  std::size_t b = 0;
  MateGeometry geometry_a;
  MateGeometry geometry_b;
  std::optional<double> min;
  std::optional<double> max;
};

struct GearConstraint {
  bool flip = false;
  std::size_t a = 0;
  std::size_t b = 0;
  double ratio = 1.0;  // b turns ratio × a
  Pose reference_a;
  Pose reference_b;
  MateGeometry geometry_a;
  MateGeometry geometry_b;
};

struct RackPinionConstraint {
  bool flip = false;
  std::size_t a = 0;  // pinion
  std::size_t b = 0;  // rack
  double ratio = 0.0;  // mm of rack travel per pinion revolution
  Pose reference_a;
  Pose reference_b;
  MateGeometry geometry_a;
  MateGeometry geometry_b;
};

using Triangle = std::array<Vec3, 3>;

struct CamConstraint {
  bool flip = false;
  std::size_t a = 0;  // cam
  std::size_t b = 0;  // follower
  // Shared read-only by every copy of the problem.
  std::shared_ptr<const std::vector<Triangle>> triangles;
  MateGeometry geometry_b;
};

struct SymmetricConstraint {
  std::size_t a = 0;
  std::size_t b = 0;
  std::size_t c = 0;  // the symmetry plane
  MateGeometry geometry_a;
  MateGeometry geometry_b;
  MateGeometry geometry_c;
};

struct WidthConstraint {
  std::size_t a = 0;  // slot faces a, b
  std::size_t b = 0;
  std::size_t c = 0;  // tab faces c, d
  std::size_t d = 0;
  MateGeometry geometry_a;
  MateGeometry geometry_b;
  MateGeometry geometry_c;
  MateGeometry geometry_d;
};

struct MateConstraint {
  using Kind = std::variant<PlainMate, LockConstraint, LimitConstraint, GearConstraint, RackPinionConstraint,
                            CamConstraint, SymmetricConstraint, WidthConstraint>;
  std::string label;  // the id of the mate it comes from
  Kind kind;
};

struct MateProblem {
  std::vector<SolverComponent> components;
  std::vector<MateConstraint> constraints;  // in the order of the mates
  double scale = 100.0;                     // L, mm, > 0
};

// A point of a component (own frame) pulled toward a world point.
struct DragTarget {
  std::size_t component = 0;
  Vec3 grab;
  Vec3 target;
};

struct DragTerm {
  std::optional<std::vector<DragTarget>> targets;  // absent: no drag
  double weight = 1.0;
};

// One flag per constraint; a constraint whose flag is false gives no rows.
using ActiveMask = std::vector<bool>;

struct ResidualSet {
  std::vector<double> rows;
  std::vector<long> owners;  // the constraint of each row, −1 for drag rows
};

struct SolveOutcome {
  std::vector<Pose> poses;  // one per component; fixed ones keep theirs
  unsigned iterations = 0;  // Jacobian evaluations
  bool satisfied = false;
};

}  // namespace vantorel::core::assembly::solver

#pragma once
// The geometry a mate holds together and the equations of each mate.
//
// A MateGeometry is one plane, axis, point or circle, in one frame (a
// component's own frame as reference resolution gives it, the assembly frame
// once placed). Directions and normals are unit vectors when resolved.
//
// The check functions turn a mate into residual rows: numbers that are all
// zero exactly when the mate holds. Positional rows are millimetres;
// direction rows (differences, dot and cross products of unit vectors) are
// multiplied by the length scale L (mm, at least 1) so that both weigh
// alike. For one mate the number and order of rows depend only on its type,
// the kinds of its references, its value and its flip, never on positions:
// the solver differentiates rows position by position.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/mate.hpp"
#include "core/assembly/solver/pose.hpp"

namespace vantorel::core::assembly::solver {

struct MatePlane {
  Vec3 point;
  Vec3 normal;
  friend bool operator==(const MatePlane&, const MatePlane&) = default;
};

// A datum axis or a straight edge has no radius; a cylindrical face has one.
struct MateAxis {
  std::optional<double> radius;
  Vec3 point;
  Vec3 direction;
  friend bool operator==(const MateAxis&, const MateAxis&) = default;
};

// A sphere is a point with a radius.
struct MatePoint {
  std::optional<double> radius;
  Vec3 point;
  friend bool operator==(const MatePoint&, const MatePoint&) = default;
};

struct MateCircle {
  Vec3 centre;
  Vec3 normal;
  double radius = 0.0;
  friend bool operator==(const MateCircle&, const MateCircle&) = default;
};

struct MateGeometry {
  // In this order: the order of every kind-name table.
  using Kind = std::variant<MatePlane, MateAxis, MatePoint, MateCircle>;
  Kind kind;

  // Points and centres become R·x + t, normals and directions R·x (not
  // renormalised); radii, the kind and the presence of a radius stay.
  MateGeometry transformed(const Pose& pose) const;

  friend bool operator==(const MateGeometry&, const MateGeometry&) = default;
};

// "plane", "axis", "point" or "circle" (a cylinder is an axis, a sphere a point).
const char* kind_name(const MateGeometry& geometry);

using Rows = std::vector<double>;
using RowsOrError = base::Result<Rows, std::string>;

// `geometry` placed by the placement of the component at `index`; an index
// outside the list is a broken invariant (KernelPanic).
MateGeometry place_reference(const std::vector<Pose>& placements, std::size_t index,
                             const MateGeometry& geometry);
std::vector<MateGeometry> place_references(
    const std::vector<Pose>& placements,
    const std::vector<std::pair<std::size_t, MateGeometry>>& references);

// Rows of a coincident … tangent mate between placed geometries a and b
// (value in mm or degrees). Other types: "<type> mates have no
// two-primitive geometric form".
RowsOrError check_mate_geometry(MateType type, const MateGeometry& a, const MateGeometry& b,
                                double value, bool flip, double scale);

// A distance or angle mate used as a limit: the rows of its orientation part
// and the measured distance (mm) or angle (degrees, 0 to 180). Other types:
// "<type> mates cannot be limits".
struct LimitGeometry {
  Rows rows;
  double measured = 0.0;
};
base::Result<LimitGeometry, std::string> check_limit_geometry(MateType type, const MateGeometry& a,
                                                              const MateGeometry& b, bool flip,
                                                              double scale);

// a and b mirrored about the plane c.
RowsOrError check_symmetric(const MateGeometry& a, const MateGeometry& b, const MateGeometry& c,
                            double scale);

// The tab faces c, d centred in the slot faces a, b.
RowsOrError check_width(const MateGeometry& a, const MateGeometry& b, const MateGeometry& c,
                        const MateGeometry& d, double scale);

// Appends k·w.x, k·w.y, k·w.z.
void push_scaled(Rows& rows, const Vec3& w, double k);

}  // namespace vantorel::core::assembly::solver

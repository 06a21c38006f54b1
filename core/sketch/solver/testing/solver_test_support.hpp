/*
 * Turns short argument lists into the entity, constraint and dimension records of a sketch and
 * builds solver systems from them with literal dimension values. A test puts the records into a
 * part::Sketch and then either calls build, keeping the sketch alive itself, or hands the sketch
 * to held_system, which keeps sketch and system together and throws when the build is refused.
 */
#pragma once
// Small builders of sketch records for the solver's tests.
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/part/sketch/sketch.hpp"
#include "core/sketch/solver/builder.hpp"

namespace vantorel::core::sketch::solver_testing {

using part::ConstraintKind;
using part::DimensionKind;
using part::SketchPoint;

inline part::SketchEntity point(std::string id, SketchPoint at) {
  return part::PointEntity{std::move(id), at, false, std::nullopt};
}
inline part::SketchEntity line(std::string id, SketchPoint a, SketchPoint b) {
  return part::LineEntity{std::move(id), a, b, false, std::nullopt};
}
inline part::SketchEntity arc(std::string id, SketchPoint c, SketchPoint s, SketchPoint e) {
  return part::ArcEntity{std::move(id), c, s, e, false, std::nullopt};
}
inline part::SketchEntity circle(std::string id, SketchPoint c, double r) {
  return part::CircleEntity{std::move(id), c, r, false, std::nullopt};
}
// Sets only the id, the points and the kind; every other field keeps the record's own default.
inline part::SketchEntity control_spline(std::string id, std::vector<SketchPoint> points) {
  part::SplineEntity s;
  s.id = std::move(id);
  s.points = std::move(points);
  s.kind = part::SplineKind::kControl;
  return s;
}

inline part::SketchConstraint constraint(std::string id, ConstraintKind kind,
                                         std::vector<std::string> refs) {
  // An empty id becomes an absent one, not an id of length zero, so passing "" makes an unnamed
  // constraint.
  return {id.empty() ? std::nullopt : std::optional<std::string>(std::move(id)), kind,
          std::move(refs)};
}
inline part::SketchDimension dimension(std::string id, DimensionKind kind,
                                       std::vector<std::string> refs, double value,
                                       bool reference = false) {
  part::SketchDimension d;
  if (!id.empty()) d.id = std::move(id);
  d.type = kind;
  d.refs = std::move(refs);
  d.value = value;
  d.reference = reference;
  return d;
}

// The system refers to entities inside `sketch`, so the argument must outlive the result; do not
// pass a temporary and keep the system.
inline base::Result<SketchSystem, std::string> build(const part::Sketch& sketch) {
  return build_sketch_system(sketch, literal_dimension_values());
}

// A system with the sketch it refers to: a system reads its sketch's own
// entities, so a helper that returns one must keep the sketch alive.
struct HeldSystem {
  std::unique_ptr<const part::Sketch> sketch;
  SketchSystem system;
};

inline HeldSystem held_system(part::Sketch sketch) {
  // The sketch moves to the heap before the build: what the system refers to then stays in place
  // when the pointer moves into the result.
  auto owned = std::make_unique<const part::Sketch>(std::move(sketch));
  auto built = build(*owned);
  if (!built) throw std::runtime_error(built.error());
  return {std::move(owned), std::move(built).value()};
}

}  // namespace vantorel::core::sketch::solver_testing

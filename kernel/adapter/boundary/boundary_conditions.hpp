#pragma once
// End conditions of a boundary skin: how the skin leaves its first section
// and arrives at its last. "normal" leaves along the section plane's normal;
// "tangent" and "curvature" continue the faces of a target body that meet
// the section outline, sharing their tangent plane (and, for "curvature",
// their normal curvature across the section). The derivatives a condition
// imposes become the end values of the column interpolation and the targets
// of the derivative rows fitted along each section curve.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/boundary/boundary_columns.hpp"
#include "kernel/adapter/boundary/tolerances.hpp"
#include "kernel/adapter/queries/sampled_face.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/api/skin/boundary_plan.hpp"

namespace vantorel::kernel::adapter {

enum class BoundaryConditionKind : std::uint32_t {
  None = 0,
  Normal = 1,
  Tangent = 2,
  Curvature = 3
};

// "none", "normal", "tangent", "curvature".
std::string_view condition_kind_name(BoundaryConditionKind kind);

struct BoundaryEndCondition {
  BoundaryConditionKind kind = BoundaryConditionKind::None;
  double weight = 1.0;
};

// A face of the target body that a condition may continue, with the box of
// its tessellation vertices grown by the sampling margin.
struct SupportCandidate {
  std::size_t face = 0;  // index into the sampled body's faces
  core::Point3 low, high;
};

struct SupportFaces {
  SampledBody body;
  std::vector<SupportCandidate> candidates;
};

struct EndConstraint {
  std::size_t section = 0;
  BoundaryConditionKind kind = BoundaryConditionKind::None;
  double weight = 1.0;
  std::string label;  // "start" or "end"
  core::Vector3 normal;
  double slope_factor = 0.2;
  std::shared_ptr<const SupportFaces> support;  // none when the target was not read
  double tolerance = kEndConditionShare;
};

struct SupportFaceRecord {
  core::Vector3 normal;
  SurfaceDifferential differential;
};

struct SupportResult {
  core::Vector3 mean_normal;
  std::vector<SupportFaceRecord> records;
};

struct DerivativeRecord {
  core::Vector3 first;
  bool has_second = false;
  core::Vector3 second;  // zero unless has_second
};

// Per constraint, per loop, per curve: the record at the curve's start point.
using DerivativeTable = std::vector<std::vector<std::vector<DerivativeRecord>>>;
// Per section, per loop, per curve.
using SectionCurves = std::vector<std::vector<std::vector<HomogeneousCurve>>>;

// The faces of the target through `point` (within the constraint's
// tolerance) that are not parallel to the section plane, and their mean
// unit normal.
KernelResult<SupportResult> find_support_faces(const EndConstraint& constraint,
                                               const core::Point3& point);

using RowTarget =
    std::function<KernelResult<core::Vector3>(const EndConstraint&, const core::Point3&)>;

// The control vectors of a derivative row along `curve` (one per control
// point), the end values fixed, the inner ones fitted in the least-squares
// sense to `target` at 4n + 4 points of the curve.
KernelResult<std::vector<core::Vector3>> fit_row_to_condition(const HomogeneousCurve& curve,
                                                              const core::Vector3& first_value,
                                                              const core::Vector3& last_value,
                                                              const EndConstraint& constraint,
                                                              const RowTarget& target);

// Samples the target's faces when a condition continues them; null when no
// condition needs them (the target is then not read).
KernelResult<std::shared_ptr<const SupportFaces>> prepare_support_faces(
    const BoundaryEndCondition& start, const BoundaryEndCondition& end,
    const std::optional<api::ShapeHandle>& target);

std::vector<EndConstraint> collect_end_constraints(
    const BoundaryEndCondition& start, const BoundaryEndCondition& end,
    const api::skin::BoundaryPlan& plan, const std::shared_ptr<const SupportFaces>& support,
    double tolerance);

KernelResult<void> check_condition_weights(const std::vector<EndConstraint>& constraints);

KernelResult<DerivativeRecord> condition_derivative_at(const EndConstraint& constraint,
                                                       const core::Point3& point);

KernelResult<DerivativeTable> build_derivative_table(const std::vector<EndConstraint>& constraints,
                                                     const SectionCurves& curves);

// Every guide must cross each constrained section tangent (within 0.5°) to
// the surface that the condition continues.
KernelResult<void> check_guide_tangency(const std::vector<EndConstraint>& constraints,
                                        const api::skin::BoundaryPlan& plan);

}  // namespace vantorel::kernel::adapter

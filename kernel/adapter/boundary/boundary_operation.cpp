/*
 * Builds a skinned solid through planar sections. Prepared sections become curves, and for each
 * side patch the matching curves of all sections are made compatible, so that their control points
 * line up in columns. Each column is interpolated across the sections, with derivative vectors at
 * an end that carries a constraint. All these curves, then one curve per loop vertex, then the
 * fitted guides, collect in a single list that other structures address by index, so the order of
 * appending matters. The list is finally brought to one common knot vector and handed to the
 * assembly; the public entries add the guard, the validity check and the handle.
 */
#include "kernel/adapter/boundary/boundary_operation.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/boundary/boundary_assembly.hpp"
#include "kernel/adapter/boundary/boundary_columns.hpp"
#include "kernel/adapter/boundary/boundary_guides.hpp"
#include "kernel/adapter/boundary/section_curves.hpp"
#include "kernel/adapter/boundary/tolerances.hpp"
#include "kernel/adapter/modeling/curve_compatibility.hpp"

namespace vantorel::kernel::adapter {

namespace skin = api::skin;
using core::Point3;
using core::Vector3;
using core::Vector4;

namespace {

constexpr std::string_view kLabel = "boundary";

// Keeps the nesting of the layout, so curves[s][j][k] belongs to segment k of loop j in section s.
// The first segment that cannot be converted ends the work with its own error.
KernelResult<SectionCurves> convert_section_curves(const SectionLayout& sections) {
  SectionCurves out;
  for (const auto& section : sections) {
    auto& loops = out.emplace_back();
    for (const skin::Loop& loop : section) {
      auto& curves = loops.emplace_back();
      for (const skin::Segment3& segment : loop) {
        auto curve = segment_to_curve(segment);
        if (!curve.has_value()) return base::Err(std::move(curve).error());
        curves.push_back(std::move(curve).value());
      }
    }
  }
  return out;
}

// Makes a homogeneous derivative from a spatial one: the fourth coordinate is 0, so the condition
// asks for no change of weight at the end.
Vector4 with_zero_weight(const Vector3& v) { return Vector4{v.x, v.y, v.z, 0.0}; }

// The end vectors of one constraint along one section curve, one entry per control point, indexed
// by the column number m. second is absent when either corner of the curve has no second
// derivative.
struct Rows {
  std::vector<Vector3> first;
  std::optional<std::vector<Vector3>> second;
};

}  // namespace

KernelResult<void> check_matching_sections(const SectionCurves& curves) {
  for (std::size_t s = 1; s < curves.size(); ++s) {
    bool same = curves[s].size() == curves[0].size();
    // The test of same comes first because curves[s][j] may not exist once the loop counts differ.
    // An empty list or a single section passes, as there is nothing to compare.
    for (std::size_t j = 0; same && j < curves[0].size(); ++j)
      same = curves[s][j].size() == curves[0][j].size();
    if (!same)
      return base::Err(
          KernelError::invalid("section " + std::to_string(s) + " does not match section 0"));
  }
  return {};
}

KernelResult<topology::Solid> build_boundary_solid(const BoundaryInput& input,
                                                   const std::optional<api::ShapeHandle>& target) {
  auto prepared = skin::boundary_from_sections(input.sections, input.guides);
  if (!prepared.has_value()) return base::Err(KernelError::invalid(std::move(prepared).error()));
  const skin::BoundaryPlan& plan = prepared.value();
  // Largest absolute coordinate among the segment start points, but at least 1. It grows with
  // distance from the origin, not with size: a unit square with corners at x = 500 and 501 gives
  // 501.
  double coordinate_scale = 1.0;
  for (const auto& section : plan.sections)
    for (const skin::Loop& loop : section)
      for (const skin::Segment3& segment : loop) {
        const Point3 p = segment_start(segment);
        for (std::size_t k = 0; k < 3; ++k)
          if (std::abs(p[k]) > coordinate_scale) coordinate_scale = std::abs(p[k]);
      }
  // Scales the end condition and guide fit tolerances. The floor of 1 keeps them from shrinking
  // with very small bodies.
  const double size_scale = std::max(1.0, plan.size);

  auto support = prepare_support_faces(input.start, input.end, target);
  if (!support.has_value()) return base::Err(std::move(support).error());
  const std::vector<EndConstraint> constraints = collect_end_constraints(
      input.start, input.end, plan, support.value(), kEndConditionShare * size_scale);
  if (auto weights = check_condition_weights(constraints); !weights.has_value())
    return base::Err(std::move(weights).error());

  auto converted = convert_section_curves(plan.sections);
  if (!converted.has_value()) return base::Err(std::move(converted).error());
  const SectionCurves& curves = converted.value();
  // Must come before the loops below, which take loop and curve counts from section 0 and use them
  // to index every other section.
  if (auto matching = check_matching_sections(curves); !matching.has_value())
    return base::Err(std::move(matching).error());

  // table[c][j][k] is the record of constraint c at the start vertex of curve k in loop j. Both
  // the patch rows and the vertex curves read it, so they start from the same values at a shared
  // corner.
  auto derivative_table = build_derivative_table(constraints, curves);
  if (!derivative_table.has_value()) return base::Err(std::move(derivative_table).error());
  const DerivativeTable& table = derivative_table.value();
  if (!plan.rails.empty())
    if (auto tangency = check_guide_tangency(constraints, plan); !tangency.has_value())
      return base::Err(std::move(tangency).error());

  const RowTarget first_target = [](const EndConstraint& c,
                                    const Point3& p) -> KernelResult<Vector3> {
    auto record = condition_derivative_at(c, p);
    if (!record.has_value()) return base::Err(std::move(record).error());
    return record.value().first;
  };
  const RowTarget second_target = [](const EndConstraint& c,
                                     const Point3& p) -> KernelResult<Vector3> {
    auto record = condition_derivative_at(c, p);
    if (!record.has_value()) return base::Err(std::move(record).error());
    return record.value().has_second ? record.value().second : Vector3{};
  };
  // Picks the vectors for column m at one end. A constraint on section 0 belongs to the start and
  // any other to the end; the first match wins, and an end without a constraint gets default
  // vectors.
  const auto end_vectors_at = [&](const std::vector<std::optional<Rows>>& rows, bool at_start,
                                  std::size_t m) {
    for (std::size_t c = 0; c < constraints.size(); ++c) {
      if ((constraints[c].section == 0) != at_start || !rows[c]) continue;
      const Rows& r = *rows[c];
      EndConditionVectors v{with_zero_weight(r.first[m]), EndVectorKind::FirstOnly, {}};
      if (r.second) {
        v.kind = EndVectorKind::FirstAndSecond;
        v.second = with_zero_weight((*r.second)[m]);
      }
      return v;
    }
    return EndConditionVectors{};
  };

  const std::size_t section_count = curves.size();
  std::vector<HomogeneousCurve> v_curves;
  std::vector<BoundaryPatch> patches;
  for (std::size_t j = 0; j < curves[0].size(); ++j) {
    const std::size_t n = curves[0][j].size();
    for (std::size_t k = 0; k < n; ++k) {
      std::vector<HomogeneousCurve> across;
      // These are copies: matching may change their knots and control points, while the originals
      // in curves are still needed for the vertex curves and the assembly.
      for (std::size_t s = 0; s < section_count; ++s) across.push_back(curves[s][j][k]);
      if (auto matched = loft::make_curves_compatible(across); !matched.has_value())
        return base::Err(KernelError::invalid("cannot match section curves: " +
                                              geometry::to_string(matched.error())));
      std::vector<std::optional<Rows>> rows(constraints.size());
      for (std::size_t c = 0; c < constraints.size(); ++c) {
        const EndConstraint& constraint = constraints[c];
        const HomogeneousCurve& along = across[constraint.section];
        const DerivativeRecord& at_first = table[c][j][k];
        // Curve k runs from vertex k to vertex k + 1, wrapping at the loop's end: in a square,
        // curve 3 takes its last record from vertex 0.
        const DerivativeRecord& at_last = table[c][j][(k + 1) % n];
        auto first =
            fit_row_to_condition(along, at_first.first, at_last.first, constraint, first_target);
        if (!first.has_value()) return base::Err(std::move(first).error());
        Rows r{std::move(first).value(), std::nullopt};
        // A second-derivative row needs a value at both corners. With only one, the whole row
        // stays first-derivative only.
        if (at_first.has_second && at_last.has_second) {
          auto second = fit_row_to_condition(along, at_first.second, at_last.second, constraint,
                                             second_target);
          if (!second.has_value()) return base::Err(std::move(second).error());
          r.second = std::move(second).value();
        }
        rows[c] = std::move(r);
      }
      const std::size_t columns = across[0].control_points().size();
      // v_curves.size() is read before the columns are appended, so it is the index of this
      // patch's first column curve. The patch's curves must stay contiguous from there.
      BoundaryPatch patch{across[0].knot_vec(), {}, j, k, v_curves.size(), columns};
      for (std::size_t m = 0; m < columns; ++m) {
        std::vector<Vector4> column;
        for (std::size_t s = 0; s < section_count; ++s)
          column.push_back(across[s].control_points()[m]);
        auto curve = interpolate_boundary_column(plan.params, column, end_vectors_at(rows, true, m),
                                                 end_vectors_at(rows, false, m));
        if (!curve.has_value()) return base::Err(std::move(curve).error());
        v_curves.push_back(std::move(curve).value());
      }
      const std::vector<double> knots(patch.u_knots.begin(), patch.u_knots.end());
      // A knot vector has control points + degree + 1 entries, so 4 knots and 2 columns give 4 - 2
      // - 1 = degree 1.
      const std::size_t degree = std::max<std::size_t>(1, knots.size() - columns - 1);
      patch.column_params = average_knots(knots, degree, columns);
      patches.push_back(std::move(patch));
    }
  }

  // One more curve per loop vertex, running through the first control point of curve k in each
  // section. side_index[j][k] holds its position in v_curves.
  std::vector<std::vector<std::size_t>> side_index(curves[0].size());
  for (std::size_t j = 0; j < curves[0].size(); ++j)
    for (std::size_t k = 0; k < curves[0][j].size(); ++k) {
      std::vector<Vector4> column;
      for (std::size_t s = 0; s < section_count; ++s)
        column.push_back(curves[s][j][k].control_points().front());
      // Makes the same choice of end as end_vectors_at, but takes the vertex's record straight
      // from the table instead of a fitted row.
      const auto vertex_vectors = [&](bool at_start) {
        for (std::size_t c = 0; c < constraints.size(); ++c) {
          if ((constraints[c].section == 0) != at_start) continue;
          const DerivativeRecord& r = table[c][j][k];
          return EndConditionVectors{
              with_zero_weight(r.first),
              r.has_second ? EndVectorKind::FirstAndSecond : EndVectorKind::FirstOnly,
              with_zero_weight(r.second)};
        }
        return EndConditionVectors{};
      };
      auto curve = interpolate_boundary_column(plan.params, column, vertex_vectors(true),
                                               vertex_vectors(false));
      if (!curve.has_value()) return base::Err(std::move(curve).error());
      side_index[j].push_back(v_curves.size());
      v_curves.push_back(std::move(curve).value());
    }

  // Guides follow the patch columns and vertex curves. For one loop of four curves with 2 columns
  // each, the columns are 0 to 7, the vertex curves 8 to 11 and the first guide 12.
  const std::size_t first_guide = v_curves.size();
  for (std::size_t g = 0; g < plan.rails.size(); ++g) {
    auto guide =
        fit_guide_curve(plan.sections, plan.params, g, plan.rails[g], kGuideFitShare * size_scale);
    if (!guide.has_value()) return base::Err(std::move(guide).error());
    v_curves.push_back(std::move(guide).value());
  }
  // Matching the whole list at once gives all curves the same knots and control point count, so
  // the first curve can speak for the rest. It has to wait for the guides, whose fit may bring in
  // other knots.
  if (auto matched = loft::make_curves_compatible(v_curves); !matched.has_value())
    return base::Err(KernelError::invalid("cannot match boundary curves: " +
                                          geometry::to_string(matched.error())));
  const std::size_t n_v = v_curves.front().control_points().size();

  // One vector per loop vertex and per control point along v, indexed [j][k][row]. The table is
  // sized even without guides, and then stays at its initial values.
  CorrectionTable corrections(curves[0].size());
  for (std::size_t j = 0; j < curves[0].size(); ++j)
    corrections[j].assign(curves[0][j].size(), std::vector<Vector4>(n_v));
  // Guides are compared with the vertex curves of loop 0 only, with lengths taken from that loop
  // in section 0. attach lists the rails' vertices in the same order as their curves, so entry g
  // belongs to guide g.
  if (!plan.rails.empty()) {
    std::vector<HomogeneousCurve> sides;
    for (const std::size_t i : side_index[0]) sides.push_back(v_curves[i]);
    std::vector<std::size_t> attach;
    for (const skin::GuideRail& rail : plan.rails) attach.push_back(rail.vertex);
    apply_guide_corrections(sides, std::span(v_curves).subspan(first_guide), attach,
                            plan.sections[0][0], corrections);
  }

  // section_curves and layout only point at locals of this function, so the assembly has to finish
  // before they go out of scope. v_knots is read before v_curves is moved away; swapping those two
  // lines would read from an emptied list.
  BoundaryGeometry geometry;
  geometry.section_curves = &curves;
  geometry.layout = &plan.sections;
  geometry.patches = std::move(patches);
  geometry.v_knots = v_curves.front().knot_vec();
  geometry.v_curves = std::move(v_curves);
  geometry.side_index = std::move(side_index);
  geometry.corrections = std::move(corrections);
  geometry.coordinate_scale = coordinate_scale;
  return assemble_boundary_solid(geometry);
}

KernelResult<api::ShapeHandle> boundary_operation(const BoundaryInput& input,
                                                  const std::optional<api::ShapeHandle>& target) {
  auto solid = guarded(kLabel, [&] { return build_boundary_solid(input, target); });
  if (!solid.has_value()) return base::Err(std::move(solid).error());
  const api::ValidityReport report = validity_check(solid.value(), check_face_wires);
  if (!report.valid)
    return base::Err(
        KernelError{"the boundary solid is invalid: " + report.message.value_or(""),
                    std::string("check that the sections and guides do not intersect each other"),
                    KernelErrorKind::Invalid});
  return make_solid_handle(std::move(solid).value());
}

KernelResult<api::ShapeHandle> boundary_operation(const std::vector<skin::PlanarProfile>& sections,
                                                  const std::vector<skin::Loop>& guides,
                                                  double start_weight, std::uint8_t start_type,
                                                  double end_weight, std::uint8_t end_type,
                                                  const std::optional<api::ShapeHandle>& target) {
  // The range is checked before the casts below, so no unnamed enum value gets through: type 4 is
  // refused here. The start is tested first and is the one named if both are out of range. The "0
  // to 3" in the text is fixed and must be edited if a kind is added after Curvature.
  for (const std::uint8_t type : {start_type, end_type})
    if (type > static_cast<std::uint8_t>(BoundaryConditionKind::Curvature))
      return base::Err(KernelError::invalid("unknown boundary condition type " +
                                            std::to_string(type) + " (use 0 to 3)"));
  const BoundaryEndCondition start{static_cast<BoundaryConditionKind>(start_type), start_weight};
  const BoundaryEndCondition end{static_cast<BoundaryConditionKind>(end_type), end_weight};
  return boundary_operation(BoundaryInput{start, end, sections, guides}, target);
}

}  // namespace vantorel::kernel::adapter

/*
 * Tries the feature kind against one solid-producing record type after another and runs the
 * evaluator of the first that matches. The solids of every kind but the hole go through wrap,
 * which gives them the record's target and a body operation read once for the whole feature. A
 * kind that matches no branch ends in an error text built from its name.
 */
#include "core/regen/features/solid_feature.hpp"

#include <type_traits>

#include "core/regen/features/extrude.hpp"
#include "core/regen/features/hole_feature.hpp"
#include "core/regen/features/loft.hpp"
#include "core/regen/features/primitives.hpp"
#include "core/regen/features/revolve.hpp"
#include "core/regen/features/sweep.hpp"

namespace vantorel::core::regen {

namespace {

using Tools = base::Result<std::vector<ToolSolid>, std::string>;

template <class Record>
Tools wrap(const RegenContext& context, const Record& record, SolidsResult solids) {
  if (!solids) return base::Err(solids.error());
  // The operation is settled before the solids join any body.
  const part::BodyOperation operation = feature_operation(context, record.operation);
  std::vector<ToolSolid> tools;
  // Each solid is moved out of the result, while the target is copied, since every tool carries
  // its own.
  for (ShapeHandle& solid : solids.value()) tools.push_back({record.target, std::move(solid), operation});
  return tools;
}

}  // namespace

Tools evaluate_solid_feature(RegenContext& context, const part::FeatureKind& kind,
                             const Placement& placement, std::string_view feature_id) {
  using namespace part;
  if (const auto* f = feature_body<Extrude>(kind))
    return wrap(context, *f, evaluate_extrude(context, *f, placement));
  if (const auto* f = feature_body<Revolve>(kind))
    return wrap(context, *f, evaluate_revolve(context, *f, placement));
  if (const auto* f = feature_body<BoxFeature>(kind))
    return wrap(context, *f, evaluate_box(context, *f, placement));
  if (const auto* f = feature_body<Cylinder>(kind))
    return wrap(context, *f, evaluate_cylinder(context, *f, placement));
  if (const auto* f = feature_body<Sphere>(kind))
    return wrap(context, *f, evaluate_sphere(context, *f, placement));
  if (const auto* f = feature_body<Loft>(kind))
    return wrap(context, *f, evaluate_loft(context, *f, placement));
  if (const auto* f = feature_body<Boundary>(kind))
    return wrap(context, *f, evaluate_boundary(context, *f, placement));
  if (const auto* f = feature_body<Sweep>(kind))
    return wrap(context, *f, evaluate_sweep(context, *f, placement));
  // A hole skips wrap because its evaluator already returns tools: one point can give two, a bore
  // and a drill point, both cuts.
  if (const auto* f = feature_body<Hole>(kind)) return evaluate_hole(context, feature_id, *f, placement);
  return base::Err(std::string(feature_kind_name(kind)) + " features cannot be patterned or mirrored");
}

}  // namespace vantorel::core::regen

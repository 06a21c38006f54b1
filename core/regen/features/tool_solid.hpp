#pragma once
// What the solid-producing features have in common: the tool solid they
// return (with the body operation and target body it joins), the default
// operation, the lookup of the sketch a feature profiles, sketch profiles
// as the kernel takes them, and placing a made solid by the instance
// placement.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/part/values/enums.hpp"
#include "core/regen/context/regen_context.hpp"

namespace vantorel::core::regen {

struct ToolSolid {
  std::optional<std::string> target;
  ShapeHandle solid;
  part::BodyOperation operation = part::BodyOperation::kNew;
  // The hole (and thread) records, by index in the context's lists, that the
  // cut drills: the tools of one hole (bore, counterbore, groove) are one cut,
  // and a cut that lies off the body leaves no record of a hole.
  std::optional<std::size_t> hole_record = std::nullopt;
  std::optional<std::size_t> thread_record = std::nullopt;
};

using Solids = std::vector<ShapeHandle>;
using SolidsResult = base::Result<Solids, std::string>;

// The given operation, else add when the part has a body by now, else new.
part::BodyOperation feature_operation(const RegenContext& context,
                                      const std::optional<part::BodyOperation>& operation);

// The solved sketch `id` when it has a closed profile; otherwise the
// sentence that says why it cannot be used (later, suppressed, not solved,
// not a sketch, unknown).
base::Result<const SolvedSketch*, std::string> find_profile_sketch(const RegenContext& context,
                                                                  const std::string& id);

// One sketch region on its plane, as the kernel's profile.
kernel::api::PlanarProfile planar_profile(const SketchFrame& frame,
                                          const sketch::SketchProfile& profile);

// "<field> must be > 0 (got <value>)" unless value > 0.
base::Result<void, std::string> require_positive(double value, std::string_view field);

// The value of a field that must be positive: its evaluation error, or the
// positive check's.
base::Result<double, std::string> positive_feature_expr(const part::ParameterScope& scope,
                                                        const part::Expr& expr,
                                                        std::string_view field);

// Every solid placed by the instance placement, in order.
SolidsResult place_solids(const RegenContext& context, Solids solids, const Placement& placement);

}  // namespace vantorel::core::regen

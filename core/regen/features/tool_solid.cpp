/*
 * Supplies the steps shared by features that make solids: choosing the body operation, finding the
 * sketch to profile, turning its regions into kernel profiles, checking positive fields and
 * placing the results. A feature looks its sketch up by id, passes a region through
 * planar_profile, and hands the solids it makes to place_solids. Nothing here throws on bad input
 * by design of its own; failures travel back as sentences in a Result. The only shared state is
 * the RegenContext, which is read and not changed.
 */
#include "core/regen/features/tool_solid.hpp"

#include <type_traits>

#include "base/number_text.hpp"
#include "core/regen/features/feature_helpers.hpp"

namespace vantorel::core::regen {

namespace skin = kernel::api::skin;

part::BodyOperation feature_operation(const RegenContext& context,
                                      const std::optional<part::BodyOperation>& operation) {
  if (operation) return *operation;
  return context.bodies.empty() ? part::BodyOperation::kNew : part::BodyOperation::kAdd;
}

// Solved sketches are looked up first, and a hit is answered from the map alone. The feature list
// is walked only after a miss, to find the reason for it. The returned pointer is borrowed from
// the context's entry, so it must not outlive that entry.
base::Result<const SolvedSketch*, std::string> find_profile_sketch(const RegenContext& context,
                                                                  const std::string& id) {
  if (auto it = context.solved_sketches.find(id); it != context.solved_sketches.end()) {
    if (!it->second->has_closed_profile())
      return base::Err("sketch '" + id + "' has no closed profile");
    return it->second.get();
  }
  const auto& features = context.document.features;
  for (std::size_t i = 0; i < features.size(); ++i) {
    const part::Feature& feature = features[i];
    if (feature.id != id) continue;
    if (part::feature_body<part::Sketch>(feature.kind) == nullptr)
      return base::Err("feature '" + id + "' is a " +
                       std::string(part::feature_kind_name(feature.kind)) + ", not a sketch");
    // Position is tested before suppression, so a later sketch that is also suppressed is reported
    // as later.
    if (i > context.feature_index)
      return base::Err("sketch '" + id + "' comes after this feature; move it earlier");
    if (feature.suppressed) return base::Err("sketch '" + id + "' is suppressed");
    return base::Err("sketch '" + id + "' is not available");
  }
  return base::Err("unknown sketch id '" + id + "'");
}

namespace {

skin::Point2 point2(const sketch::Point2& p) { return {p.x, p.y}; }

// A full circle becomes its own loop type, because it has no start point or segments. Any other
// loop must be a chain, since std::get throws on a mismatch.
skin::ProfileLoop profile_loop(const sketch::RegionLoop& loop) {
  if (const auto* circle = std::get_if<sketch::RegionLoop::Circle>(&loop.kind))
    return skin::CircleLoop{point2(circle->center), circle->radius};
  const auto& chain = std::get<sketch::RegionLoop::Chain>(loop.kind);
  skin::PathLoop path;
  // The start is stored once and each segment carries only its end, so the segments must keep
  // their order: each begins where the one before it stopped.
  path.start = point2(chain.start);
  path.segments.reserve(chain.segments.size());
  for (const sketch::PathSegment& segment : chain.segments) {
    std::visit(
        [&](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, sketch::PathSegment::Line>)
            path.segments.push_back(skin::LineTo{point2(s.to)});
          else if constexpr (std::is_same_v<S, sketch::PathSegment::Arc>)
            path.segments.push_back(skin::ArcTo{point2(s.through), point2(s.to)});
          else
            path.segments.push_back(skin::CubicTo{point2(s.c1), point2(s.c2), point2(s.to)});
        },
        segment.kind);
  }
  return path;
}

}  // namespace

kernel::api::PlanarProfile planar_profile(const SketchFrame& frame,
                                          const sketch::SketchProfile& profile) {
  kernel::api::PlanarProfile out;
  out.outer = profile_loop(profile.outer);
  out.holes.reserve(profile.holes.size());
  for (const auto& hole : profile.holes) out.holes.push_back(profile_loop(hole));
  out.plane = frame;
  return out;
}

base::Result<void, std::string> require_positive(double value, std::string_view field) {
  // NaN compares false here, so it is refused along with zero and negative values.
  if (value > 0) return {};
  return base::Err(std::string(field) + " must be > 0 (got " + base::plain_number(value) + ")");
}

base::Result<double, std::string> positive_feature_expr(const part::ParameterScope& scope,
                                                        const part::Expr& expr,
                                                        std::string_view field) {
  auto value = part::evaluate_feature_expr(scope, expr, field);
  if (!value) return value;
  if (auto ok = require_positive(value.value(), field); !ok) return base::Err(ok.error());
  return value;
}

SolidsResult place_solids(const RegenContext& context, Solids solids, const Placement& placement) {
  // Each handle is moved out and then replaced by its placed result. The vector was taken by
  // value, so an error part way drops it and no caller sees a half-placed list.
  for (ShapeHandle& solid : solids) {
    auto placed = transform_body(context, std::move(solid), placement);
    if (!placed) return base::Err(placed.error());
    solid = std::move(placed).value();
  }
  return solids;
}

}  // namespace vantorel::core::regen

/*
 * Turns section sketches, end conditions and guide sketches into kernel calls that build a skinned
 * solid, then places that solid in the model. Sections, guides and conditions are checked before
 * the kernel is called, and the first failure ends the evaluation with its message. A loft without
 * conditions takes a different kernel call from one with them, while a boundary also joins each
 * guide sketch into an ordered chain of model-space pieces. Both finish in one placing step, which
 * records the placed solid for gluing when a condition was asked for. Guide sketches must already
 * be among the context's solved sketches.
 */
#include "core/regen/features/loft.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "base/number_text.hpp"
#include "core/regen/features/feature_helpers.hpp"
#include "core/sketch/curves/entity_curves.hpp"
#include "core/sketch/curves/path_segments.hpp"
#include "core/sketch/regions/closed_loops.hpp"

namespace vantorel::core::regen {

namespace skin = kernel::api::skin;
using Condition = std::pair<std::uint8_t, double>;

namespace {

// Guide curves are turned into pieces within 2e-6 of the sketch's diagonal,
// kept within [1e-5, 5e-4] mm so that tiny sketches stay cheap and large
// ones stay smooth.
constexpr double kGuideSamplingRelative = 2e-6;
// The two limits take over at sketch sizes of 5 mm and 250 mm: a size of 1 gives 2e-6, raised to
// 1e-5, a size of 100 gives 2e-4 unchanged, and a size of 1000 gives 2e-3, lowered to 5e-4.
constexpr double kGuideSamplingMin = 1e-5;
constexpr double kGuideSamplingMax = 5e-4;
// Two curve ends are one joint within 1e-6 of the sketch's size (at least 1 mm).
constexpr double kGuideJoinRelative = 1e-6;

// Keeps the sections in the order of the ids, because the first and last of them are the ends that
// the conditions apply to. A failed lookup is reported by its index in the list, a sketch with the
// wrong number of regions by its id.
base::Result<std::vector<kernel::api::PlanarProfile>, std::string> section_list(
    const RegenContext& context, const std::vector<std::string>& ids, const char* kind) {
  if (ids.size() < 2)
    return base::Err(std::string("a ") + kind + " needs at least 2 section sketches (got " +
                     std::to_string(ids.size()) + ")");
  std::vector<kernel::api::PlanarProfile> sections;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto sketch = find_profile_sketch(context, ids[i]);
    if (!sketch) return base::Err("sections[" + std::to_string(i) + "]: " + sketch.error());
    const SolvedSketch& s = *sketch.value();
    // The exact profiles win whenever the solved sketch carries them; the plain ones are only the
    // fallback.
    auto section = section_from_sketch(s, s.exact_profiles ? *s.exact_profiles : s.profiles,
                                       "section sketch '" + ids[i] + "'");
    if (!section) return base::Err(section.error());
    sections.push_back(std::move(section).value());
  }
  return sections;
}

// An absent weight is 1 without any evaluation. The range is left to the callers, since the loft
// and the boundary word that refusal differently.
base::Result<double, std::string> condition_weight(const part::ParameterScope& scope,
                                                   const std::optional<part::Expr>& weight,
                                                   const std::string& field) {
  if (!weight) return 1.0;
  return part::evaluate_feature_expr(scope, *weight, field);
}

// The solid is registered after placing, so that the gluing list holds the placed handle and not
// the one the kernel returned. If the kernel or the placing fails, nothing is registered.
SolidsResult placed_skin(RegenContext& context, kernel::api::KernelResult<ShapeHandle> made,
                         bool glue, const Placement& placement) {
  if (!made) return base::Err(kernel_error_text(made.error()));
  auto placed = place_solids(context, Solids{std::move(made).value()}, placement);
  if (placed && glue)
    context.glue_candidates.with(
        [&](std::vector<ShapeHandle>& candidates) { candidates.push_back(placed.value()[0]); });
  return placed;
}

}  // namespace

base::Result<kernel::api::PlanarProfile, std::string> section_from_sketch(
    const SolvedSketch& sketch, const std::vector<sketch::SketchProfile>& profiles,
    const std::string& label) {
  // This test also guards the access to the first profile below, which needs a list that is not
  // empty.
  if (profiles.size() != 1)
    return base::Err(label + " must contain exactly one region (one outer profile), it has " +
                     std::to_string(profiles.size()));
  return planar_profile(sketch.frame, profiles[0]);
}

base::Result<Condition, std::string> evaluate_loft_condition(
    const part::ParameterScope& scope, const std::optional<part::LoftCondition>& condition,
    const std::string& field) {
  // Type 0 stands for no condition; evaluate_loft compares against it to choose its kernel call.
  if (!condition) return Condition{0, 1.0};
  const std::string weight_field = field + ".weight";
  auto weight = condition_weight(scope, condition->weight, weight_field);
  if (!weight) return base::Err(weight.error());
  // The weight is checked whatever the type is, so a bad weight is refused even on a condition
  // that has no effect.
  if (auto ok = require_positive(weight.value(), weight_field); !ok) return base::Err(ok.error());
  return Condition{static_cast<std::uint8_t>(condition->type), weight.value()};
}

base::Result<Condition, std::string> evaluate_boundary_condition(
    const part::ParameterScope& scope, const std::optional<part::BoundaryCondition>& condition,
    const std::string& weight_field) {
  if (!condition) return Condition{0, 1.0};
  auto weight = condition_weight(scope, condition->weight, weight_field);
  if (!weight) return base::Err(weight.error());
  const double w = weight.value();
  // Written as a negated comparison so that NaN is refused too, as every comparison with NaN is
  // false. Infinity passes the first half and is caught by the second.
  if (!(w > 0) || !std::isfinite(w))
    return base::Err("weight must be > 0 (got " + base::plain_number(w) + ")");
  return Condition{static_cast<std::uint8_t>(condition->type), w};
}

// Keeps the order of the bodies. A target that matches no body gives an empty list and no error,
// so the caller cannot tell it from a part without bodies.
std::vector<ShapeHandle> condition_bodies(const std::vector<BodyEntry>& bodies,
                                          const std::optional<std::string>& target) {
  std::vector<ShapeHandle> out;
  for (const BodyEntry& body : bodies)
    if (!target || body.id == *target) out.push_back(body.body);
  return out;
}

SolidsResult evaluate_loft(RegenContext& context, const part::Loft& loft,
                           const Placement& placement) {
  auto sections = section_list(context, loft.sections, "loft");
  if (!sections) return base::Err(sections.error());
  auto start = evaluate_loft_condition(context.params, loft.start_condition, "startCondition");
  if (!start) return base::Err(start.error());
  auto end = evaluate_loft_condition(context.params, loft.end_condition, "endCondition");
  if (!end) return base::Err(end.error());
  const bool ruled = loft.ruled.value_or(false);
  const auto [start_type, start_weight] = start.value();
  const auto [end_type, end_weight] = end.value();
  // A condition at either end is enough to take the kernel call that receives weights, types and
  // bodies. Without one the weights are dropped, although they were checked above, and the solid
  // is not offered for gluing.
  const bool conditioned = start_type != 0 || end_type != 0;
  if (!conditioned)
    return placed_skin(context, context.kernel.loft_sections(sections.value(), ruled), false,
                       placement);
  const auto bodies = condition_bodies(context.bodies, loft.target);
  return placed_skin(context,
                     context.kernel.loft(sections.value(), ruled, start_weight, start_type,
                                         end_weight, end_type, bodies),
                     true, placement);
}

// Checks in a fixed order: sections, guides, start condition, end condition, then the neighbouring
// body. When several inputs are wrong, that order decides which message the user sees.
SolidsResult evaluate_boundary(RegenContext& context, const part::Boundary& boundary,
                               const Placement& placement) {
  auto sections = section_list(context, boundary.sections, "boundary");
  if (!sections) return base::Err(sections.error());
  std::vector<skin::Loop> guides;
  for (std::size_t g = 0; g < boundary.guides.size(); ++g) {
    const std::string& id = boundary.guides[g];
    const SolvedSketch* sketch = nullptr;
    // The solved sketch is taken straight from the map, without asking for a profile, since a
    // guide is an open curve. The profile lookup in the other branch serves only to get its error
    // text for an id that is not in the map.
    if (auto it = context.solved_sketches.find(id); it != context.solved_sketches.end()) {
      sketch = it->second.get();
    } else {
      auto missing = find_profile_sketch(context, id);
      return base::Err("guides[" + std::to_string(g) + "]: " +
                       (missing ? std::string("sketch '" + id + "' is not available")
                                : missing.error()));
    }
    // A sketch its solve moved nothing of keeps its entities in the document.
    SolvedSketch as_drawn;
    // The replacement sketch is declared outside this block because the pointer is redirected to
    // it and is still read by guide_from_sketch further down. If the document has no sketch with
    // this id either, the empty one stays in use and is refused there for having no open curve.
    if (sketch->entities.empty()) {
      for (const part::Feature& feature : context.document.features) {
        const auto* drawn = feature.id == id ? part::feature_body<part::Sketch>(feature.kind) : nullptr;
        if (drawn == nullptr) continue;
        // Only the entities come from the document; the plane stays that of the solved sketch.
        as_drawn.frame = sketch->frame;
        as_drawn.entities = drawn->entities;
        sketch = &as_drawn;
        break;
      }
    }
    auto guide = guide_from_sketch(*sketch, "guide sketch '" + id + "'");
    if (!guide) return base::Err(guide.error());
    guides.push_back(std::move(guide).value());
  }
  // The field name passed in appears only in evaluation errors. The range error does not name the
  // field, which is why the caller puts the condition's name in front of both.
  auto start = evaluate_boundary_condition(context.params, boundary.start_condition,
                                           "startCondition.weight");
  if (!start) return base::Err("startCondition: " + start.error());
  auto end =
      evaluate_boundary_condition(context.params, boundary.end_condition, "endCondition.weight");
  if (!end) return base::Err("endCondition: " + end.error());
  const auto [start_type, start_weight] = start.value();
  const auto [end_type, end_weight] = end.value();

  // Types from this value up continue a neighbouring body; type 1 does not need one.
  constexpr std::uint8_t kTangent = 2;
  std::optional<ShapeHandle> adjacent;
  // The target is resolved only when an end needs it and the part has bodies. Once there are
  // bodies, a target that cannot be resolved is an error and does not quietly free the end.
  if ((start_type >= kTangent || end_type >= kTangent) && !context.bodies.empty()) {
    auto index = resolve_target_body(context, boundary.target, "a tangent/curvature condition");
    if (!index) return base::Err(index.error());
    adjacent = context.bodies[index.value()].body;
  }
  // Without a body there is nothing to continue: such an end is left free,
  // so the first feature of a part can still be a boundary.
  const auto free_without_body = [&](std::uint8_t type) {
    // With no body, type 2 becomes 0 while type 1 stays 1. The weight is passed on unchanged in
    // both cases.
    return (type >= kTangent && !adjacent) ? std::uint8_t{0} : type;
  };
  // Gluing follows the types as requested, not as freed: a tangent start without a body reaches
  // the kernel as type 0, yet the solid is still registered.
  return placed_skin(context, context.kernel.boundary(sections.value(), guides, start_weight,
                                                      free_without_body(start_type), end_weight,
                                                      free_without_body(end_type), adjacent),
                     start_type != 0 || end_type != 0, placement);
}

namespace {

struct GuideCurve {
  std::string type;
  std::string id;
  sketch::Curve2d curve;
};

// Compares in sketch coordinates, and a distance equal to the tolerance still counts as joined.
bool within(const sketch::Point2& a, const sketch::Point2& b, double tolerance) {
  return std::hypot(a.x - b.x, a.y - b.y) <= tolerance;
}

Point3 model_point(const SketchFrame& frame, const sketch::Point2& p) {
  return frame.point_at({p.x, p.y});
}

// The curve's pieces in model space, in walking order.
void append_pieces(const SketchFrame& frame, const sketch::Curve2d& curve, bool forward,
                   double tolerance, skin::Loop& out) {
  std::vector<skin::Segment3> pieces;
  // A path segment gives its end but not its start, so the end of the last one is carried along as
  // the start of the next.
  sketch::Point2 at = curve.point_at(0.0);
  for (const sketch::PathSegment& segment : sketch::curve_path_segments(curve, tolerance)) {
    const Point3 from = model_point(frame, at);
    std::visit(
        [&](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, sketch::PathSegment::Line>) {
            pieces.push_back(skin::LineSegment{from, model_point(frame, s.to)});
          } else if constexpr (std::is_same_v<S, sketch::PathSegment::Arc>) {
            pieces.push_back(
                skin::ArcSegment{from, model_point(frame, s.through), model_point(frame, s.to)});
          } else {
            pieces.push_back(skin::CubicSegment{from, model_point(frame, s.c1),
                                                model_point(frame, s.c2), model_point(frame, s.to)});
          }
        },
        segment.kind);
    at = segment.end();
  }
  if (forward) {
    out.insert(out.end(), pieces.begin(), pieces.end());
    return;
  }
  // Walking backwards needs both the order of the pieces and the points inside each piece
  // reversed. Pieces A to B and B to C become C to B and B to A. An arc keeps its middle point,
  // and a cubic also swaps its two control points.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    std::visit(
        [&](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, skin::LineSegment>)
            out.push_back(skin::LineSegment{s.end, s.start});
          else if constexpr (std::is_same_v<S, skin::ArcSegment>)
            out.push_back(skin::ArcSegment{s.end, s.mid, s.start});
          else
            out.push_back(skin::CubicSegment{s.p3, s.p2, s.p1, s.p0});
        },
        *it);
  }
}

}  // namespace

// Filters the entities, converts them to curves, finds a free end and walks from there from joint
// to joint. Order and direction of the result follow from the first free end in drawing order, so
// redrawing the same shape in another order can reverse the guide.
base::Result<skin::Loop, std::string> guide_from_sketch(const SolvedSketch& sketch,
                                                        const std::string& label) {
  // These pointers refer into the sketch's own entity list, which must stay unchanged while they
  // are in use.
  std::vector<const part::SketchEntity*> candidates;
  for (const auto& entity : sketch.entities) {
    const bool construction =
        std::visit([](const auto& e) { return e.construction; }, entity);
    if (!std::holds_alternative<part::PointEntity>(entity) && !construction)
      candidates.push_back(&entity);
  }
  if (candidates.empty())
    return base::Err(label +
                     " has no open curve (a guide is an open line, arc or spline drawn as sketch "
                     "entities)");
  const double size = sketch::curves_bounding_box(sketch.entities);
  const double sampling =
      std::min(std::max(size * kGuideSamplingRelative, kGuideSamplingMin), kGuideSamplingMax);
  // A sketch of size 200 joins ends up to 2e-4 apart; below size 1 the tolerance stays at 1e-6.
  const double join = std::max(size, 1.0) * kGuideJoinRelative;

  std::vector<GuideCurve> curves;
  for (const part::SketchEntity* entity : candidates) {
    const std::string type(part::entity_type_name(*entity));
    const std::string& id = part::entity_id(*entity);
    auto loops = sketch::entity_closed_loops(*entity);
    if (!loops) return base::Err(loops.error());
    // Refused here, where the entity can still be named; a closed curve offers no free end to
    // start the walk from.
    if (!loops.value().empty())
      return base::Err(label + ": guides are open curves, but " + type + " '" + id +
                       "' is closed");
    auto curve = sketch::sketch_entity_curve(*entity);
    if (!curve) return base::Err(label + ": " + type + " '" + id + "': " + curve.error());
    if (!curve.value()) return base::Err(label + ": " + type + " '" + id + "' is not a curve");
    curves.push_back({type, id, *curve.value()});
  }

  // Curve i puts its start at index 2i and its end at 2i + 1. The walk below relies on this layout
  // to get back from an end to its curve and direction.
  std::vector<sketch::Point2> ends;
  for (const auto& c : curves) {
    ends.push_back(c.curve.point_at(0.0));
    ends.push_back(c.curve.point_at(1.0));
  }
  std::optional<std::size_t> first_free;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    std::size_t count = 0;
    // Each end also counts itself, so 1 means a free end, 2 a joint of two curves and 3 or more a
    // branch.
    for (const auto& other : ends)
      if (within(ends[i], other, join)) ++count;
    if (count > 2)
      return base::Err(label + ": the guide curves branch at (" +
                       base::fixed_number(ends[i].x, 3) + ", " + base::fixed_number(ends[i].y, 3) +
                       "); a guide must be one chain");
    if (count == 1 && !first_free) first_free = i;
  }
  // An open chain standing beside a closed loop passes this test, because the chain has free ends;
  // the check for unused curves after the walk catches it.
  if (!first_free)
    return base::Err(label + ": the guide curves form a closed loop; a guide must be open");

  skin::Loop chain;
  std::vector<bool> used(curves.size(), false);
  // Index 3, for example, is the end of curve 1, which is then walked backwards.
  std::size_t current = *first_free / 2;
  bool forward = *first_free % 2 == 0;
  for (;;) {
    // Marking the curve before the search stops the walk from turning back into it, and ends the
    // loop after at most one pass per curve.
    used[current] = true;
    append_pieces(sketch.frame, curves[current].curve, forward, sampling, chain);
    const sketch::Point2 search = curves[current].curve.point_at(forward ? 1.0 : 0.0);
    std::optional<std::size_t> next;
    // A curve that starts at the joint is walked forward; only when none does is one that ends
    // there taken in reverse.
    for (std::size_t i = 0; i < curves.size() && !next; ++i)
      if (!used[i] && within(curves[i].curve.point_at(0.0), search, join)) next = i, forward = true;
    for (std::size_t i = 0; i < curves.size() && !next; ++i)
      if (!used[i] && within(curves[i].curve.point_at(1.0), search, join)) next = i, forward = false;
    if (!next) break;
    current = *next;
  }
  if (std::find(used.begin(), used.end(), false) != used.end())
    return base::Err(label + " has more than one separate curve chain; use one sketch per guide");
  return chain;
}

}  // namespace vantorel::core::regen

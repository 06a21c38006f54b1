// Solid features of a part with numbers from the input: boxes, cylinders,
// spheres, extrusions (by distance, through, drafted), revolutions, lofts and
// sweeps of rectangle and circle sketches, evaluated against the real kernel
// and merged into a part that may already hold a block.
//
// Checks: nothing throws; a refusal is a sentence; every tool the feature
// hands out encloses a positive volume (a loft folded through itself passes
// the closed-shell checks with a volume near zero or below it); every tool
// merges into the bodies or is refused with a sentence that leaves the
// target's solid as it was; a body that a merge changed has a bounding box
// and passes the validity check.
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/regen/features/combine.hpp"
#include "core/regen/features/solid_feature.hpp"
#include "core/sketch/regions/profile_nesting.hpp"
#include "core/sketch/regions/sketch_regions.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace part = vantorel::core::part;
namespace regen = vantorel::core::regen;
namespace sketch = vantorel::core::sketch;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

const vantorel::kernel::api::KernelOperations& kernel() {
  static const auto k = vantorel::kernel::adapter::make_kernel();
  return *k->operations();
}

part::Expr number(Input& in) { return part::Expr(in.coordinate()); }
part::ExprPoint3 point3(Input& in) { return {number(in), number(in), number(in)}; }
part::ExprPoint2 point2(Input& in) { return {number(in), number(in)}; }

std::optional<part::BodyOperation> operation(Input& in) {
  const std::uint8_t pick = in.byte() % 5;
  if (pick == 4) return std::nullopt;
  return static_cast<part::BodyOperation>(pick);
}

// A rectangle or a circle with finite coordinates, on a plane at height z.
std::optional<regen::SolvedSketch> solved_sketch(Input& in, double z) {
  std::vector<part::SketchEntity> entities;
  const double x0 = in.finite_coordinate(), y0 = in.finite_coordinate();
  const double w = in.finite_coordinate(), h = in.finite_coordinate();
  if (in.flag()) {
    entities.push_back(part::CircleEntity{"c", {x0, y0}, w, false, std::nullopt});
  } else {
    const double x1 = x0 + w, y1 = y0 + h;
    entities = {part::LineEntity{"a", {x0, y0}, {x1, y0}, false, std::nullopt},
                part::LineEntity{"b", {x1, y0}, {x1, y1}, false, std::nullopt},
                part::LineEntity{"c", {x1, y1}, {x0, y1}, false, std::nullopt},
                part::LineEntity{"d", {x0, y1}, {x0, y0}, false, std::nullopt}};
  }
  auto regions = sketch::build_sketch_regions(entities, false);
  if (!regions) return std::nullopt;
  auto nested = sketch::nest_sketch_loops(regions.value().loops);
  if (!nested) return std::nullopt;
  regen::SolvedSketch out;
  out.frame.origin = {0, 0, z};
  out.entities = entities;
  out.profiles = nested.value();
  return out;
}

part::FeatureKind feature(Input& in) {
  switch (in.byte() % 7) {
    case 0: {
      part::BoxFeature box{point3(in), std::nullopt, std::nullopt, operation(in), std::nullopt};
      if (in.flag()) box.center = point3(in);
      if (in.flag()) box.corner = point3(in);
      return box;
    }
    case 1:
      return part::Cylinder{number(in), number(in), point3(in),
                            static_cast<part::AxisName>(in.byte() % 3), operation(in), std::nullopt};
    case 2:
      return part::Sphere{number(in), point3(in), operation(in), std::nullopt};
    case 3: {
      part::Extrude e;
      e.sketch = "s0";
      if (in.flag()) e.distance = number(in);
      e.direction = static_cast<part::ExtrudeDirection>(in.byte() % 3);
      e.through = in.flag();
      if (in.flag()) e.draft_angle = number(in);
      e.operation = operation(in);
      return e;
    }
    case 4: {
      part::Revolve r;
      r.sketch = "s0";
      r.axis = {point2(in), point2(in)};
      if (in.flag()) r.angle = number(in);
      r.operation = operation(in);
      return r;
    }
    case 5: {
      part::Loft l;
      l.sections = {"s0", "s1"};
      l.ruled = in.flag();
      if (in.flag()) l.start_condition = part::LoftCondition{part::ConditionKind::kNormal, number(in)};
      l.operation = operation(in);
      return l;
    }
    default: {
      part::Sweep s;
      s.sketch = "s0";
      if (in.flag()) {
        s.path.helix = part::Helix{number(in), number(in), number(in), std::nullopt, std::nullopt,
                                   in.flag()};
      } else {
        s.path.segments = std::vector<part::PathSegment>{point2(in)};
        if (in.flag()) s.path.segments->push_back(part::ArcSegment{point2(in), point2(in)});
      }
      s.operation = operation(in);
      return part::FeatureKind(vantorel::core::part::DeepBox<part::Sweep>(std::move(s)));
    }
  }
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  part::PartDocument document;
  part::ParameterScope scope;
  regen::RegenContext context(kernel(), document, scope);
  if (in.flag())
    context.bodies.push_back({"b0", "Body 1", kernel().box({0, 0, 0}, {10, 10, 10}).value()});
  context.next_body_number = context.bodies.size();
  for (int i = 0; i < 2; ++i) {
    auto solved = solved_sketch(in, i == 0 ? 0.0 : 5.0);
    if (solved) {
      context.solved_sketches["s" + std::to_string(i)] = std::make_shared<const regen::SolvedSketch>(std::move(*solved));
    }
  }
  const part::FeatureKind kind = feature(in);
  auto tools = regen::evaluate_solid_feature(context, kind, regen::kIdentityPlacement);
  if (!tools) {
    if (tools.error().empty()) fail("a refusal without its sentence", data);
    return;
  }
  for (const regen::ToolSolid& tool : tools.value()) {
    if (auto mass = kernel().mass_properties(tool.solid); mass && !(mass.value().volume > 0.0))
      fail("a tool solid whose volume is not positive", data);
    const std::vector<regen::BodyEntry> before = context.bodies;
    auto merged = regen::combine_feature_result(context, tool.solid, tool.operation, tool.target);
    if (!merged) {
      if (merged.error().empty()) fail("a merge refused without its sentence", data);
      if (context.bodies.size() != before.size()) fail("a refused merge changed the bodies", data);
      for (std::size_t i = 0; i < before.size(); ++i)
        if (!context.bodies[i].body.same_shape(before[i].body))
          fail("a refused merge changed a body", data);
      continue;
    }
    for (std::size_t i = 0; i < context.bodies.size(); ++i) {
      const auto& body = context.bodies[i];
      auto box = kernel().bounding_box(body.body);
      if (!box || box.value().empty()) fail("a merged body has no bounding box", data);
      if (i < before.size() && body.body.same_shape(before[i].body)) continue;
      auto report = kernel().validity_check(body.body);
      if (report && !report.value().valid)
        fail("a merged body is not valid: " + report.value().message.value_or(""), data);
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(solid_feature) { return vantorel::fuzz::run(argc, argv, "solid_feature", one); }

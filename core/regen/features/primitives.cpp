/*
 * Evaluates box, cylinder and sphere features into placed solids. Each evaluator works out its
 * expressions and checks them in a fixed order, returns the first failure as text, and only then
 * asks the kernel for the shape. The three share one last step, which turns a kernel failure into
 * text or hands the new solid to the placement code.
 */
#include "core/regen/features/primitives.hpp"

#include <array>

#include "base/number_text.hpp"
#include "core/regen/features/feature_helpers.hpp"

namespace vantorel::core::regen {

namespace {

SolidsResult one_solid(const RegenContext& context,
                       kernel::api::KernelResult<ShapeHandle> made, const Placement& placement) {
  if (!made) return base::Err(kernel_error_text(made.error()));
  return place_solids(context, Solids{std::move(made).value()}, placement);
}

// An absent axis means Z. The Z case leaves the switch so that it shares the final return with any
// value outside the listed names.
Vector3 axis_vector(const std::optional<part::AxisName>& axis) {
  switch (axis.value_or(part::AxisName::kZ)) {
    case part::AxisName::kX:
      return {1, 0, 0};
    case part::AxisName::kY:
      return {0, 1, 0};
    case part::AxisName::kZ:
      break;
  }
  return {0, 0, 1};
}

}  // namespace

std::string format_number_list(std::span<const double> numbers) {
  std::string out = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ", ";
    out += base::debug_number(numbers[i]);
  }
  return out + "]";
}

SolidsResult evaluate_box(RegenContext& context, const part::BoxFeature& box,
                          const Placement& placement) {
  // The sizes are all evaluated before any is tested for sign, so a bad expression in a later slot
  // is reported ahead of a negative number in an earlier one.
  std::array<double, 3> size{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = part::evaluate_feature_expr(context.params, box.size[i], "size");
    if (!value) return base::Err(value.error());
    size[i] = value.value();
  }
  // Written as a negated comparison so that NaN is refused too; size <= 0 would let it through.
  if (!(size[0] > 0) || !(size[1] > 0) || !(size[2] > 0))
    return base::Err("size must be positive (got " + format_number_list(size) + ")");

  // With neither center nor corner given, the box starts at the origin.
  Point3 m(0, 0, 0);
  if (box.center && box.corner)
    return base::Err(std::string("give either center or corner, not both"));
  if (box.center) {
    auto c = evaluate_feature_vector(context.params, *box.center, "center");
    if (!c) return base::Err(c.error());
    // The kernel wants two opposite corners, so a centre is moved back by half of each size: size
    // 20, 10, 5 about the origin starts at -10, -5, -2.5 and ends at 10, 5, 2.5.
    m = Point3(c.value().x - size[0] / 2, c.value().y - size[1] / 2, c.value().z - size[2] / 2);
  } else if (box.corner) {
    auto c = evaluate_feature_vector(context.params, *box.corner, "corner");
    if (!c) return base::Err(c.error());
    m = Point3(c.value().x, c.value().y, c.value().z);
  }
  const Point3 opposite(m.x + size[0], m.y + size[1], m.z + size[2]);
  return one_solid(context, context.kernel.box(m, opposite), placement);
}

SolidsResult evaluate_cylinder(RegenContext& context, const part::Cylinder& cylinder,
                               const Placement& placement) {
  // Radius, then height, then base: when several are bad, the user sees only the first in this
  // order.
  auto r = positive_feature_expr(context.params, cylinder.radius, "radius");
  if (!r) return base::Err(r.error());
  auto h = positive_feature_expr(context.params, cylinder.height, "height");
  if (!h) return base::Err(h.error());
  Point3 start(0, 0, 0);
  if (cylinder.base) {
    auto b = evaluate_feature_vector(context.params, *cylinder.base, "base");
    if (!b) return base::Err(b.error());
    start = Point3(b.value().x, b.value().y, b.value().z);
  }
  return one_solid(context,
                   context.kernel.cylinder(start, axis_vector(cylinder.axis), r.value(), h.value()),
                   placement);
}

SolidsResult evaluate_sphere(RegenContext& context, const part::Sphere& sphere,
                             const Placement& placement) {
  auto r = positive_feature_expr(context.params, sphere.radius, "radius");
  if (!r) return base::Err(r.error());
  Point3 centre(0, 0, 0);
  if (sphere.center) {
    auto c = evaluate_feature_vector(context.params, *sphere.center, "center");
    if (!c) return base::Err(c.error());
    centre = Point3(c.value().x, c.value().y, c.value().z);
  }
  return one_solid(context, context.kernel.sphere(centre, r.value()), placement);
}

}  // namespace vantorel::core::regen

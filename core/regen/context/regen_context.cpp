/*
 * Multiplies and converts row-major placements, and answers which box encloses a body from a
 * one-entry memo in the context, so that repeated questions about one unchanged body ask the
 * kernel once.
 */
#include "core/regen/context/regen_context.hpp"

namespace vantorel::core::regen {

Placement placement_product(const Placement& a, const Placement& b) {
  Placement out{};
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
      out[4 * r + c] = sum;
    }
  return out;
}

kernel::api::Matrix4 placement_matrix(const Placement& placement) {
  kernel::api::Matrix4 m;
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) m(r, c) = placement[4 * r + c];
  return m;
}

std::optional<kernel::api::BoundingBox> holding_box(const RegenContext& context, std::size_t index) {
  if (index >= context.bodies.size()) return std::nullopt;
  const ShapeHandle& body = context.bodies[index].body;
  // The outer optional tells a hit from a miss, so a remembered answer of no box also counts as
  // known.
  std::optional<std::optional<kernel::api::BoundingBox>> known = context.held_box.with(
      [&](const std::optional<RegenContext::HeldBox>& held) -> std::optional<std::optional<kernel::api::BoundingBox>> {
        if (held && held->body.same_shape(body)) return held->box;
        return std::nullopt;
      });
  if (known) return *known;
  // The kernel is asked between the two uses of the cell, not inside one; a failed call is
  // remembered as no box.
  std::optional<kernel::api::BoundingBox> box;
  if (auto got = context.kernel.enclosing_box(body); got && !got.value().empty()) box = got.value();
  context.held_box.with([&](std::optional<RegenContext::HeldBox>& held) { held = RegenContext::HeldBox{body, box}; });
  return box;
}

}  // namespace vantorel::core::regen

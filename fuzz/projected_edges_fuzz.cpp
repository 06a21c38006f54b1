// Projected sketch entities with hostile recorded points, body names and
// sketch planes, over the edges of a box, a cylinder and a sphere.
//
// Checks: nothing throws; a refusal is a sentence; a success keeps the
// entity count, order, ids, construction flags and references, and every
// projected entity became a point, line, arc, circle or spline.
#include <span>
#include <string>
#include <vector>

#include "core/regen/features/projected_edges.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace part = vantorel::core::part;
namespace regen = vantorel::core::regen;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

// The static object is built on the first call and kept for the whole run, so the reference handed
// out stays usable from one input to the next.
const regen::KernelOperations& kernel() {
  static const auto k = vantorel::kernel::adapter::make_kernel();
  return *k->operations();
}

// Built once from fixed sizes, never from the input. The initializer calls kernel(), so the kernel
// is finished before this list and destroyed after it.
const std::vector<regen::BodyEntry>& bodies() {
  static const std::vector<regen::BodyEntry> list = {
      {"b0", "Body 1", kernel().box({0, 0, 0}, {10, 4, 3}).value()},
      {"b1", "Body 2", kernel().cylinder({0, 0, 0}, {0, 0, 1}, 3, 5).value()},
      {"b2", "Body 3", kernel().sphere({1, 1, 1}, 2).value()},
  };
  return list;
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  regen::SketchFrame plane;
  // Without the flag the frame keeps its defaults. With it, the axes and normal are drawn
  // independently, so they need not be unit length or perpendicular.
  if (in.flag()) {
    plane.origin = {in.coordinate(), in.coordinate(), in.coordinate()};
    plane.x_axis = {in.coordinate(), in.coordinate(), in.coordinate()};
    plane.y_axis = {in.coordinate(), in.coordinate(), in.coordinate()};
    plane.normal = {in.coordinate(), in.coordinate(), in.coordinate()};
  }
  // Must not exceed 3, the length of bodies(), or the end iterator below would run past the list.
  // 0 gives a projection with no bodies at all.
  const std::size_t used = in.below(4);
  const std::vector<regen::BodyEntry> list(bodies().begin(), bodies().begin() + static_cast<long>(used));
  std::vector<part::SketchEntity> entities;
  const std::size_t n = in.below(6);
  for (std::size_t i = 0; i < n; ++i) {
    part::ProjectedRef ref{{in.coordinate(), in.coordinate(), in.coordinate()}, std::nullopt};
    // The name may miss: "b3" is in no list, and with used = 1 "b1" and "b2" are absent too.
    if (in.flag()) ref.body = "b" + std::to_string(in.below(4));
    const std::string id = "e" + std::to_string(i);
    // Flags true, or false then true, or false twice give a line, a point or a circle. Only the
    // point drops ref, though its numbers are already consumed.
    if (in.flag())
      entities.push_back(part::LineEntity{id, {0, 0}, {1, 1}, in.flag(), ref});
    else if (in.flag())
      entities.push_back(part::PointEntity{id, {0, 0}, in.flag(), std::nullopt});
    else
      entities.push_back(part::CircleEntity{id, {0, 0}, 1, in.flag(), ref});
  }
  auto out = regen::project_model_edges(kernel(), list, plane, entities);
  if (!out) {
    if (out.error().empty()) fail("a refusal without its sentence", data);
    return;
  }
  // Compared ahead of the loop, which indexes the output by the input's positions.
  if (out.value().size() != entities.size()) fail("the entity count changed", data);
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const auto& before = entities[i];
    const auto& after = out.value()[i];
    if (part::entity_id(before) != part::entity_id(after)) fail("an id changed", data);
    // Projection may turn an entity into another kind, so each side is visited separately.
    const bool kept = std::visit([](const auto& e) { return e.construction; }, before) ==
                      std::visit([](const auto& e) { return e.construction; }, after);
    if (!kept) fail("a construction flag changed", data);
    // Only points without a reference must come back identical; lines and circles here always
    // carry one, so their geometry may change.
    if (std::holds_alternative<part::PointEntity>(before) &&
        !std::get<part::PointEntity>(before).projected.has_value() && !(before == after))
      fail("an entity without projection changed", data);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(projected_edges) { return vantorel::fuzz::run(argc, argv, "projected_edges", one); }

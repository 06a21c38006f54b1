#include "kernel/adapter/booleans/disjoint_operands.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "kernel/adapter/booleans/face_prefilters.hpp"
#include "kernel/adapter/modeling/merge_bodies.hpp"

namespace vantorel::kernel::adapter {
namespace {

thread_local std::uint64_t t_disjoint_count = 0;

// The boxes are apart along some axis by more than the gap.
bool apart(const BoundingBox& p, const BoundingBox& q) {
  const double gap = kDisjointGap * std::max(p.diagonal(), q.diagonal());
  return p.max.x + gap < q.min.x || q.max.x + gap < p.min.x || p.max.y + gap < q.min.y ||
         q.max.y + gap < p.min.y || p.max.z + gap < q.min.z || q.max.z + gap < p.min.z;
}

bool solids_apart(const topology::Solid& body, const topology::Solid& tool) {
  const std::span<const topology::Shell> tool_shells = tool.boundaries();
  if (body.boundaries().empty() || tool_shells.empty()) return false;
  const std::optional<BoundingBox> tool_box = shells_control_box(tool_shells);
  if (!tool_box) return false;
  for (const topology::Shell& shell : body.boundaries()) {
    const std::optional<BoundingBox> box = shells_control_box(std::span<const topology::Shell>(&shell, 1));
    if (!box || !apart(*box, *tool_box)) return false;
  }
  return true;
}

}  // namespace

std::optional<KernelResult<api::ShapeHandle>> disjoint_boolean(const topology::Solid& body,
                                                               const topology::Solid& tool,
                                                               api::BooleanKind kind) {
  if (kind == api::BooleanKind::Intersect || !solids_apart(body, tool)) return std::nullopt;
  ++t_disjoint_count;
  if (kind == api::BooleanKind::Cut) {
    const topology::Solid* only[] = {&body};
    return KernelResult<api::ShapeHandle>(make_solid_handle(merge_solids(only)));
  }
  const topology::Solid* both[] = {&body, &tool};
  return KernelResult<api::ShapeHandle>(make_solid_handle(merge_solids(both)));
}

std::uint64_t disjoint_boolean_count() { return t_disjoint_count; }

}  // namespace vantorel::kernel::adapter

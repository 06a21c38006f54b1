#include "kernel/adapter/booleans/disjoint_operands.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/shell_facts_memo.hpp"
#include "kernel/adapter/booleans/face_prefilters.hpp"
#include "kernel/adapter/modeling/merge_bodies.hpp"

namespace vantorel::kernel::adapter {
namespace {

thread_local std::uint64_t t_disjoint_count = 0;

// The control box of each shell met by the last test on this thread: the
// body of the next union in a row of separate pieces is this one's result,
// whose shells are this one's shells.
using BoxMemo = ShellFactsMemo<std::optional<BoundingBox>>;
BoxMemo& box_memo() {
  thread_local BoxMemo memo;
  return memo;
}

std::optional<BoundingBox> shell_box(BoxMemo::Round& round, const topology::Shell& shell) {
  return round.facts(shell, [](const topology::Shell& s) {
    return shells_control_box(std::span<const topology::Shell>(&s, 1));
  });
}

// The boxes are apart along some axis by more than the gap.
bool apart(const BoundingBox& p, const BoundingBox& q) {
  const double gap = kDisjointGap * std::max(p.diagonal(), q.diagonal());
  return p.max.x + gap < q.min.x || q.max.x + gap < p.min.x || p.max.y + gap < q.min.y ||
         q.max.y + gap < p.min.y || p.max.z + gap < q.min.z || q.max.z + gap < p.min.z;
}

bool solids_apart(const topology::Solid& body, const topology::Solid& tool) {
  if (body.boundaries().empty() || tool.boundaries().empty()) return false;
  BoxMemo::Round round(box_memo());
  std::optional<BoundingBox> tool_box;
  for (const topology::Shell& shell : tool.boundaries()) {
    const std::optional<BoundingBox> box = shell_box(round, shell);
    if (!box) return false;
    tool_box = merged(tool_box, *box);
  }
  for (const topology::Shell& shell : body.boundaries()) {
    const std::optional<BoundingBox> box = shell_box(round, shell);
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

std::uint64_t disjoint_boxes_measured() { return box_memo().measured(); }

}  // namespace vantorel::kernel::adapter

#include "core/regen/features/apply_tools.hpp"

#include <algorithm>

#include "core/regen/features/combine.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::regen {

using part::BodyOperation;

namespace {

bool is_drill_point(RegenContext& context, const ShapeHandle& solid) {
  return context.drill_point_tools.with([&](const std::vector<ShapeHandle>& tools) {
    return std::any_of(tools.begin(), tools.end(),
                       [&](const ShapeHandle& t) { return t.same_shape(solid); });
  });
}

void register_batch(RegenContext& context, const ShapeHandle& merged,
                    std::vector<ShapeHandle> pieces) {
  context.cut_batches.with([&](std::vector<CutBatch>& batches) {
    auto it = std::find_if(batches.begin(), batches.end(),
                           [&](const CutBatch& b) { return b.merged.same_shape(merged); });
    if (it != batches.end())
      it->pieces = std::move(pieces);
    else
      batches.push_back({merged, std::move(pieces)});
  });
}

// Cut tools not registered as drill points join a run when they share its target.
std::vector<ToolSolid> batched(RegenContext& context, std::vector<ToolSolid> tools) {
  std::vector<ToolSolid> pending, out;
  for (ToolSolid& tool : tools) {
    const bool cut = tool.operation == BodyOperation::kCut && !is_drill_point(context, tool.solid);
    if (!pending.empty() && !(cut && tool.target == pending.front().target))
      flush_cut_batch(context, pending, out);
    if (cut)
      pending.push_back(std::move(tool));
    else
      out.push_back(std::move(tool));
  }
  flush_cut_batch(context, pending, out);
  return out;
}

base::Result<void, std::string> apply_in_order(RegenContext& context,
                                               std::vector<ToolSolid>& tools) {
  std::optional<std::string> created;
  for (ToolSolid& tool : tools) {
    kernel::cancel_checkpoint();
    if (tool.operation == BodyOperation::kNew && created) {
      tool.operation = BodyOperation::kAdd;
      tool.target = created;
    }
    const bool drill_point = is_drill_point(context, tool.solid);
    auto merged = combine_feature_result(context, tool.solid, tool.operation, tool.target);
    if (!merged) {
      if (!drill_point) return base::Err(merged.error());
      context.notes.with([&](std::vector<std::string>& notes) {
        notes.push_back("a drill point was left flat: it would barely break through a face (" +
                        merged.error() + ")");
      });
      continue;
    }
    if (merged.value()) created = merged.value();
  }
  return {};
}

}  // namespace

void flush_cut_batch(RegenContext& context, std::vector<ToolSolid>& pending,
                     std::vector<ToolSolid>& out) {
  if (pending.size() < 2) {
    for (ToolSolid& tool : pending) out.push_back(std::move(tool));
    pending.clear();
    return;
  }
  const std::optional<std::string> target = pending.front().target;
  std::vector<ShapeHandle> solids;
  for (const ToolSolid& tool : pending) solids.push_back(tool.solid);
  auto groups = context.kernel.batch(solids);
  // Without groups every tool is cut alone.
  std::vector<std::vector<std::size_t>> clusters;
  if (groups) clusters = groups.value().groups;
  if (!groups)
    for (std::size_t i = 0; i < solids.size(); ++i) clusters.push_back({i});
  for (const auto& cluster : clusters) {
    std::vector<ShapeHandle> members;
    for (const std::size_t i : cluster)
      if (i < solids.size()) members.push_back(solids[i]);
    if (members.size() >= 2) {
      if (auto merged = context.kernel.merge_bodies(members)) {
        register_batch(context, merged.value(), members);
        out.push_back({target, merged.value(), BodyOperation::kCut});
        continue;
      }
    }
    for (ShapeHandle& member : members) out.push_back({target, std::move(member), BodyOperation::kCut});
  }
  pending.clear();
}

base::Result<void, std::string> apply_feature_tools(RegenContext& context,
                                                    std::vector<ToolSolid> tools) {
  struct EmptyScratch {
    RegenContext& context;
    ~EmptyScratch() {
      context.drill_point_tools.with([](auto& list) { list.clear(); });
      context.cut_batches.with([](auto& list) { list.clear(); });
    }
  } empty_scratch{context};
  if (tools.size() >= 2) tools = batched(context, std::move(tools));
  return apply_in_order(context, tools);
}

}  // namespace vantorel::core::regen

/*
 * Counts a feature's cuts, merges neighbouring cut tools into fewer solids and applies the
 * resulting list to the bodies in the context. Both entry points, apply_feature_tools and
 * cut_groups_together, count first, then batch, then apply, because merged tools no longer carry
 * the hole and thread records that counting needs. Drill points and cut batches live in shared
 * context cells for the length of one call, and a scope guard empties them on each way out. The
 * version for several groups also compares the boxes of the target bodies before and after, and
 * its caller undoes a refusal through keep_context and give_back. Thread lengths are measured
 * separately, from the walls that the finished bodies have.
 */
#include "core/regen/features/apply_tools.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "core/regen/features/combine.hpp"
#include "core/regen/features/face_edits.hpp"
#include "core/regen/features/feature_helpers.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::regen {

using part::BodyOperation;

namespace {

// The drift of a body's box, relative to its largest coordinate (at least
// 1 mm), that cuts inside it may cause by rounding alone: the touch tolerance
// a cut's miss is judged by.
constexpr double kBoxRoundingRelative = 1e-9;

// Membership goes by same_shape against the registered handles, so a cone counts as a drill point
// when its own solid was put in the cell before the tools are applied.
bool is_drill_point(RegenContext& context, const ShapeHandle& solid) {
  return context.drill_point_tools.with([&](const std::vector<ShapeHandle>& tools) {
    return std::any_of(tools.begin(), tools.end(),
                       [&](const ShapeHandle& t) { return t.same_shape(solid); });
  });
}

// The pieces stay with the merged solid so that combine_feature_result can find them by shape and
// cut them singly if the merged cut fails.
void register_batch(RegenContext& context, const ShapeHandle& merged,
                    std::vector<ShapeHandle> pieces) {
  context.cut_batches.with([&](std::vector<CutBatch>& batches) {
    auto it = std::find_if(batches.begin(), batches.end(),
                           [&](const CutBatch& b) { return b.merged.same_shape(merged); });
    // One merged shape has one entry: registering it again replaces its pieces, so a lookup cannot
    // meet an older list first.
    if (it != batches.end())
      it->pieces = std::move(pieces);
    else
      batches.push_back({merged, std::move(pieces)});
  });
}

// Cut tools not registered as drill points join a run when they share its target.
std::vector<ToolSolid> batched(RegenContext& context, std::vector<ToolSolid> tools) {
  // Order is kept across runs: for cut A, cut B, add C, cut D the pending A and B are flushed
  // before C goes out, and D forms a run of its own. Moving a cut past an add could remove
  // material the add had just put there.
  std::vector<ToolSolid> pending, out;
  for (ToolSolid& tool : tools) {
    const bool cut = tool.operation == BodyOperation::kCut && !is_drill_point(context, tool.solid);
    // Targets are compared as written, not as resolved, so a cut without a target and one aimed at
    // "b0" end up in different runs even if both mean the same body.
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

// A tool whose box lies wholly beside the body's, or only touches it,
// cannot take anything away. Loose boxes only hide a miss, never invent one.
bool boxes_apart(const kernel::api::BoundingBox& a, const kernel::api::BoundingBox& b) {
  // An empty box proves nothing, so the tool counts as one that may hit.
  if (a.empty() || b.empty()) return false;
  const double scale = std::max({1.0, std::abs(b.min.x), std::abs(b.min.y), std::abs(b.min.z), std::abs(b.max.x),
                                 std::abs(b.max.y), std::abs(b.max.z)});
  // The allowance grows with the body's largest coordinate: for a body reaching 40 it is 4e-8, so
  // a tool that starts at x = 40 on the body's far side counts as beside it.
  const double touch = 1e-9 * scale;
  return a.max.x <= b.min.x + touch || a.min.x >= b.max.x - touch || a.max.y <= b.min.y + touch ||
         a.min.y >= b.max.y - touch || a.max.z <= b.min.z + touch || a.min.z >= b.max.z - touch;
}

// Erases the records at the given indices (each at most once) from a list.
template <class T>
void erase_records(std::vector<T>& records, std::vector<std::size_t> indices) {
  // Erasing from the highest index down keeps the remaining indices valid. For {3, 1, 3} the list
  // becomes {1, 3}, then record 3 goes before record 1; a repeated index would otherwise take a
  // neighbour as well.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    if (*it < records.size()) records.erase(records.begin() + static_cast<std::ptrdiff_t>(*it));
}

using BodyBoxes = std::map<std::size_t, std::optional<kernel::api::BoundingBox>>;

// Counts the cuts of `tools` and those that miss their target body, on the
// bodies as they stand (cuts only ever shrink a body); the records of the
// holes that miss join `lost_holes` and `lost_threads`. The tools of one
// hole make one cut, which misses when all of them do; a hole that misses
// is no hole of the part, so its records go.
RegenContext::CutTally count_cuts(RegenContext& context, const std::vector<ToolSolid>& tools, BodyBoxes& body_boxes,
                                  std::vector<std::size_t>& lost_holes, std::vector<std::size_t>& lost_threads) {
  // One entry per hole, or per tool when the tool has no hole record. It starts as missed and
  // stays so while each of its tools misses.
  struct Cut {
    std::optional<std::size_t> hole;
    std::optional<std::size_t> thread;
    bool missed = true;
  };
  std::vector<Cut> cuts;
  for (const ToolSolid& tool : tools) {
    // Drill-point cones are left out, so a hole's tally and its miss are decided by its other
    // tools.
    if (tool.operation != BodyOperation::kCut || is_drill_point(context, tool.solid)) continue;
    // A target that cannot be resolved, or a box that cannot be had, leaves the tool counted as a
    // hit, so its records stay.
    bool missed = false;
    if (auto index = resolve_target_body(context, tool.target, "cut"); index && *index < context.bodies.size()) {
      // Boxes that hold the body and the tool: a size box (vertices and edge
      // samples) falls short of extremes inside faces, and a cut into a
      // ball's top would be judged beside the body and its hole dropped.
      auto [at, added] = body_boxes.try_emplace(*index);
      // The first tool aimed at a body asks for its box; later tools, and later groups that share
      // the map, reuse the stored answer.
      if (added) at->second = holding_box(context, *index);
      if (at->second) {
        if (auto box = context.kernel.enclosing_box(tool.solid)) missed = boxes_apart(box.value(), *at->second);
      }
    }
    // Only the latest entry is compared, so the tools of one hole have to follow each other in the
    // list. Tools without a hole record are not joined.
    const bool same_hole = tool.hole_record && !cuts.empty() && cuts.back().hole == tool.hole_record;
    if (!same_hole) cuts.push_back({tool.hole_record, tool.thread_record, true});
    // One hit clears the miss for the whole hole: a narrow bore beside the body and a wider recess
    // that reaches it give missed && hit = false, and the hole's records stay.
    cuts.back().missed = cuts.back().missed && missed;
    // The thread may come with a later tool of the hole than the one that opened the entry, so it
    // is picked up here too.
    if (tool.thread_record) cuts.back().thread = tool.thread_record;
  }
  RegenContext::CutTally tally{cuts.size(), 0};
  for (const Cut& cut : cuts) {
    if (!cut.missed) continue;
    ++tally.missed;
    if (cut.hole) lost_holes.push_back(*cut.hole);
    if (cut.thread) lost_threads.push_back(*cut.thread);
  }
  return tally;
}

void drop_records(RegenContext& context, const std::vector<std::size_t>& lost_holes,
                  const std::vector<std::size_t>& lost_threads) {
  // The indices refer to the lists as they stood while counting, so all counting has to be
  // finished before this runs.
  if (!lost_holes.empty()) context.holes.with([&](std::vector<CachedHole>& h) { erase_records(h, lost_holes); });
  if (!lost_threads.empty())
    context.threads.with([&](std::vector<CachedThread>& t) { erase_records(t, lost_threads); });
}

// The feature's cuts counted into the context's tally, before any tool is applied.
void tally_cuts(RegenContext& context, const std::vector<ToolSolid>& tools) {
  BodyBoxes body_boxes;
  std::vector<std::size_t> lost_holes, lost_threads;
  const RegenContext::CutTally counted = count_cuts(context, tools, body_boxes, lost_holes, lost_threads);
  drop_records(context, lost_holes, lost_threads);
  context.cut_tally.with([&](RegenContext::CutTally& t) {
    t.cuts += counted.cuts;
    t.missed += counted.missed;
  });
}

base::Result<void, std::string> apply_in_order(RegenContext& context,
                                               std::vector<ToolSolid>& tools) {
  // The id of the body this list has made. A second tool marked as new is turned into an add aimed
  // at it, so one feature makes at most one new body here.
  std::optional<std::string> created;
  for (ToolSolid& tool : tools) {
    // A raised cancel leaves by exception here, between tools; bodies changed by the earlier tools
    // keep their change.
    kernel::cancel_checkpoint();
    if (tool.operation == BodyOperation::kNew && created) {
      tool.operation = BodyOperation::kAdd;
      tool.target = created;
    }
    // Asked before combining, because the answer decides whether a failure ends the feature or
    // becomes a note and the loop goes on.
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
    // combine_feature_result gives an id just for a new body; after an add or a cut the value is
    // empty and the earlier id must survive.
    if (merged.value()) created = merged.value();
  }
  return {};
}

}  // namespace

void flush_cut_batch(RegenContext& context, std::vector<ToolSolid>& pending,
                     std::vector<ToolSolid>& out) {
  // A run of one gains nothing from grouping, so the tool passes through unchanged and the kernel
  // is not asked.
  if (pending.size() < 2) {
    for (ToolSolid& tool : pending) out.push_back(std::move(tool));
    pending.clear();
    return;
  }
  // The run shares one target, so the first tool's target stands for all of them; the tools built
  // below carry it but no hole or thread records.
  const std::optional<std::string> target = pending.front().target;
  std::vector<ShapeHandle> solids;
  for (const ToolSolid& tool : pending) solids.push_back(tool.solid);
  auto groups = context.kernel.batch(solids);
  // Without groups every tool is cut alone.
  std::vector<std::vector<std::size_t>> clusters;
  // The groups hold positions in `solids`. For three tools of which the first two belong together
  // they could be {0, 1} and {2}, which gives one merged tool and one single tool.
  if (groups) clusters = groups.value().groups;
  if (!groups)
    for (std::size_t i = 0; i < solids.size(); ++i) clusters.push_back({i});
  for (const auto& cluster : clusters) {
    std::vector<ShapeHandle> members;
    for (const std::size_t i : cluster)
      if (i < solids.size()) members.push_back(solids[i]);
    // A cluster whose merge fails is not an error: control falls through to the loop below and its
    // members go out as separate cuts.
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

namespace {

// Its destructor runs on normal return, on an early error and when a cancel is thrown, so shapes
// of one feature cannot be taken for drill points or batches of the next. The context must outlive
// it.
struct EmptyScratch {
  RegenContext& context;
  ~EmptyScratch() {
    context.drill_point_tools.with([](auto& list) { list.clear(); });
    context.cut_batches.with([](auto& list) { list.clear(); });
  }
};

// Whether the cuts left the box where it was. Each boolean moves its
// corners by rounding (about 1e-14 of the body's size); a cut that takes
// away an extreme moves a side by far more than the allowance.
bool box_unmoved(const kernel::api::BoundingBox& now, const kernel::api::BoundingBox& before) {
  const double scale = std::max({1.0, std::abs(before.min.x), std::abs(before.min.y), std::abs(before.min.z),
                                 std::abs(before.max.x), std::abs(before.max.y), std::abs(before.max.z)});
  // For a body that reaches 40 the allowance is 4e-8: rounding passes, while a hole that trims 0.1
  // off a side fails the comparison.
  const double moved = kBoxRoundingRelative * scale;
  return std::abs(now.min.x - before.min.x) <= moved && std::abs(now.min.y - before.min.y) <= moved &&
         std::abs(now.min.z - before.min.z) <= moved && std::abs(now.max.x - before.max.x) <= moved &&
         std::abs(now.max.y - before.max.y) <= moved && std::abs(now.max.z - before.max.z) <= moved;
}

// The boxes of the bodies the tools cut, by body index; none when a target
// cannot be found or has no box.
std::optional<std::map<std::size_t, kernel::api::BoundingBox>> target_boxes(const RegenContext& context,
                                                                           const std::vector<ToolSolid>& tools) {
  // Each tool's target is resolved, drill points included, and a body hit by several tools is
  // measured once. One unknown target or one unusable box gives up the whole comparison.
  std::map<std::size_t, kernel::api::BoundingBox> boxes;
  for (const ToolSolid& tool : tools) {
    auto index = resolve_target_body(context, tool.target, "cut");
    if (!index || index.value() >= context.bodies.size()) return std::nullopt;
    if (boxes.count(index.value()) != 0) continue;
    auto box = context.kernel.bounding_box(context.bodies[index.value()].body);
    if (!box || box.value().empty()) return std::nullopt;
    boxes.emplace(index.value(), box.value());
  }
  return boxes;
}

}  // namespace

base::Result<void, std::string> apply_feature_tools(RegenContext& context,
                                                    std::vector<ToolSolid> tools) {
  // Declared first so that it also covers an exception thrown while counting or batching.
  const EmptyScratch empty_scratch{context};
  // This must come before batching and cutting: merged tools have no records to drop, and the
  // misses are judged on the bodies before this feature changes them.
  tally_cuts(context, tools);
  if (tools.size() >= 2) tools = batched(context, std::move(tools));
  return apply_in_order(context, tools);
}

bool drills_from_planes(const part::FeatureKind& kind) {
  // Another kind of feature gives false, and so does a hole that starts on a face or has an up_to
  // end, since cuts made earlier could change what it reads.
  const auto* hole = part::feature_body<part::Hole>(kind);
  return hole != nullptr && !hole->plane.face && !hole->up_to;
}

// Bodies are copied whole because a cut replaces the solid inside an entry. The record and note
// lists are kept as lengths, since what an attempt adds to them stands at the end.
KeptContext keep_context(RegenContext& context) {
  KeptContext kept;
  kept.bodies = context.bodies;
  kept.next_body_number = context.next_body_number;
  kept.holes = context.holes.with([](auto& h) { return h.size(); });
  kept.threads = context.threads.with([](auto& t) { return t.size(); });
  kept.notes = context.notes.with([](auto& n) { return n.size(); });
  kept.drill_points = context.drill_point_tools.with([](auto& d) { return d.size(); });
  kept.tally = context.cut_tally.with([](RegenContext::CutTally& t) { return t; });
  return kept;
}

// Restoring the body number as well lets a second attempt hand out the same ids as the first.
void give_back(RegenContext& context, const KeptContext& kept) {
  context.bodies = kept.bodies;
  context.next_body_number = kept.next_body_number;
  // The smaller of the two sizes is used so that resizing can only shorten a list: with 5 kept and
  // 4 left it stays at 4 instead of gaining a blank record.
  context.holes.with([&](auto& h) { h.resize(std::min(h.size(), kept.holes)); });
  context.threads.with([&](auto& t) { t.resize(std::min(t.size(), kept.threads)); });
  context.notes.with([&](auto& n) { n.resize(std::min(n.size(), kept.notes)); });
  context.drill_point_tools.with([&](std::vector<ShapeHandle>& d) {
    if (d.size() > kept.drill_points) d.erase(d.begin() + static_cast<std::ptrdiff_t>(kept.drill_points), d.end());
  });
  context.cut_tally.with([&](RegenContext::CutTally& t) { t = kept.tally; });
  // A batch refers to solids merged during the abandoned attempt, so none is carried over.
  context.cut_batches.with([](auto& list) { list.clear(); });
}

bool cut_groups_together(RegenContext& context, std::vector<std::vector<ToolSolid>> groups,
                         std::vector<RegenContext::CutTally>& tallies) {
  const EmptyScratch empty_scratch{context};
  BodyBoxes body_boxes;
  // Lost records are collected over all groups and erased once. Erasing after each group would
  // shift the indices that the tools of later groups hold.
  std::vector<std::size_t> lost_holes, lost_threads;
  std::vector<ToolSolid> tools;
  tallies.clear();
  for (std::vector<ToolSolid>& group : groups) {
    tallies.push_back(count_cuts(context, group, body_boxes, lost_holes, lost_threads));
    for (ToolSolid& tool : group) tools.push_back(std::move(tool));
  }
  // The boxes have to be read before the first cut. A refusal at this point comes before any
  // record is dropped or any body is changed.
  const auto before = target_boxes(context, tools);
  if (!before) return false;
  drop_records(context, lost_holes, lost_threads);
  if (tools.size() >= 2) tools = batched(context, std::move(tools));
  if (!apply_in_order(context, tools)) return false;
  for (const auto& [index, box] : *before) {
    // The index is still valid after cutting, because combining replaces a body's solid or appends
    // a body and does not remove entries.
    auto now = context.kernel.bounding_box(context.bodies[index].body);
    if (!now || !box_unmoved(now.value(), box)) return false;
  }
  return true;
}

namespace {

// What is needed of one body to measure its threads. `ready` stays false when the body or either
// listing could not be had, and that outcome is remembered too.
struct BodyWalls {
  bool ready = false;
  kernel::api::FaceClassification classes;
  std::vector<kernel::api::ListedEdge> edges;
};

}  // namespace

// Works in three steps: copy the marked threads out of the cell, measure them against the body's
// cylinders, and write each measured one back to its place. The kernel is thus not called while
// the thread list is being accessed.
void measure_thread_lengths(RegenContext& context, std::size_t first_thread) {
  namespace kc = kernel::core;
  std::vector<CachedThread> marked;
  std::vector<std::size_t> where;
  context.threads.with([&](std::vector<CachedThread>& threads) {
    for (std::size_t i = first_thread; i < threads.size(); ++i)
      if (threads[i].through) {
        marked.push_back(threads[i]);
        where.push_back(i);
      }
  });
  if (marked.empty()) return;
  const kernel::api::DirectEditOperations* edit = context.kernel.direct_edit();
  if (edit == nullptr) return;
  std::map<std::string, BodyWalls> walls;
  for (std::size_t m = 0; m < marked.size(); ++m) {
    CachedThread& thread = marked[m];
    // Several threads in one body share one classification and one edge listing; a body that
    // failed once is not asked again.
    auto [it, fresh] = walls.try_emplace(thread.body);
    if (fresh) {
      const auto body = std::find_if(context.bodies.begin(), context.bodies.end(),
                                     [&](const BodyEntry& b) { return b.id == thread.body; });
      if (body != context.bodies.end()) {
        auto classes = edit->face_classification(body->body);
        if (classes) {
          auto edges = context.kernel.edge_listing(body->body);
          if (edges) it->second = {true, std::move(classes).value(), std::move(edges).value()};
        }
      }
    }
    const BodyWalls& data = it->second;
    if (!data.ready) continue;
    const Point3 o{thread.origin[0], thread.origin[1], thread.origin[2]};
    const Vector3 a{thread.axis[0], thread.axis[1], thread.axis[2]};
    std::optional<double> lowest, highest;
    for (const kernel::api::FaceClass& face : data.classes.face_classes) {
      if (face.kind != kernel::api::SurfaceKind::Cylinder || !face.radius || !face.axis || !face.center) continue;
      // The radius may differ by one part in ten thousand, and by 1e-4 for walls below 1: a wall
      // of 2.5 accepts 2.5e-4. Written as a negated less-than, the test also turns away a NaN.
      if (!(std::abs(*face.radius - thread.wall) < std::max(thread.wall, 1.0) * 1e-4)) continue;
      // The absolute value accepts a cylinder whose axis points the other way; the limit allows a
      // tilt of about 0.08 degrees.
      if (!(std::abs(kc::dot(*face.axis, a)) > 0.999999)) continue;
      // For a unit axis the length of this cross product is the distance of the cylinder's centre
      // from the thread's axis line. It keeps a parallel hole of the same radius from being
      // measured instead.
      if (!(kc::magnitude(kc::cross(*face.center - o, a)) < 0.001)) continue;
      for (const auto& loop : face.loops)
        for (const std::uint32_t id : loop) {
          const auto edge = std::find_if(data.edges.begin(), data.edges.end(),
                                         [&](const kernel::api::ListedEdge& e) { return e.index == id; });
          if (edge == data.edges.end()) continue;
          for (const Point3& p : edge->samples) {
            // The signed distance along the axis from the thread's origin. With the origin at z =
            // 10 and the axis pointing down, rims at z = 10 and z = 0 give 0 and 10, so the length
            // becomes 10.
            const double t = kc::dot(p - o, a);
            if (std::isnan(t)) continue;
            lowest = lowest ? std::min(*lowest, t) : t;
            highest = highest ? std::max(*highest, t) : t;
          }
        }
    }
    // No matching wall gave a sample, so the thread keeps both its mark and its length.
    if (!highest) continue;
    // A wall that does not reach past the origin gives no usable length and the recorded one
    // stays. The mark is cleared in both cases, so a later call passes this thread over.
    if (*highest > 1e-6) thread.length = *highest;
    thread.through = false;
    context.threads.with([&](std::vector<CachedThread>& threads) {
      // The list was released while measuring, so the position is checked again before writing.
      if (where[m] < threads.size()) threads[where[m]] = thread;
    });
  }
}

}  // namespace vantorel::core::regen

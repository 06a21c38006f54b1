#include "core/regen/result/feature_snapshot.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <utility>

#include "core/regen/result/regen_result.hpp"

namespace vantorel::core::regen {
namespace {

// A list after one feature: the first `front` entries of the list before
// it, then `inserted`, then the last `back` entries of the list before it.
template <class T>
struct ListEdit {
  std::size_t front = 0;
  std::size_t back = 0;
  std::vector<T> inserted;
  std::size_t size = 0;  // of the list after

  bool keeps(std::size_t size_before) const { return inserted.empty() && front + back == size_before; }

  // `list` holds the list before the feature.
  void apply(std::vector<T>& list) const {
    const auto first = list.begin() + static_cast<std::ptrdiff_t>(front);
    const auto kept_tail = list.end() - static_cast<std::ptrdiff_t>(back);
    list.insert(list.erase(first, kept_tail), inserted.begin(), inserted.end());
  }
};

// A list that features only append to: what stands past the length before.
template <class T>
ListEdit<T> appended(std::size_t size_before, const std::vector<T>& after) {
  ListEdit<T> edit;
  edit.front = std::min(size_before, after.size());
  edit.inserted.assign(after.begin() + static_cast<std::ptrdiff_t>(edit.front), after.end());
  edit.size = after.size();
  return edit;
}

bool same_entry(const BodyEntry& a, const BodyEntry& b) {
  return a.id == b.id && a.name == b.name && a.body.same_shape(b.body) && a.body.type() == b.body.type();
}

// The body list between its longest common start and end with the list
// before: a feature that replaces or adds one body holds that body alone.
ListEdit<BodyEntry> changed_bodies(const std::vector<BodyEntry>& before, const std::vector<BodyEntry>& after) {
  ListEdit<BodyEntry> edit;
  const std::size_t shorter = std::min(before.size(), after.size());
  while (edit.front < shorter && same_entry(before[edit.front], after[edit.front])) ++edit.front;
  while (edit.back < shorter - edit.front &&
         same_entry(before[before.size() - 1 - edit.back], after[after.size() - 1 - edit.back]))
    ++edit.back;
  edit.inserted.assign(after.begin() + static_cast<std::ptrdiff_t>(edit.front),
                       after.end() - static_cast<std::ptrdiff_t>(edit.back));
  edit.size = after.size();
  return edit;
}

// A table after one feature: the table before (none when `replaces`) with
// the entries of `set` put in.
template <class V>
struct TableEdit {
  bool replaces = false;
  std::vector<std::pair<std::string, V>> set;
  std::size_t size = 0;  // of the table after

  void apply(std::map<std::string, V>& table) const {
    if (replaces) table.clear();
    for (const auto& [key, value] : set) table.insert_or_assign(key, value);
  }
};

// A table in which a feature sets only its own entry: that entry, when the
// table holds it and its size agrees; otherwise (which no feature does) the
// whole table, so that the state stays exact whatever happened.
template <class V>
TableEdit<V> own_entry(std::size_t size_before, const std::map<std::string, V>& after, const std::string& id) {
  TableEdit<V> edit;
  edit.size = after.size();
  const auto own = after.find(id);
  const bool fits = own == after.end() ? after.size() == size_before
                                       : after.size() == size_before || after.size() == size_before + 1;
  if (fits) {
    if (own != after.end()) edit.set.emplace_back(own->first, own->second);
  } else {
    edit.replaces = true;
    edit.set.assign(after.begin(), after.end());
  }
  return edit;
}

}  // namespace

struct ContextLayer {
  ContextState below;
  ListEdit<BodyEntry> bodies;
  ListEdit<SketchReport> sketch_reports;
  ListEdit<PlaneReport> plane_reports;
  ListEdit<CachedHole> holes;
  ListEdit<CachedThread> threads;
  TableEdit<std::shared_ptr<const SolvedSketch>> solved_sketches;
  TableEdit<SketchFrame> plane_frames;
  std::uint64_t next_body_number = 0;

  ContextLayer() = default;
  ContextLayer(const ContextLayer&) = delete;
  ContextLayer& operator=(const ContextLayer&) = delete;

  // Releases the layers below one at a time: a part of many features would
  // otherwise release its stack in a recursion as deep as the stack.
  ~ContextLayer() {
    ContextState next = std::move(below);
    // A layer held by `next` alone can be taken apart here: no one else can
    // reach it any more, and the fence orders this after the last reads of
    // the threads that let it go. Layers are made non-const and handed out
    // as const only.
    while (next && next.use_count() == 1) {
      std::atomic_thread_fence(std::memory_order_acquire);
      next = std::move(const_cast<ContextLayer&>(*next).below);
    }
  }

  std::size_t records() const {
    return bodies.inserted.size() + sketch_reports.inserted.size() + plane_reports.inserted.size() +
           holes.inserted.size() + threads.inserted.size() + solved_sketches.set.size() + plane_frames.set.size();
  }
};

ContextState capture_context(const ContextState& before, const std::vector<BodyEntry>& bodies_before,
                             RegenContext& context, const std::string& feature_id) {
  auto layer = std::make_shared<ContextLayer>();
  const ContextLayer empty;
  const ContextLayer& was = before ? *before : empty;
  layer->below = before;
  layer->bodies = changed_bodies(bodies_before, context.bodies);
  layer->sketch_reports = appended(was.sketch_reports.size, context.sketch_reports);
  layer->plane_reports = appended(was.plane_reports.size, context.plane_reports);
  layer->holes = context.holes.with([&](auto& h) { return appended(was.holes.size, h); });
  layer->threads = context.threads.with([&](auto& t) { return appended(was.threads.size, t); });
  layer->solved_sketches = own_entry(was.solved_sketches.size, context.solved_sketches, feature_id);
  layer->plane_frames = own_entry(was.plane_frames.size, context.plane_frames, feature_id);
  layer->next_body_number = context.next_body_number;
  const bool unchanged = before && layer->records() == 0 && layer->bodies.keeps(was.bodies.size) &&
                         layer->sketch_reports.keeps(was.sketch_reports.size) &&
                         layer->plane_reports.keeps(was.plane_reports.size) &&
                         layer->holes.keeps(was.holes.size) && layer->threads.keeps(was.threads.size) &&
                         !layer->solved_sketches.replaces && !layer->plane_frames.replaces &&
                         layer->next_body_number == was.next_body_number;
  if (unchanged) return before;
  return layer;
}

void restore_context(RegenContext& context, const ContextState& state) {
  std::vector<const ContextLayer*> stack;
  for (const ContextLayer* layer = state.get(); layer != nullptr; layer = layer->below.get()) stack.push_back(layer);
  context.bodies.clear();
  context.sketch_reports.clear();
  context.plane_reports.clear();
  context.solved_sketches.clear();
  context.plane_frames.clear();
  std::vector<CachedHole> holes;
  std::vector<CachedThread> threads;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    const ContextLayer& layer = **it;
    layer.bodies.apply(context.bodies);
    layer.sketch_reports.apply(context.sketch_reports);
    layer.plane_reports.apply(context.plane_reports);
    layer.holes.apply(holes);
    layer.threads.apply(threads);
    layer.solved_sketches.apply(context.solved_sketches);
    layer.plane_frames.apply(context.plane_frames);
  }
  context.holes.with([&](auto& h) { h = std::move(holes); });
  context.threads.with([&](auto& t) { t = std::move(threads); });
  context.next_body_number = state ? state->next_body_number : 0;
}

std::size_t snapshot_records(const RegenCache& cache) {
  std::unordered_set<const ContextLayer*> counted;
  std::size_t records = 0;
  for (const auto& [signature, snapshot] : cache.snapshots)
    for (const ContextLayer* layer = snapshot->state.get(); layer != nullptr && counted.insert(layer).second;
         layer = layer->below.get())
      records += layer->records();
  return records;
}

}  // namespace vantorel::core::regen

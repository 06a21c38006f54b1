// Sketch edit batches at the sizes real sketches reach.
//   fillet_100:          100 fillets, one per corner, on a sketch of 250
//                        separate L-shaped corners (500 lines, 250 coincident);
//   move_1000:           one move of 1,000 lines with their 500 coincident
//                        relations, in place;
//   linear_pattern_1000: a 10-line selection patterned 10 x 10 on a sketch of
//                        1,000 lines (99 instances, relations copied);
//   mirror_500:          500 lines mirrored about the y axis;
//   offset_chain_500:    one open chain of 500 lines (a zigzag) offset to
//                        both sides with line caps;
//   trim_1000:           the middle of one long line trimmed out of a sketch
//                        of 1,000 lines crossing it;
//   intersect_2x1000:    two curves of 1,000 Bézier segments each, crossing
//                        1,000 times (each pair of segments at its middle).
// Counters: per_edit_ms (time of one edit), items (entities and relations made).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/sketch/curves/curve_intersection.hpp"
#include "core/sketch/edit/edit_batch.hpp"

namespace {

namespace part = vantorel::core::part;
namespace edit = vantorel::core::sketch::edit;
using edit::SketchEdit;

part::LineEntity line(std::string id, double x0, double y0, double x1, double y1) {
  part::LineEntity e;
  e.id = std::move(id);
  e.start = {x0, y0};
  e.end = {x1, y1};
  return e;
}

struct Lists {
  std::vector<part::SketchEntity> entities;
  std::vector<part::SketchConstraint> constraints;
  std::vector<part::SketchDimension> dimensions;
};

// n L-shaped corners on a grid: l<2i> along +x and l<2i+1> along +y, both
// starting at the corner, tied by one coincident relation.
Lists corners(int n) {
  Lists out;
  for (int i = 0; i < n; ++i) {
    const double x = 30.0 * (i % 25), y = 30.0 * (i / 25);
    const std::string a = "l" + std::to_string(2 * i + 1), b = "l" + std::to_string(2 * i + 2);
    out.entities.push_back(line(a, x, y, x + 20, y));
    out.entities.push_back(line(b, x, y, x, y + 20));
    out.constraints.push_back({"k" + std::to_string(i + 1), part::ConstraintKind::kCoincident, {a + ".start", b + ".start"}});
  }
  return out;
}

void run(benchmark::State& state, const Lists& lists, const std::vector<SketchEdit>& edits) {
  std::size_t items = 0;
  double seconds = 0.0;
  std::size_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto batch = edit::apply_sketch_edits(lists.entities, lists.constraints, lists.dimensions, edits);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    if (!batch) {
      state.SkipWithError(batch.error().c_str());
      return;
    }
    items = batch.value().created.size() + batch.value().constraints.size() + batch.value().dimensions.size() -
            lists.constraints.size() - lists.dimensions.size();
    benchmark::DoNotOptimize(batch);
  }
  state.counters["per_edit_ms"] = runs == 0 ? 0.0 : 1000.0 * seconds / static_cast<double>(runs * edits.size());
  state.counters["items"] = static_cast<double>(items);
}

void fillet_100(benchmark::State& state) {
  const Lists lists = corners(250);
  std::vector<SketchEdit> edits;
  for (int i = 0; i < 100; ++i) edits.push_back({SketchEdit::Fillet{"l" + std::to_string(2 * i + 1) + ".start", 3, true}});
  run(state, lists, edits);
}
BENCHMARK(fillet_100)->Unit(benchmark::kMillisecond);

void move_1000(benchmark::State& state) {
  const Lists lists = corners(500);
  std::vector<std::string> ids;
  for (const auto& e : lists.entities) ids.push_back(part::entity_id(e));
  run(state, lists, {{SketchEdit::Move{ids, {5, 5}, false}}});
}
BENCHMARK(move_1000)->Unit(benchmark::kMillisecond);

void linear_pattern_1000(benchmark::State& state) {
  const Lists lists = corners(500);
  std::vector<std::string> ids;
  for (int i = 1; i <= 10; ++i) ids.push_back("l" + std::to_string(i));
  run(state, lists, {{SketchEdit::LinearPattern{ids, {1, 0}, 10, 800, {}, 10u, 800.0}}});
}
BENCHMARK(linear_pattern_1000)->Unit(benchmark::kMillisecond);

void mirror_500(benchmark::State& state) {
  const Lists lists = corners(250);
  std::vector<std::string> ids;
  for (const auto& e : lists.entities) ids.push_back(part::entity_id(e));
  run(state, lists, {{SketchEdit::Mirror{ids, "y_axis"}}});
}
BENCHMARK(mirror_500)->Unit(benchmark::kMillisecond);

void offset_chain_500(benchmark::State& state) {
  Lists lists;
  std::vector<std::string> ids;
  for (int i = 0; i < 500; ++i) {
    const double y0 = i % 2 == 0 ? 0.0 : 3.0;
    ids.push_back("l" + std::to_string(i + 1));
    lists.entities.push_back(line(ids.back(), 4.0 * i, y0, 4.0 * (i + 1), 3.0 - y0));
  }
  run(state, lists, {{SketchEdit::Offset{ids, 0.5, std::nullopt, true, edit::OffsetCap::kLine, false}}});
}
BENCHMARK(offset_chain_500)->Unit(benchmark::kMillisecond);

void trim_1000(benchmark::State& state) {
  Lists lists;
  lists.entities.push_back(line("l1", 0, 0, 1000, 0));
  for (int i = 0; i < 999; ++i) {
    const double x = 0.5 + i;
    lists.entities.push_back(line("l" + std::to_string(i + 2), x, -1, x, 1));
  }
  run(state, lists, {{SketchEdit::Trim{"l1", {500.2, 0.1}}}});
}
BENCHMARK(trim_1000)->Unit(benchmark::kMillisecond);

// A zigzag of n straight Bézier segments between y = -1 and y = 1, and its
// mirror image: segment i of each crosses segment i of the other.
vantorel::core::sketch::Curve2d zigzag(int n, double sign) {
  namespace sk = vantorel::core::sketch;
  sk::Curve2d::Bezier chain;
  for (int i = 0; i < n; ++i) {
    const double y0 = (i % 2 == 0 ? -1.0 : 1.0) * sign;
    chain.segments.push_back({sk::HomogeneousPoint{double(i), y0, 1.0}, sk::HomogeneousPoint{double(i + 1), -y0, 1.0}});
  }
  return sk::Curve2d{chain};
}

void intersect_2x1000(benchmark::State& state) {
  const auto a = zigzag(1000, 1.0);
  const auto b = zigzag(1000, -1.0);
  std::size_t hits = 0;
  for (auto _ : state) {
    const auto found = vantorel::core::sketch::intersect_curves(a, b, 1e-5);
    hits = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["items"] = static_cast<double>(hits);
}
BENCHMARK(intersect_2x1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

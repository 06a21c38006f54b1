// Sketch regions and text outlines at the sizes real sketches reach.
//   regions_2000: 2,000 entities (250 rectangles of four lines, 250 obrounds of
//                 two lines and two arcs, the rectangles holding a circle each
//                 for the nesting) into loops and profiles;
//   text_2000:    one text of 2,000 characters into outline curves, and the
//                 same text into loops, and into loops and profiles.
// Counters: loops, profiles, curves.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/sketch/regions/profile_nesting.hpp"
#include "core/sketch/text/text_outlines.hpp"

namespace {

namespace part = vantorel::core::part;
namespace sketch = vantorel::core::sketch;

part::LineEntity line(std::string id, double x0, double y0, double x1, double y1) {
  part::LineEntity e;
  e.id = std::move(id);
  e.start = {x0, y0};
  e.end = {x1, y1};
  return e;
}

// Takes no radius: the caller must give both ends at the same distance from the centre.
part::ArcEntity arc(std::string id, double cx, double cy, double sx, double sy, double ex,
                    double ey) {
  part::ArcEntity e;
  e.id = std::move(id);
  e.center = {cx, cy};
  e.start = {sx, sy};
  e.end = {ex, ey};
  return e;
}

// Lays 500 outlines 25 to a row, 20 apart both ways, so i = 26 stands at (20, 20). With one circle
// for each rectangle the list holds 500 x 4 + 250 = 2,250 entities. No outline touches its
// neighbour: a rectangle ends at x + 12 and the next obround's cap begins at x + 18.
std::vector<part::SketchEntity> plate_of_cutouts() {
  std::vector<part::SketchEntity> out;
  for (int i = 0; i < 500; ++i) {
    const double x = 20.0 * (i % 25);
    const double y = 20.0 * (i / 25);
    const std::string id = "e" + std::to_string(i);
    if (i % 2 == 0) {
      // Each side starts at exactly the point where the one before ended, and the fourth returns
      // to the first corner, so the outline closes without a gap.
      out.push_back(line(id + "a", x, y, x + 12, y));
      out.push_back(line(id + "b", x + 12, y, x + 12, y + 8));
      out.push_back(line(id + "c", x + 12, y + 8, x, y + 8));
      out.push_back(line(id + "d", x, y + 8, x, y));
    } else {
      out.push_back(line(id + "a", x, y, x + 10, y));
      // The caps have radius 2 about the middle of each short end. Run counter-clockwise, from y
      // to y + 4 here and back down on the left, both bulge outwards.
      out.push_back(arc(id + "b", x + 10, y + 2, x + 10, y, x + 10, y + 4));
      out.push_back(line(id + "c", x + 10, y + 4, x, y + 4));
      out.push_back(arc(id + "d", x, y + 2, x, y + 4, x, y));
    }
  }
  // Steps by two to meet the rectangles alone. The centre (x + 6, y + 4) is the middle of a 12 x 8
  // rectangle, and radius 2 keeps the circle clear of all four sides.
  for (int i = 0; i < 500; i += 2) {
    part::CircleEntity c;
    c.id = "hole" + std::to_string(i);
    c.center = {20.0 * (i % 25) + 6, 20.0 * (i / 25) + 4};
    c.radius = 2.0;
    out.push_back(c);
  }
  return out;
}

part::TextEntity long_text() {
  part::TextEntity t;
  t.id = "t";
  t.height = 5.0;
  const std::string line = "Vantorel sketches: 0123456789 ABCDEFGHIJ abcdefghij ";
  while (t.text.size() < 2000) t.text += line;
  // The phrase has 52 characters, so 39 copies give 2,028 and the last 28 are cut off. It is plain
  // ASCII, so the cut cannot split a character.
  t.text.resize(2000);
  return t;
}

void regions_2000(benchmark::State& state) {
  const std::vector<part::SketchEntity> entities = plate_of_cutouts();
  std::size_t loops = 0;
  std::size_t profiles = 0;
  for (auto _ : state) {
    auto regions = sketch::build_sketch_regions(entities, false);
    // Must be read before the next step, which moves the loops out of the result. That is also why
    // the regions are built anew in every round.
    loops = regions->loops.size();
    auto nested = sketch::nest_sketch_loops(std::move(regions->loops));
    profiles = nested->size();
    benchmark::DoNotOptimize(nested);
  }
  state.counters["entities"] = static_cast<double>(entities.size());
  state.counters["loops"] = static_cast<double>(loops);
  state.counters["profiles"] = static_cast<double>(profiles);
}
BENCHMARK(regions_2000)->Unit(benchmark::kMillisecond);

void text_2000(benchmark::State& state) {
  const part::TextEntity text = long_text();
  std::size_t curves = 0;
  for (auto _ : state) {
    auto outlines = sketch::text_entity_outlines(text);
    curves = outlines->curves.size();
    benchmark::DoNotOptimize(outlines);
  }
  state.counters["curves"] = static_cast<double>(curves);
}
BENCHMARK(text_2000)->Unit(benchmark::kMillisecond);

// Stops before nesting, so the gap to text_2000_profiles shows roughly what nesting adds. The
// result is destroyed within the round, and that time is counted too.
void text_2000_regions(benchmark::State& state) {
  const std::vector<part::SketchEntity> entities{long_text()};
  for (auto _ : state) benchmark::DoNotOptimize(sketch::build_sketch_regions(entities, false));
}
BENCHMARK(text_2000_regions)->Unit(benchmark::kMillisecond);

void text_2000_profiles(benchmark::State& state) {
  const std::vector<part::SketchEntity> entities{long_text()};
  std::size_t loops = 0;
  std::size_t profiles = 0;
  for (auto _ : state) {
    auto regions = sketch::build_sketch_regions(entities, false);
    loops = regions->loops.size();
    auto nested = sketch::nest_sketch_loops(std::move(regions->loops));
    profiles = nested->size();
    benchmark::DoNotOptimize(nested);
  }
  state.counters["loops"] = static_cast<double>(loops);
  state.counters["profiles"] = static_cast<double>(profiles);
}
BENCHMARK(text_2000_profiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

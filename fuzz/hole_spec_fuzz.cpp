// Hole feature options from mutated texts resolved into hole specs, with a
// parameter t = 10 for expressions. Checks:
//   * resolving never throws; a refusal is a non-empty sentence;
//   * an accepted spec is sound: a finite positive drill diameter, a depth
//     exactly for blind holes, recesses wider than the drill, a drill point
//     of 30 to 179 degrees or none, a thread only on tapped holes with a
//     size, no longer than the hole and with a drill below its major
//     diameter;
//   * resolving the same record twice gives the same answer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/part/features/hole.hpp"
#include "core/regen/holes/hole_spec.hpp"
#include "core/regen/holes/thread_designation.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace part = vantorel::core::part;
namespace regen = vantorel::core::regen;

long g_holes = 0;
long g_specs = 0;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

bool positive(double v) { return std::isfinite(v) && v > 0; }

// A hole drawn from a generator seeded with the input's hash, so that every
// input reaches the resolver with its own mix of options: numbers in eighths
// of a millimetre (angles in whole degrees) or, now and then, hostile
// doubles; a size from the tables or the input itself as the size text.
part::Hole hole_from_bytes(std::span<const std::uint8_t> input) {
  std::uint64_t seed = 1469598103934665603ull;
  for (std::uint8_t byte : input) seed = (seed ^ byte) * 1099511628211ull;
  vantorel::fuzz::Rng rng(seed);
  auto number = [&](double unit) -> part::Expr {
    if (rng.chance(12)) return rng.hostile_double();
    if (rng.chance(12)) return "t * " + std::to_string(rng.below(4));
    return static_cast<double>(rng.below(160)) * unit;
  };
  auto maybe = [&] { return rng.chance(2); };
  part::Hole h;
  if (maybe()) h.kind = static_cast<part::HoleKind>(rng.below(6));
  if (rng.chance(3)) h.fit = static_cast<part::HoleFit>(rng.below(3));
  if (rng.chance(3)) h.end_condition = static_cast<part::HoleEndCondition>(rng.below(3));
  if (rng.chance(3)) h.through = maybe();
  if (rng.chance(3)) h.diameter = number(0.125);
  if (maybe()) h.depth = number(0.25);
  if (rng.chance(4)) h.thread_depth = number(0.25);
  if (rng.chance(4)) h.drill_point = number(1.5);
  if (rng.chance(6)) h.up_to = part::FaceSelector{};
  if (rng.chance(4)) h.standard = maybe() ? part::HoleStandard::kAnsi : part::HoleStandard::kIso;
  if (rng.chance(4)) {
    h.counterbore.emplace();
    if (maybe()) h.counterbore->diameter = number(0.125);
    if (maybe()) h.counterbore->depth = number(0.125);
  }
  if (rng.chance(4)) {
    h.countersink.emplace();
    if (maybe()) h.countersink->diameter = number(0.125);
    if (maybe()) h.countersink->angle = number(1.0);
  }
  if (rng.chance(4)) {
    h.counterdrill.emplace();
    if (maybe()) h.counterdrill->diameter = number(0.125);
    if (maybe()) h.counterdrill->depth = number(0.125);
    if (maybe()) h.counterdrill->angle = number(1.5);
  }
  if (rng.chance(4)) h.thread = static_cast<part::HoleThreadMode>(rng.below(3));
  if (rng.chance(6)) h.thread_class = "6g";
  if (rng.chance(6)) h.left_hand = maybe();
  static const auto metric = regen::metric_thread_designations();
  static const auto inch = regen::unified_thread_designations();
  const auto pick = rng.below(10);
  if (pick < 4) {
    h.size = metric[rng.below(metric.size())];
  } else if (pick < 7) {
    h.size = inch[rng.below(inch.size())];
  } else if (pick < 8) {
    h.size = std::string(reinterpret_cast<const char*>(input.data()), input.size());
  }
  return h;
}

void check_hole(const part::Hole& hole, std::span<const std::uint8_t> input);

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  if (auto hole = vantorel::base::json::from_text<part::Hole>(text)) check_hole(hole.value(), input);
  check_hole(hole_from_bytes(input), input);
}

void check_hole(const part::Hole& hole, std::span<const std::uint8_t> input) {
  ++g_holes;
  part::ParameterScope scope;
  scope.values["t"] = 10.0;
  const auto spec = regen::resolve_hole_spec(hole, scope);
  const auto again = regen::resolve_hole_spec(hole, scope);
  expect(spec.has_value() == again.has_value(), "two resolutions disagree", input);
  if (!spec) {
    expect(!spec.error().empty() && spec.error() == again.error(), "empty or unstable refusal", input);
    return;
  }
  ++g_specs;
  const regen::HoleSpec& s = spec.value();
  expect(s == again.value(), "two resolutions disagree", input);
  const double d = s.diameter;
  expect(positive(d), "drill diameter not positive", input);
  expect(s.depth.has_value() == (s.end_condition == part::HoleEndCondition::kBlind), "depth and end condition", input);
  if (s.depth) expect(positive(*s.depth), "depth not positive", input);
  if (s.counterbore) expect(s.counterbore->diameter > d && positive(s.counterbore->depth), "counterbore", input);
  if (s.countersink)
    expect(s.countersink->diameter > d && s.countersink->angle >= 30 && s.countersink->angle <= 150, "countersink", input);
  if (s.counterdrill)
    expect(s.counterdrill->diameter > d && s.counterdrill->angle >= 30 && s.counterdrill->angle <= 179, "counterdrill",
           input);
  if (s.drill_point) expect(*s.drill_point >= 30 && *s.drill_point <= 179, "drill point", input);
  if (s.thread) {
    expect(s.kind == part::HoleKind::kTapped && s.size.has_value(), "thread on an untapped hole", input);
    expect(d < s.thread->size.major_diameter, "drill not below the major diameter", input);
    if (s.thread->length) {
      expect(positive(*s.thread->length), "thread length", input);
      if (s.depth) expect(*s.thread->length <= *s.depth + 1e-9, "thread longer than the hole", input);
    }
  }
  expect((s.fit.has_value()) == (s.kind != part::HoleKind::kSimple && s.kind != part::HoleKind::kTapped), "fit", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(hole_spec) {
  const int code = vantorel::fuzz::run(argc, argv, "hole_spec", one);
  std::fprintf(stderr, "hole_spec: %ld hole records, %ld resolved\n", g_holes, g_specs);
  return code;
}

// Thread size designations under mutated texts, parsed as ISO metric and as
// Unified inch sizes. Checks:
//   * parsing never throws; a refusal is one of the parser's sentences;
//   * an accepted size names a table row, has a positive pitch and a tap
//     drill below its major diameter, and its normalised designation parses
//     back to the same spec;
//   * the nearest standard thread of a hostile diameter is a coarse size
//     within 8 % of it, or none.
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "core/regen/holes/size_tables.hpp"
#include "core/regen/holes/thread_designation.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace regen = vantorel::core::regen;

bool starts_with_any(const std::string& text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (text.starts_with(p)) return true;
  return false;
}

void check(std::string_view text, bool unified, std::span<const std::uint8_t> input) {
  auto spec = regen::parse_thread_designation(text, unified);
  if (!spec) {
    const std::string& e = spec.error();
    const bool known = unified ? starts_with_any(e, {"no Unified inch size '", "bad threads per inch in '"}) ||
                                     e.find(" TPI in the UNC/UNF series (") != std::string::npos
                               : starts_with_any(e, {"'", "no ISO metric size '", "bad pitch in '"}) ||
                                     e.find(" mm pitch in ISO 261; pitches: ") != std::string::npos;
    if (!known) vantorel::fuzz::fail("unexpected refusal: " + e, input);
    return;
  }
  const regen::ThreadSpec& s = spec.value();
  const bool row = unified ? regen::find_inch_size(s.size) != nullptr : regen::find_metric_size(s.size) != nullptr;
  if (!row || s.unified != unified) vantorel::fuzz::fail("spec names no row: " + s.size, input);
  if (!(s.pitch > 0) || !(s.major_diameter > 0)) vantorel::fuzz::fail("non-positive pitch or diameter", input);
  const double drill = regen::tap_drill(s);
  if (!(drill > 0) || !(drill < s.major_diameter)) vantorel::fuzz::fail("tap drill out of range", input);
  auto again = regen::parse_thread_designation(s.designation, unified);
  if (!again || again.value() != s) vantorel::fuzz::fail("designation does not read back: " + s.designation, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  check(text, false, input);
  check(text, true, input);
  (void)regen::is_unified_designation(text);
  for (double d : vantorel::fuzz::doubles_from(input.first(std::min<std::size_t>(input.size(), 16)))) {
    for (bool internal : {false, true})
      for (bool unified : {false, true}) {
        const auto near = regen::nearest_standard_thread(d, internal, unified);
        if (!near) continue;
        const double u = internal ? regen::tap_drill(*near) : near->major_diameter;
        if (!(std::abs(d - u) / u < 0.08)) vantorel::fuzz::fail("nearest thread is not near", input);
      }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(thread_designation) { return vantorel::fuzz::run(argc, argv, "thread_designation", one); }

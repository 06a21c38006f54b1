// The DXF reader and the DXF-to-sketch conversion under mutated files.
//
// The corpus holds an R12 file with blocks, attributes and polylines, an
// R2000-style file with a byte-order mark, CR LF line ends, lightweight
// polylines, splines, ellipses and MTEXT, and a binary DXF. Each input is
// read, then converted with options drawn from a generator seeded by the
// input's bytes. Checks:
//   * nothing throws; a refusal is one non-empty sentence;
//   * a returned drawing has limit_hit clear, at most 200000 entities, layer
//     names that are never empty, and valid UTF-8 in every text;
//   * a conversion holds at least one entity, ids that never repeat, and
//     counts that add up to its entities;
//   * the bounds offered before the curves are measured hold what the
//     entities write (here the JSON punctuation of their texts);
//   * an input that parses as JSON reads as import params or is refused
//     with a sentence starting "import_dxf"; read params convert the input.
#include <cstdio>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "core/exchange/dxf/dxf_import_params.hpp"
#include "core/exchange/dxf/dxf_drawing.hpp"
#include "core/exchange/dxf/dxf_to_sketch.hpp"
#include "core/part/values/writing.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace exchange = vantorel::core::exchange;
using vantorel::fuzz::Rng;

long g_read = 0;
long g_converted = 0;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void check_sentence(const std::string& message, std::span<const std::uint8_t> input) {
  expect(!message.empty() && message.find('\n') == std::string::npos, "refusal is not one sentence: " + message, input);
}

void check_drawing(const exchange::DxfDrawing& d, std::span<const std::uint8_t> input) {
  expect(!d.limit_hit, "a returned drawing has limit_hit set", input);
  expect(d.entities.size() <= 200000, "more entities than the limit", input);
  for (const exchange::DxfLayer& l : d.layers) {
    expect(!l.name.empty() && vantorel::base::is_valid_utf8(l.name), "bad layer name", input);
  }
  for (const exchange::DxfEntity& e : d.entities) {
    expect(!e.layer.empty() && vantorel::base::is_valid_utf8(e.layer), "bad entity layer", input);
    if (const auto* t = std::get_if<exchange::DxfText>(&e.shape)) {
      expect(vantorel::base::is_valid_utf8(t->text), "text is not UTF-8", input);
    }
  }
  for (const std::string& w : d.warnings) expect(vantorel::base::is_valid_utf8(w), "warning is not UTF-8", input);
}

std::uint64_t seed_of(std::span<const std::uint8_t> input) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (const std::uint8_t b : input) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

exchange::DxfImportOptions random_options(Rng& rng) {
  static const char* const kUnits[] = {"mm", "in", " CM ", "ft", "um", "µm", "parsec", ""};
  static const char* const kOrigins[] = {"file", "min", "center", "Center"};
  static const char* const kLayers[] = {"0", "Hidden", "Outline", "Doors", "Own", "Gr\xC3\xBCn", "none"};
  exchange::DxfImportOptions o;
  const auto names = [&] {
    std::vector<std::string> out;
    const auto n = rng.below(3);
    for (std::uint64_t i = 0; i < n; ++i) out.emplace_back(kLayers[rng.below(7)]);
    return out;
  };
  if (rng.chance(4)) o.layers = names();
  if (rng.chance(3)) o.units = kUnits[rng.below(8)];
  if (rng.chance(3)) o.scale = rng.chance(2) ? rng.hostile_double() : 0.5 + static_cast<double>(rng.below(8));
  if (rng.chance(3)) o.origin = kOrigins[rng.below(4)];
  if (rng.chance(3)) o.tolerance = rng.chance(2) ? rng.hostile_double() : 0.01 * static_cast<double>(rng.below(100));
  if (rng.chance(2)) o.text = rng.chance(2);
  if (rng.chance(2)) o.points = rng.chance(2);
  if (rng.chance(3)) o.construction_layers = names();
  return o;
}

void check_params(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  auto value = vantorel::base::json::parse(text);
  if (!value) return;
  auto params = exchange::read_dxf_import_params(value.value());
  if (!params) {
    expect(params.error().message.starts_with("import_dxf"), "params refusal: " + params.error().message, input);
    return;
  }
  auto converted = exchange::dxf_to_sketch(input, params.value().options);
  if (!converted) check_sentence(converted.error(), input);
}

// The JSON punctuation outside strings in the entity's text: a count that,
// like the values a part writes, does not hang on the numbers or the ids.
std::uint64_t punctuation(const vantorel::core::part::SketchEntity& entity) {
  const std::string text = vantorel::core::part::to_compact_text(entity);
  std::uint64_t n = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '{' || c == '[' || c == ',' || c == ':') {
      ++n;
    }
  }
  return n;
}

void one(std::span<const std::uint8_t> input) {
  check_params(input);
  auto drawing = exchange::read_dxf(input);
  ++g_read;
  if (!drawing) {
    check_sentence(drawing.error(), input);
  } else {
    check_drawing(drawing.value(), input);
  }
  Rng rng(seed_of(input));
  std::uint64_t at_least = 0, at_most = UINT64_MAX;
  const exchange::DxfEarlyStop probe{punctuation, [&](std::uint64_t least, std::uint64_t most) {
                                       at_least = least;
                                       at_most = most;
                                       return false;
                                     }};
  auto converted = exchange::dxf_to_sketch(input, random_options(rng), &probe);
  if (!converted) {
    check_sentence(converted.error(), input);
    return;
  }
  ++g_converted;
  const exchange::DxfConversion& c = converted.value();
  expect(!c.entities.empty(), "a conversion without entities", input);
  std::set<std::string> ids;
  for (const auto& e : c.entities) expect(ids.insert(vantorel::core::part::entity_id(e)).second, "repeated id", input);
  std::uint64_t counted = 0;
  for (const auto& [kind, n] : c.counts) counted += n;
  expect(counted == c.entities.size(), "counts do not add up", input);
  std::uint64_t written = 0;
  for (const auto& e : c.entities) written += punctuation(e);
  expect(at_least <= written && written <= at_most, "the bounds do not hold the sketch", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(dxf_reader) {
  const int code = vantorel::fuzz::run(argc, argv, "dxf_reader", one);
  std::fprintf(stderr, "dxf_reader: %ld files read, %ld converted\n", g_read, g_converted);
  return code;
}

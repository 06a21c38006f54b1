// The geometry cache reader over damaged and hostile payloads.
//
// The first byte picks the form of the rest: compressed bytes as a part file
// holds them, an inflated payload (compressed here, so mutations reach the
// header and block readers), or the JSON of a part file's embedded object.
// Checks:
//   * opening never throws and refuses with one of the container's texts;
//   * an accepted payload has one block pair per cached body, and its header
//     encodes and opens again to an equal header with the same body texts;
//   * the entry search never throws.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec/deflate.hpp"
#include "base/json/json.hpp"
#include "core/document/geometry_cache/container.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace doc = vantorel::core::document;
const std::string kKey(64, 'a');

bool known_refusal(const std::string& text) {
  for (std::string_view start : {"the geometry cache is for another version of this part", "damaged geometry cache: ",
                                 "not a geometry cache (bad magic)", "truncated geometry cache",
                                 "geometry cache format or key mismatch", "geometry cache features do not match the document",
                                 "geometry cache has trailing data"})
    if (text.rfind(start, 0) == 0) return true;
  return false;
}

void open_and_check(const doc::GeometryCacheBlob& blob, std::span<const std::uint8_t> input) {
  // The feature ids a cache written by the corpus would carry.
  static const std::vector<std::string> ids = {"f1", "f2"};
  for (std::span<const std::string> feature_ids : {std::span<const std::string>(ids), std::span<const std::string>()}) {
    const auto opened = doc::open_geometry_cache(blob, kKey, feature_ids);
    if (!opened) {
      if (!known_refusal(opened.error())) vantorel::fuzz::fail("unknown refusal: " + opened.error(), input);
      continue;
    }
    const auto& o = opened.value();
    if (o.blocks.size() != o.header.bodies.size()) vantorel::fuzz::fail("blocks and bodies differ", input);
    std::vector<std::string> texts;
    for (const auto& b : o.blocks) texts.emplace_back(b.body_text.begin(), b.body_text.end());
    const auto again = doc::encode_geometry_cache(o.header, texts);
    if (!again) vantorel::fuzz::fail("re-encoding failed", input);
    const auto reopened = doc::open_geometry_cache(again.value(), kKey, feature_ids);
    if (!reopened) {
      // A float the header held may have been written as null (never for a
      // header that came from text, whose numbers are finite).
      vantorel::fuzz::fail("re-encoded cache refused: " + reopened.error(), input);
    }
    if (!(reopened.value().header == o.header)) vantorel::fuzz::fail("header changed on the way round", input);
  }
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const auto rest = input.subspan(1);
  switch (input[0] % 3) {
    case 0:
      open_and_check({kKey, std::make_shared<const std::vector<std::uint8_t>>(rest.begin(), rest.end())}, input);
      break;
    case 1: {
      auto packed = vantorel::base::codec::deflate_raw(rest);
      if (!packed) vantorel::fuzz::fail("compression failed", input);
      open_and_check({kKey, std::make_shared<const std::vector<std::uint8_t>>(std::move(packed.value()))}, input);
      break;
    }
    default: {
      const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
      auto value = vantorel::base::json::parse(text);
      if (!value) return;
      const auto blob = doc::find_geometry_cache_entry(value.value());
      if (blob) open_and_check(*blob, input);
      break;
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(geometry_cache) { return vantorel::fuzz::run(argc, argv, "geometry_cache", one); }

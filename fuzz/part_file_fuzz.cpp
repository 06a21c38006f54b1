// The part file reader under mutated files.
//
// Each input is read as a part file. Checks:
//   * reading never throws; a refusal is one non-empty sentence;
//   * a file that reads and whose stored files are all there writes to a
//     text that reads back to the same document, the same stored files
//     (those import features name) and the same cache entry, and that text
//     is a fixed point of reading and writing.
#include <span>
#include <string>
#include <string_view>

#include "core/document/files/part_file.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace doc = vantorel::core::document;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

bool same_cache(const doc::PartFile& a, const doc::PartFile& b) {
  if (a.geometry_cache.has_value() != b.geometry_cache.has_value()) return false;
  if (!a.geometry_cache) return true;
  return a.geometry_cache->key == b.geometry_cache->key && *a.geometry_cache->data == *b.geometry_cache->data;
}

void one(std::span<const std::uint8_t> input) {
  auto file = doc::parse_part_file(input);
  if (!file) {
    expect(!file.error().empty(), "empty refusal", input);
    return;
  }
  const doc::PartFile& f = file.value();
  const doc::GeometryCacheBlob* cache = f.geometry_cache ? &*f.geometry_cache : nullptr;
  auto text = doc::write_part_file(f.document, f.embedded, cache);
  if (!text) {
    expect(!text.error().empty(), "empty writer refusal", input);
    return;
  }
  auto again = doc::parse_part_file(bytes_of(text.value()));
  if (!again) vantorel::fuzz::fail("written part file is refused: " + again.error() + "\n" + text.value(), input);
  const doc::PartFile& g = again.value();
  expect(g.document == f.document, "document changed on reading back", input);
  expect(same_cache(f, g), "cache entry changed on reading back", input);
  for (const auto& [key, stored] : g.embedded) {
    const auto was = f.embedded.find(key);
    expect(was != f.embedded.end(), "a stored file appeared: " + key, input);
    expect(was->second.name == stored.name && *was->second.data == *stored.data, "stored file changed: " + key, input);
  }
  const doc::GeometryCacheBlob* cache_again = g.geometry_cache ? &*g.geometry_cache : nullptr;
  auto second = doc::write_part_file(g.document, g.embedded, cache_again);
  expect(second && second.value() == text.value(), "part file text changed on a second pass", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(part_file) { return vantorel::fuzz::run(argc, argv, "part_file", one); }

// The part file reader under mutated files.
//
// Each input is read as a part file. Checks:
//   * reading never throws; a refusal is one non-empty sentence;
//   * the document is what the file's parsed tree (less "embedded") reads
//     to, or its refusal is the tree's, word for word;
//   * a file that reads and whose stored files are all there writes to a
//     text that reads back to the same document, the same stored files
//     (those import features name) and the same cache entry, and that text
//     is a fixed point of reading and writing.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/document/files/part_file.hpp"
#include "core/part/checks/document_checks.hpp"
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

// The document as read from the file's whole parsed tree, or that read's
// sentence; none when the file is above the value bound (refused before
// anything is parsed).
std::optional<vantorel::base::Result<vantorel::core::part::PartDocument, std::string>> read_from_tree(
    std::span<const std::uint8_t> input) {
  namespace json = vantorel::base::json;
  using Read = vantorel::base::Result<vantorel::core::part::PartDocument, std::string>;
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  if (doc::count_json_values(text, doc::kMaxPartFileValues) > doc::kMaxPartFileValues) return std::nullopt;
  auto parsed = json::parse(text);
  if (!parsed) {
    const json::Error& e = parsed.error();
    return Read::err(vantorel::core::part::format_document_error(e.message, e.line, e.column));
  }
  json::Value root = std::move(parsed).value();
  if (root.is_object()) root.as_object().erase("embedded");
  auto document = vantorel::core::part::read_part_document(root);
  if (!document) return Read::err(vantorel::core::part::format_document_error(document.error(), 0, 0));
  return Read::ok(std::move(document).value());
}

void one(std::span<const std::uint8_t> input) {
  auto file = doc::parse_part_file(input);
  if (const auto tree = read_from_tree(input)) {
    if (!*tree) {
      expect(!file && file.error() == tree->error(), "the document is refused otherwise than from its tree", input);
    } else if (file) {
      expect(file.value().document == tree->value(), "the document reads otherwise than from its tree", input);
    }
  }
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

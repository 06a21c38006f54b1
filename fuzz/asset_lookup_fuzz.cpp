// The embedded interface's lookup and decompression under mutated paths and
// streams.
//
// Each input is looked up as a path in the tests' asset table, and read as a
// brotli stream (after two bytes that give its size in units of four
// bytes) served as an asset. Checks:
//   * lookup finds exactly the entry of that path ("/" the page) or none;
//   * decompression never throws, never hands over more than the asset's
//     size, hands pieces of 4096 bytes but the last, and succeeds only with
//     exactly the asset's size.
#include <span>
#include <string>
#include <string_view>

#include "apps/desktop/config/assets.hpp"
#include "fuzz/harness.hpp"

namespace vantorel::apps::desktop::config {
const AssetTable& fixture_assets();
}

namespace {

namespace config = vantorel::apps::desktop::config;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const config::AssetTable& table = config::fixture_assets();
  const std::string_view path(reinterpret_cast<const char*>(input.data()), input.size());
  const auto found = config::find_asset(table, path);
  const std::string_view wanted = path == "/" ? std::string_view("/index.html") : path;
  bool listed = false;
  for (const auto& e : table.entries) listed = listed || e.path == wanted;
  expect(found.has_value() == listed, "lookup disagrees with the table", input);
  if (found) expect(found->entry->path == wanted && !found->mime_type.empty(), "lookup found another entry", input);

  // The first two bytes choose the size the rest must decompress to.
  if (input.size() < 2) return;
  const std::uint64_t size = (std::uint64_t{input[0]} | std::uint64_t{input[1]} << 8) * 4;
  const config::AssetEntry entry{"/fuzz.js", input.subspan(2), size};
  std::uint64_t handed = 0;
  bool short_seen = false;
  const auto served = config::serve_asset(entry, [&](std::span<const std::uint8_t> piece) {
    expect(!short_seen, "a short piece before the last", input);
    expect(piece.size() <= config::kAssetPieceSize && !piece.empty(), "piece of a wrong size", input);
    short_seen = piece.size() < config::kAssetPieceSize;
    handed += piece.size();
  });
  expect(handed <= size, "more than the asset's size handed over", input);
  if (served) expect(served.value() == size && handed == size, "served a size other than the entry's", input);
  else expect(served.error().starts_with("asset /fuzz.js: "), "error without the asset's path", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(asset_lookup) { return vantorel::fuzz::run(argc, argv, "asset_lookup", one); }

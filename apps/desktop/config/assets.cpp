/*
 * Looks up embedded files by path, names their content type, unpacks them in pieces and completes
 * the page's policy with its script rules. A request goes through find_asset first, and the entry
 * found is then given to serve_asset or asset_text. Files and page hashes are found by the same
 * binary search.
 */
#include "apps/desktop/config/assets.hpp"

#include <algorithm>

#include "base/codec/brotli.hpp"

namespace vantorel::apps::desktop::config {
namespace {

// The rows must be sorted by path in ascending byte order, or existing paths are missed. The
// result points into the table and is valid only as long as its rows are.
template <class Row>
const Row* find_row(std::span<const Row> rows, std::string_view path) {
  const auto it =
      std::lower_bound(rows.begin(), rows.end(), path, [](const Row& r, std::string_view p) { return r.path < p; });
  return it != rows.end() && it->path == path ? &*it : nullptr;
}

struct TypeRow {
  std::string_view extension;
  std::string_view type;
};

// Module scripts load only when served with a JavaScript type.
constexpr TypeRow kTypes[] = {
    {"css", "text/css"},          {"gif", "image/gif"},       {"htm", "text/html"},
    {"html", "text/html"},        {"ico", "image/x-icon"},    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},        {"js", "text/javascript"},  {"json", "application/json"},
    {"map", "application/json"},  {"mjs", "text/javascript"}, {"png", "image/png"},
    {"svg", "image/svg+xml"},     {"ttf", "font/ttf"},        {"txt", "text/plain"},
    {"wasm", "application/wasm"}, {"webp", "image/webp"},     {"woff", "font/woff"},
    {"woff2", "font/woff2"},
};

}  // namespace

std::optional<Asset> find_asset(const AssetTable& table, std::string_view path) {
  if (path == "/") path = "/index.html";
  const AssetEntry* e = find_row(table.entries, path);
  if (e == nullptr) return std::nullopt;
  return Asset{e, mime_type_for(e->path)};
}

std::string_view mime_type_for(std::string_view path) {
  // Cutting at the last slash keeps a dot in a folder name out of the search: "/v1.2/readme" has
  // no extension, while "/a/app.min.JS" gives "js".
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
      return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    for (const TypeRow& row : kTypes)
      if (row.extension == ext) return row.type;
  }
  return "application/octet-stream";
}

base::Result<std::uint64_t, std::string> serve_asset(const AssetEntry& entry,
                                                     const std::function<void(std::span<const std::uint8_t>)>& piece) {
  auto r = base::codec::brotli_decompress_pieces(entry.stored, entry.served_size, kAssetPieceSize, piece);
  if (!r) return base::Err("asset " + std::string(entry.path) + ": " + r.error());
  // The total is known only after the pieces have been handed out, so on failure the caller must
  // discard what it received.
  if (r.value() != entry.served_size)
    return base::Err("asset " + std::string(entry.path) + ": " + std::to_string(r.value()) + " bytes instead of " +
                     std::to_string(entry.served_size));
  return r.value();
}

base::Result<std::string, std::string> asset_text(const AssetEntry& entry) {
  std::string text;
  auto r = serve_asset(entry, [&](std::span<const std::uint8_t> p) { text.append(p.begin(), p.end()); });
  if (!r) return base::Err(r.error());
  return text;
}

// The given policy must have no script-src of its own, because browsers ignore a repeated
// directive. Hashes are added as they stand, so the table must hold them with their single quotes.
std::string served_policy(const AssetTable& table, std::string_view policy, std::string_view page_path) {
  std::string line(policy);
  line += "; script-src 'self'";
  for (std::string_view h : table.global_script_hashes) {
    line += ' ';
    line += h;
  }
  // Same mapping as in find_asset; without it "/" would be served without the hashes of its own
  // scripts.
  if (page_path == "/") page_path = "/index.html";
  if (const PageHashes* page = find_row(table.page_hashes, page_path)) {
    for (std::string_view h : page->script_hashes) {
      line += ' ';
      line += h;
    }
  }
  return line;
}

}  // namespace vantorel::apps::desktop::config

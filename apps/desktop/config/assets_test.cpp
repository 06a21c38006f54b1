/*
 * Compares asset tables with the folder they were built from and pins down lookup, served types,
 * policy hashes and size errors. Two helpers take the table as an argument: one walks its entries
 * in step with the folder's files and serves each, the other follows the page's script and
 * stylesheet back into the table. Both run on the fixture table and, when the build names the
 * interface's output folder, on the embedded one. The remaining tests share no changing state.
 */
#include "apps/desktop/config/assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "apps/desktop/config/app_config.hpp"
#include "apps/desktop/config/design_tokens.hpp"
#include "base/codec/base64.hpp"
#include "base/codec/brotli.hpp"
#include "base/codec/sha256.hpp"

namespace vantorel::apps::desktop::config {

// Declared outside the unnamed namespace: inside it the name would be local to this file and could
// not link to the fixture's table.
const AssetTable& fixture_assets();

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that sizes and hashes are those of the stored bytes. A file that cannot
// be opened yields an empty string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The quotes are part of the source expression. A digest of 32 bytes gives 44 base64 characters,
// so the result has 8 + 44 + 1 = 53.
std::string csp_hash(std::string_view bytes) {
  return "'sha256-" + base::codec::base64_encode(base::codec::sha256(bytes)) + "'";
}

// The table holds exactly the folder's files, sorted, each served in full
// pieces of 4096 bytes but the last, joining to the file's bytes.
void expect_table_equals_folder(const AssetTable& table, const fs::path& dist) {
  // A std::map iterates in byte order of its keys, the order the table must have, so both can be
  // walked side by side.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dist))
    if (e.is_regular_file()) files["/" + fs::relative(e.path(), dist).generic_string()] = read_file(e.path());
  // Equal counts are asserted, not merely expected, because the loop below advances the map
  // iterator once per entry and would otherwise run past its end.
  ASSERT_EQ(table.entries.size(), files.size());
  auto file = files.begin();
  for (const AssetEntry& entry : table.entries) {
    SCOPED_TRACE(entry.path);
    EXPECT_EQ(entry.path, file->first);
    EXPECT_EQ(entry.served_size, file->second.size());
    std::string joined;
    std::vector<std::size_t> sizes;
    const auto served = serve_asset(entry, [&](std::span<const std::uint8_t> p) {
      sizes.push_back(p.size());
      joined.append(p.begin(), p.end());
    });
    ASSERT_TRUE(served.has_value()) << served.error();
    EXPECT_EQ(joined, file->second);
    // Written as i + 1 < size so that an empty file, which has no pieces, does not make size - 1
    // wrap around.
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], kAssetPieceSize);
    // Rounds up: 4096 bytes make one piece, 4097 make (4097 + 4095) / 4096 = 2, and an empty file
    // makes none.
    EXPECT_EQ(sizes.size(), (file->second.size() + kAssetPieceSize - 1) / kAssetPieceSize);
    EXPECT_EQ(asset_text(entry).value(), file->second);
    ++file;
  }
}

// The page loads one module script and one stylesheet, both from the table,
// holds the root element and no inline script; the stylesheet declares every
// theme token.
void expect_page_loads_the_tables_assets(const AssetTable& table, bool with_theme_tokens) {
  const std::string page = asset_text(*find_asset(table, "/")->entry).value();
  EXPECT_TRUE(page.starts_with("<!doctype html>") || page.starts_with("<!DOCTYPE html>")) << page;
  EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page.find("<title>Vantorel</title>"), std::string::npos);
  EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos);
  // A page without inline scripts still has its entry, with an empty list; a missing entry is a
  // failure of its own.
  const auto hashes = std::find_if(table.page_hashes.begin(), table.page_hashes.end(),
                                   [](const PageHashes& p) { return p.path == "/index.html"; });
  ASSERT_NE(hashes, table.page_hashes.end());
  EXPECT_TRUE(hashes->script_hashes.empty());

  // Cuts out the text from the end of `before` to the next quote and returns it as a table path:
  // "./assets/x.js" becomes "/assets/x.js". When `before` is absent the result is empty, which the
  // lookups below report as not found.
  const auto referenced = [&](std::string_view before, std::string_view ext) {
    const std::size_t at = page.find(before);
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + before.size();
    const std::string path = page.substr(from, page.find('"', from) - from);
    // The page names its two files from the root or relative to itself
    // (the interface's build uses the base "./"); either way the window
    // serves them at "/assets/...".
    const std::string served = path.starts_with("./") ? path.substr(1) : path;
    EXPECT_TRUE(served.starts_with("/assets/") && served.ends_with(ext)) << path;
    EXPECT_EQ(page.find(before, from), std::string::npos) << "a second " << ext;
    return served;
  };
  const std::string script = referenced("<script type=\"module\" crossorigin src=\"", ".js");
  const std::string style = referenced("<link rel=\"stylesheet\" crossorigin href=\"", ".css");
  ASSERT_TRUE(find_asset(table, script).has_value()) << script;
  ASSERT_TRUE(find_asset(table, style).has_value()) << style;
  const std::string css = asset_text(*find_asset(table, style)->entry).value();
  if (!with_theme_tokens) return;
  // Only the token's name has to occur somewhere in the stylesheet; its value is not compared.
  for (const ThemeToken& t : theme_tokens()) EXPECT_NE(css.find(t.name), std::string::npos) << t.name;
}

TEST(Assets, FixtureTableEqualsItsFolder) {
  expect_table_equals_folder(fixture_assets(), VANTOREL_FIXTURE_DIST);
  expect_page_loads_the_tables_assets(fixture_assets(), true);
  // The script is large enough to be served in several pieces.
  EXPECT_GT(find_asset(fixture_assets(), "/assets/index-Fx7test0.js")->entry->served_size, 3 * kAssetPieceSize);
}

#ifdef VANTOREL_WEB_DIST_DIR
TEST(Assets, ProgramTableEqualsTheBuiltInterface) {
  expect_table_equals_folder(embedded_assets(), VANTOREL_WEB_DIST_DIR);
  // The interface's stylesheet does not declare the window's design tokens
  // yet (its own theme is Tailwind's), so only the page's files are checked.
  expect_page_loads_the_tables_assets(embedded_assets(), false);
  ASSERT_EQ(embedded_assets().global_script_hashes.size(), 1u);
  EXPECT_EQ(embedded_assets().global_script_hashes[0], csp_hash(read_file(VANTOREL_HOST_SCRIPT_FILE)));
}
#endif

TEST(Assets, LookupTakesExactPathsAndTheRootAsThePage) {
  const AssetTable& t = fixture_assets();
  struct Case {
    std::string_view path;
    std::string_view found;  // empty: none
    std::string_view type;
  };
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/index-Fx7test0.js", "/assets/index-Fx7test0.js", "text/javascript"},
      {"/assets/index-Fx7test1.css", "/assets/index-Fx7test1.css", "text/css"},
      {"index.html", "", ""},
      {"/index.html?v=1", "", ""},
      {"/INDEX.html", "", ""},
      {"/assets/../index.html", "", ""},
      {"//index.html", "", ""},
      {"/assets/", "", ""},
      {"", "", ""},
      {"/missing.js", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto a = find_asset(t, c.path);
    if (c.found.empty()) {
      EXPECT_FALSE(a.has_value());
      continue;
    }
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->entry->path, c.found);
    EXPECT_EQ(a->mime_type, c.type);
  }
}

TEST(Assets, TypesFollowTheExtension) {
  // Only the last extension of the last path segment counts, in upper or lower case: "/a.tar.gz"
  // is judged by "gz", and the dot in "/dir.js/file" belongs to a folder. A path with no known
  // extension falls back to application/octet-stream.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/a.html", "text/html"},          {"/a.js", "text/javascript"},  {"/a.mjs", "text/javascript"},
      {"/a.css", "text/css"},            {"/a.svg", "image/svg+xml"},   {"/a.PNG", "image/png"},
      {"/a.woff2", "font/woff2"},        {"/a.json", "application/json"}, {"/a.wasm", "application/wasm"},
      {"/a", "application/octet-stream"}, {"/a.tar.gz", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(Assets, HashesCoverTheHostScriptAndInlineScriptsOnly) {
  const AssetTable& t = fixture_assets();
  ASSERT_EQ(t.global_script_hashes.size(), 1u);
  const std::string host = csp_hash(read_file(VANTOREL_FIXTURE_HOST_SCRIPT));
  EXPECT_EQ(t.global_script_hashes[0], host);
  EXPECT_EQ(host.size(), 53u);

  ASSERT_EQ(t.page_hashes.size(), 2u);
  EXPECT_EQ(t.page_hashes[0].path, "/index.html");
  EXPECT_TRUE(t.page_hashes[0].script_hashes.empty());
  EXPECT_EQ(t.page_hashes[1].path, "/inline.html");
  ASSERT_EQ(t.page_hashes[1].script_hashes.size(), 2u);
  EXPECT_EQ(t.page_hashes[1].script_hashes[0], csp_hash("window.answer = 42;"));
  EXPECT_EQ(t.page_hashes[1].script_hashes[1], csp_hash("console.log(\"two\")"));

  const std::string policy = content_security_policy("https://*.example.com");
  // No inline hashes are listed for the root page, so the policy ends at the host script's hash
  // with no space after it.
  EXPECT_EQ(served_policy(t, policy, "/"), policy + "; script-src 'self' " + host);
  EXPECT_EQ(served_policy(t, policy, "/inline.html"), policy + "; script-src 'self' " + host + " " +
                                                          csp_hash("window.answer = 42;") + " " +
                                                          csp_hash("console.log(\"two\")"));
}

TEST(Assets, AnEntryThatDoesNotDecompressToItsSizeIsAnErrorNamingIt) {
  const std::string text = "body{margin:0}";
  // The entries below only hold a span into this vector, so it has to outlive them.
  const std::vector<std::uint8_t> stored =
      base::codec::brotli_compress(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())).value();
  const AssetEntry exact{"/a.css", stored, text.size()};
  EXPECT_EQ(asset_text(exact).value(), text);
  const AssetEntry longer{"/a.css", stored, text.size() + 1};
  // The text has 14 bytes. Announcing 15 makes the stream end early, and the message gives both
  // counts; announcing 13 makes it overrun, and that message names only the limit.
  EXPECT_EQ(asset_text(longer).error(), "asset /a.css: 14 bytes instead of 15");
  const AssetEntry shorter{"/a.css", stored, text.size() - 1};
  EXPECT_EQ(asset_text(shorter).error(), "asset /a.css: brotli stream longer than 13 bytes");
}

}  // namespace
}  // namespace vantorel::apps::desktop::config

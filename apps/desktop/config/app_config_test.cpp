/*
 * Pins the assembled configuration and compares it with the files that must agree with it. Some
 * tests look only at values: the policy line, the identity, the window and the checks of the build
 * settings. Others read the source tree under VANTOREL_SOURCE_DIR, namely the browser tests'
 * policy, the icons and the desktop entry, so a change to one side alone fails here. Small helpers
 * for splitting text and reading files are shared between them.
 */
#include "apps/desktop/config/app_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/codec/base64.hpp"
#include "apps/desktop/config/window_icons.hpp"
#include "base/panic.hpp"

namespace vantorel::apps::desktop::config {
namespace {

// Keeps empty parts, so n separators give n + 1 parts: "a\nb\n" split at newlines gives "a", "b"
// and "". The separator must not be empty, or the search would find the same place for ever.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::size_t next; (next = s.find(sep, at)) != std::string::npos; at = next + sep.size())
    parts.push_back(s.substr(at, next - at));
  parts.push_back(s.substr(at));
  return parts;
}

TEST(AppConfig, PolicyIsOneLineOfEightDirectivesInOrder) {
  const std::string line = content_security_policy("https://*.googleusercontent.com");
  EXPECT_EQ(line,
            "default-src 'self'; img-src 'self' data: blob: https://*.googleusercontent.com; "
            "style-src 'self' 'unsafe-inline'; "
            "connect-src 'self' ipc: http://ipc.localhost kmesh: http://kmesh.localhost; "
            "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  // No directive may contain "; " itself, so the number of parts is the number of directives.
  EXPECT_EQ(split(line, "; ").size(), 8u);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find("script-src"), std::string::npos);  // scripts fall under default-src
  EXPECT_EQ(build_generated_context().content_security_policy, content_security_policy(build_inputs().avatar_host));
}

// The browser tests serve the page with their own copy of the policy (they
// run without the program); it must stay the line the program builds.
TEST(AppConfig, BrowserTestsServeThePageWithTheProgramsPolicy) {
  // The TypeScript is searched as text, not run. The test therefore depends on its form: a
  // returned array of directives in double quotes or backticks, joined with "; ".
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/web/e2e/policy.ts", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that cannot be opened reads as empty text and stops the test here.
  ASSERT_FALSE(text.empty());
  const std::size_t begin = text.find("return [");
  const std::size_t end = text.find("].join(\"; \")", begin);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::vector<std::string> directives;
  for (std::size_t at = begin; at < end;) {
    const std::size_t open = text.find_first_of("\"`", at);
    // The separator passed to join is a quoted string too. Stopping at the closing bracket keeps
    // it from being taken for a directive.
    if (open == std::string::npos || open >= end) break;
    // The literal ends at the same kind of quote that opened it, so the single quotes around words
    // such as 'self' stay inside the directive.
    const std::size_t close = text.find(text[open], open + 1);
    ASSERT_NE(close, std::string::npos);
    directives.push_back(text.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  std::string line;
  for (const std::string& d : directives) line += (line.empty() ? "" : "; ") + d;
  const std::string host = "https://*.example.test";
  // Only the first placeholder is filled in. A second one would stay in the line and make the
  // comparison fail.
  const std::size_t slot = line.find("${avatarHost}");
  ASSERT_NE(slot, std::string::npos);
  line.replace(slot, std::string("${avatarHost}").size(), host);
  EXPECT_EQ(line, content_security_policy(host));
}

TEST(AppConfig, IdentityWindowAndPluginsAreTheProgramsOwn) {
  const AppConfig c = build_generated_context();
  EXPECT_EQ(c.identity.product_name, "Vantorel");
  EXPECT_EQ(c.identity.main_program_name, "Vantorel");
  EXPECT_EQ(c.identity.version, "0.5.2");
  EXPECT_EQ(c.identity.identifier, "com.vantorel.desktop");
  // The version is held both as text and as numbers, so a new release has to change both in the
  // configuration and both expectations here.
  EXPECT_EQ(c.package.version, (SemanticVersion{0, 5, 2, "", ""}));
  EXPECT_EQ(c.package.package_name, "vantorel-desktop");

  // Stops the test before windows[0] is read, which would be undefined on an empty list.
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Vantorel");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.inner_size, (LogicalSize{1440, 900}));
  EXPECT_EQ(w.min_inner_size, (LogicalSize{960, 600}));
  EXPECT_FALSE(w.has_max_size);
  EXPECT_TRUE(w.resizable && w.maximizable && w.decorations && w.file_drop && w.visible);
  EXPECT_FALSE(w.forced_theme || w.fullscreen || w.maximized || w.transparent || w.always_on_top);
  EXPECT_FALSE(w.zoom_hotkeys || w.browser_extensions || w.incognito);

  EXPECT_EQ(c.build.dev_url, "http://localhost:1420/");
  EXPECT_EQ(c.deep_link.desktop_schemes, std::vector<std::string>{"vantorel"});
  EXPECT_TRUE(c.updater.require_signed_version);
  EXPECT_EQ(c.bundle.external_programs, std::vector<std::string>{"binaries/vantorel-mcp"});
}

TEST(AppConfig, BuildSettingsAreCheckedWhenAssembled) {
  // A plain function pointer lets one table drive all three checks, since they share a signature.
  struct Case {
    std::string (*check)(std::string_view);
    std::string value;
    bool accepted;
  };
  const Case cases[] = {
      {check_site_root, "https://vantorel.com", true},
      {check_site_root, "https://docs.vantorel.com", true},
      {check_site_root, "http://vantorel.com", false},
      {check_site_root, "https://vantorel.com/", false},
      {check_site_root, "https://vantorel.com/docs", false},
      {check_site_root, "https://*.vantorel.com", false},
      {check_site_root, "https://Vantorel.com", false},
      {check_site_root, "https://localhost", false},
      {check_site_root, "https://", false},
      {check_avatar_host, "https://*.googleusercontent.com", true},
      {check_avatar_host, "https://lh3.googleusercontent.com", true},
      {check_avatar_host, "*.googleusercontent.com", false},
      {check_avatar_host, "https://*", false},
      {check_avatar_host, "https://a.com; script-src *", false},
      {check_updater_pubkey, build_inputs().updater_pubkey, true},
      {check_updater_pubkey, "", false},
      {check_updater_pubkey, std::string(152, 'A'), false},
      {check_updater_pubkey, std::string(152, '!'), false},
  };
  // An empty sentence means accepted. The sentence is printed as well, so a wrong result shows its
  // reason.
  for (const Case& c : cases) EXPECT_EQ(c.check(c.value).empty(), c.accepted) << c.value << ": " << c.check(c.value);

  // The same refused root is tried both ways. The direct call throws, while the call on its own
  // thread returns a failure whose cause is exactly the sentence of the check.
  BuildInputs bad = build_inputs();
  bad.site_root = "http://vantorel.com";
  EXPECT_THROW(build_generated_context(bad), base::KernelPanic);
  const auto on_thread = build_generated_context_on_own_thread(bad);
  ASSERT_FALSE(on_thread.has_value());
  EXPECT_EQ(on_thread.error().line, "the generated Webshell `Context` panicked during creation");
  EXPECT_EQ(on_thread.error().cause, check_site_root(bad.site_root));

  const auto good = build_generated_context_on_own_thread();
  ASSERT_TRUE(good.has_value()) << good.error().cause;
  EXPECT_EQ(good.value().site_root, build_inputs().site_root);
  const Capability& cap = good.value().capability;
  EXPECT_TRUE(check_page_call(cap, {"plugin:opener|open_url", "main", "webshell://localhost/", cap.opener_allow[0]}));
  // The bare root and everything below it are separate entries. The slash before the '*' matters:
  // a pattern without it would also match a longer host that begins with the site's name.
  EXPECT_EQ(cap.opener_allow, (std::vector<std::string>{build_inputs().site_root, build_inputs().site_root + "/*"}));
}

// The committed key is a minisign public-key file: its comment names the key
// id that the key line carries (little-endian, upper-case hexadecimal).
TEST(AppConfig, UpdaterKeyIsAMinisignPublicKeyFile) {
  const auto file = base::codec::base64_decode_lenient(build_inputs().updater_pubkey);
  ASSERT_TRUE(file.has_value());
  const std::vector<std::string> lines = split(std::string(file->begin(), file->end()), "\n");
  // Two lines make three parts, because the file ends with a newline and the last part is empty.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "");
  const auto key = base::codec::base64_decode_lenient(lines[1]);
  ASSERT_TRUE(key.has_value());
  ASSERT_EQ(key->size(), 42u);
  std::string id;
  // Bytes 0 and 1 are "Ed" and bytes 2 to 9 the key id, lowest byte first. Walking down from 9
  // writes the highest byte first and gives 16 digits.
  for (int i = 9; i >= 2; --i) {
    // Two digits and the terminating zero.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", (*key)[i]);
    id += hex;
  }
  EXPECT_EQ(lines[0], "untrusted comment: minisign public key " + id);
}

// A file that cannot be opened gives an empty string, not an error, so callers must check the
// content.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The caller must make sure that four bytes exist from `at` on. The bytes 00 00 01 00 give 256.
// The cast matters where char is signed: a byte of 0x80 or more would otherwise set all the higher
// bits.
std::uint32_t big_endian(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The packaged icons are RGBA PNG images of the sizes their names give.
TEST(AppConfig, BundleIconsArePngImagesOfTheirSizes) {
  const std::filesystem::path desktop = std::filesystem::path(VANTOREL_SOURCE_DIR) / "apps/desktop";
  // "@2x" marks an image at double density, so 128x128@2x is 256 pixels wide.
  const std::map<std::string, std::uint32_t> sizes = {
      {"icons/32x32.png", 32}, {"icons/128x128.png", 128}, {"icons/128x128@2x.png", 256}};
  const AppConfig c = build_generated_context();
  ASSERT_EQ(c.bundle.icons.size(), sizes.size());
  for (const std::string& icon : c.bundle.icons) {
    SCOPED_TRACE(icon);
    const std::string png = read_file(desktop / icon);
    // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so the fixed offsets read
    // below, up to 25, are in range.
    ASSERT_GE(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // The width follows the signature, the chunk length and the chunk type: 8 + 4 + 4 = 16. The
    // height is the next four bytes.
    EXPECT_EQ(big_endian(png, 16), sizes.at(icon));
    EXPECT_EQ(big_endian(png, 20), sizes.at(icon));
    EXPECT_EQ(png[24], 8);  // bits per channel
    EXPECT_EQ(png[25], 6);  // colour type RGBA
  }
  // The window carries the same images, smallest first.
  ASSERT_EQ(window_icons().size(), c.bundle.icons.size());
  // Icons are matched by position, so window_icons() and the bundle list must keep the same order.
  for (std::size_t i = 0; i < window_icons().size(); ++i) {
    const WindowIcon& icon = window_icons()[i];
    EXPECT_EQ(icon.bundle_path, c.bundle.icons[i]);
    EXPECT_EQ(icon.size, sizes.at(c.bundle.icons[i]));
    const std::string png = read_file(desktop / icon.bundle_path);
    // With both ends given, images of different lengths are unequal too. The cast is needed
    // because a byte such as 0x89 may be negative as a char.
    EXPECT_TRUE(std::equal(icon.png.begin(), icon.png.end(), png.begin(), png.end(),
                           [](std::uint8_t a, char b) { return a == static_cast<unsigned char>(b); }));
  }
}

// The freedesktop entry starts the program by its name, with the link or
// files it is given, and owns every deep-link scheme of the configuration.
TEST(AppConfig, DesktopEntryOwnsTheDeepLinkScheme) {
  const AppConfig c = build_generated_context();
  const std::string text =
      read_file(std::filesystem::path(VANTOREL_SOURCE_DIR) / "apps/desktop/packaging" / c.bundle.desktop_entry);
  const std::vector<std::string> lines = split(text, "\n");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[Desktop Entry]");
  std::map<std::string, std::string> keys;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    // Keys of a second group would mix with those of the first in the one map.
    ASSERT_EQ(lines[i].front() == '[', false) << "a second group: " << lines[i];
    // Only the first '=' separates, so a value may contain more of them.
    const std::size_t eq = lines[i].find('=');
    ASSERT_NE(eq, std::string::npos) << lines[i];
    // emplace keeps the first value of a repeated key, so the repeat has to be reported here or it
    // would go unnoticed.
    EXPECT_TRUE(keys.emplace(lines[i].substr(0, eq), lines[i].substr(eq + 1)).second) << "repeated " << lines[i];
  }
  // Indexing the map gives an empty text for a missing key, which then fails the comparison.
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Name"], c.identity.product_name);
  EXPECT_EQ(keys["Exec"], c.identity.main_program_name + " %u");
  EXPECT_EQ(keys["Icon"], c.identity.identifier);
  EXPECT_EQ(keys["StartupWMClass"], c.identity.product_name);
  // A list that ends with ';' leaves an empty last part, which the search simply passes over.
  const std::vector<std::string> types = split(keys["MimeType"], ";");
  for (const std::string& scheme : c.deep_link.desktop_schemes)
    EXPECT_NE(std::find(types.begin(), types.end(), "x-scheme-handler/" + scheme), types.end()) << scheme;
}

}  // namespace
}  // namespace vantorel::apps::desktop::config

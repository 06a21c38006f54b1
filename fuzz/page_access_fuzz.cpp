// The access check of page commands under mutated calls.
//
// An input is four fields separated by newlines: the command, the calling
// window's label, the page's address and (when present) the address asked of
// the opener. Each call is checked against the program's capability with and
// without the development page. Checks:
//   * the check never throws; a refusal is a sentence that begins with the
//     command and "not allowed";
//   * a granted call comes from the window "main" and a local page, names a
//     listed plugin command (or an own command), and an opened address is the
//     site root or lies below it;
//   * the pattern matcher agrees with a plain recursive reference.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/config/app_config.hpp"
#include "apps/desktop/config/capability.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace config = vantorel::apps::desktop::config;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

std::vector<std::string_view> fields(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  for (std::size_t nl; out.size() < 3 && (nl = text.find('\n', at)) != std::string_view::npos; at = nl + 1)
    out.push_back(text.substr(at, nl - at));
  out.push_back(text.substr(at));
  while (out.size() < 3) out.push_back({});
  return out;
}

bool reference_match(std::string_view p, std::string_view t) {
  if (p.empty()) return t.empty();
  if (p[0] == '*') return reference_match(p.substr(1), t) || (!t.empty() && reference_match(p, t.substr(1)));
  return !t.empty() && p[0] == t[0] && reference_match(p.substr(1), t.substr(1));
}

bool below_origin(std::string_view url, std::string_view origin) {
  if (url == origin) return true;
  if (!url.starts_with(origin) || url.size() == origin.size()) return false;
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

void check(const config::Capability& cap, bool dev, const std::vector<std::string_view>& f,
           std::span<const std::uint8_t> input) {
  const std::string site = config::build_inputs().site_root;
  config::PageCall call{f[0], f[1], f[2], std::nullopt};
  if (f.size() > 3) call.open_address = f[3];
  const auto r = config::check_page_call(cap, call);
  if (!r) {
    expect(r.error().starts_with(std::string(call.command) + " not allowed"), "refusal without its command", input);
    return;
  }
  expect(call.window_label == "main", "granted to another window", input);
  const bool local = below_origin(call.page_url, config::kEmbeddedOrigin) ||
                     (dev && below_origin(call.page_url, "http://localhost:1420"));
  expect(local, "granted to a page that is not local", input);
  if (call.command.starts_with("plugin:")) {
    bool listed = false;
    for (const auto& e : config::allowed_plugin_commands()) listed = listed || e.key == call.command;
    expect(listed && r.value().entry.has_value(), "granted an unlisted plugin command", input);
  }
  if (call.command == "plugin:opener|open_url") {
    const std::string_view a = call.open_address.value_or("");
    expect(a == site || a.starts_with(site + "/"), "opened an address outside the site", input);
  }
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const std::vector<std::string_view> f = fields(text);
  const std::string site = config::build_inputs().site_root;
  static const config::Capability plain = config::program_capability(site, false, "http://localhost:1420/");
  static const config::Capability dev = config::program_capability(site, true, "http://localhost:1420/");
  check(plain, false, f, input);
  check(dev, true, f, input);

  // Field pairs as pattern and text, kept short for the exponential reference.
  for (std::size_t i = 0; i + 1 < f.size(); ++i) {
    const std::string_view p = f[i].substr(0, 12), t = f[i + 1].substr(0, 16);
    expect(config::pattern_matches(p, t) == reference_match(p, t), "pattern matcher disagrees with the reference",
           input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(page_access) { return vantorel::fuzz::run(argc, argv, "page_access", one); }

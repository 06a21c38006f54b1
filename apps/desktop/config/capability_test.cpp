/*
 * Tests the command table and the access check built on it. The table test holds its order, its
 * count per plugin and its scoped row. Others build a capability from the site root and a
 * development address, pass page calls through check_page_call and compare the refusal text, or
 * ask platform_refusal about the grant. The glob matcher is tested directly, apart from any
 * capability.
 */
#include "apps/desktop/config/capability.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace vantorel::apps::desktop::config {
namespace {

constexpr std::string_view kPage = "webshell://localhost/index.html";
// Set by the build. The "plain http" case below cuts off five characters, so the root has to begin
// with "https".
const std::string kSite = VANTOREL_SITE_ROOT;

TEST(Capability, TableHoldsTheNinetyFiveCommandsSortedByPlugin) {
  const auto entries = allowed_plugin_commands();
  ASSERT_EQ(entries.size(), 95u);
  std::map<std::string, int> per_plugin;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) {
      // Strictly less, so a repeated key fails as well as a misplaced one; the binary search of
      // the access check relies on this order.
      EXPECT_LT(entries[i - 1].key, entries[i].key) << "unsorted or repeated at " << entries[i].key;
    }
    const std::string_view key = entries[i].key;
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // 7 is the length of "plugin:". In "plugin:tray|new" the bar is at 11, so 11 - 7 = 4
    // characters are taken: "tray".
    per_plugin[std::string(key.substr(7, key.find('|') - 7))]++;
    // Fails both for a missing scope on open_url and for a scope on another command.
    EXPECT_EQ(entries[i].scoped, key == "plugin:opener|open_url") << key;
  }
  // The counts add up to 95. Comparing the whole maps also catches a plugin that is not listed
  // here.
  const std::map<std::string, int> expected = {{"app", 8},  {"event", 4},     {"image", 5}, {"menu", 22},
                                               {"opener", 1}, {"path", 8},    {"resources", 1}, {"tray", 12},
                                               {"webview", 4}, {"window", 30}};
  EXPECT_EQ(per_plugin, expected);
}

TEST(Capability, CommandsWithoutAGtkCounterpartAreGrantedButNotCarriedOut) {
  const Capability cap = program_capability(kSite, false, "http://localhost:1420/");
  const std::set<std::string_view> absent = {
      "plugin:menu|set_as_app_menu",        "plugin:menu|set_as_help_menu_for_nsapp",
      "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:tray|set_icon_as_template",
      "plugin:tray|set_icon_with_as_template", "plugin:tray|set_show_menu_on_left_click",
      "plugin:window|activity_name",         "plugin:window|scene_identifier"};
  for (const CapabilityEntry& e : allowed_plugin_commands()) {
    // The site root is passed as the address so that the scoped open_url is granted too; the other
    // commands do not look at it.
    const auto grant = check_page_call(cap, {e.key, "main", kPage, kSite});
    ASSERT_TRUE(grant.has_value()) << e.key;
    const auto refusal = platform_refusal(grant.value());
    // An unlisted command that is refused fails here just like a listed one that is not.
    EXPECT_EQ(refusal.has_value(), absent.contains(e.key)) << e.key;
    if (refusal) {
      EXPECT_EQ(*refusal, "not available on this platform");
    }
  }
  // An own command carries no table entry, so there is nothing to refuse it by.
  EXPECT_FALSE(platform_refusal(check_page_call(cap, {"ui_ready", "main", kPage, std::nullopt}).value()));
}

TEST(Capability, AccessCheckGrantsOnlyListedCommandsFromTheMainWindowsLocalPage) {
  const Capability cap = program_capability(kSite, false, "http://localhost:1420/");
  // Holds strings, not views, because some texts are joined at run time and PageCall only points
  // to them.
  struct Case {
    std::string what;
    std::string command;
    std::string label;
    std::string page;
    std::optional<std::string> address;
    std::string refusal;  // empty: granted
  };
  const std::string open = "plugin:opener|open_url";
  // A refused call is wrong in one respect and right in the others, so the expected sentence shows
  // which test refused it. The last case asks for the site root itself, which leaves only the page
  // to object to.
  const Case cases[] = {
      {"granted", "plugin:window|is_fullscreen", "main", std::string(kPage), {}, ""},
      {"granted at the origin itself", "plugin:event|listen", "main", "webshell://localhost", {}, ""},
      {"own command", "open_file", "main", std::string(kPage), {}, ""},
      {"not granted", "plugin:window|set_title", "main", std::string(kPage), {},
       "plugin:window|set_title not allowed: no capability grants it"},
      {"updater", "plugin:updater|check", "main", std::string(kPage), {},
       "plugin:updater|check not allowed: no capability grants it"},
      {"process", "plugin:process|restart", "main", std::string(kPage), {},
       "plugin:process|restart not allowed: no capability grants it"},
      {"dialog", "plugin:dialog|open", "main", std::string(kPage), {},
       "plugin:dialog|open not allowed: no capability grants it"},
      {"key prefix only", "plugin:window|is_fullscreen2", "main", std::string(kPage), {},
       "plugin:window|is_fullscreen2 not allowed: no capability grants it"},
      {"other window", "plugin:window|is_fullscreen", "second", std::string(kPage), {},
       "plugin:window|is_fullscreen not allowed on the window \"second\""},
      {"own command, other window", "open_file", "second", std::string(kPage), {},
       "open_file not allowed on the window \"second\""},
      {"remote page", "plugin:event|listen", "main", "https://example.com/", {},
       "plugin:event|listen not allowed from the page \"https://example.com/\", which is not local"},
      {"look-alike host", "plugin:event|listen", "main", "webshell://localhost.example.com/", {},
       "plugin:event|listen not allowed from the page \"webshell://localhost.example.com/\", which is not local"},
      {"own command, remote page", "save_file", "main", "https://example.com/", {},
       "save_file not allowed from the page \"https://example.com/\", which is not local"},
      {"development page when not used", "plugin:event|listen", "main", "http://localhost:1420/", {},
       "plugin:event|listen not allowed from the page \"http://localhost:1420/\", which is not local"},
      {"site root", open, "main", std::string(kPage), kSite, ""},
      {"below the root", open, "main", std::string(kPage), kSite + "/docs/start?x=1#top", ""},
      {"root with slash", open, "main", std::string(kPage), kSite + "/", ""},
      {"other site", open, "main", std::string(kPage), "https://example.com/",
       open + " not allowed for the address \"https://example.com/\""},
      {"longer host", open, "main", std::string(kPage), kSite + ".example.com/",
       open + " not allowed for the address \"" + kSite + ".example.com/\""},
      {"user part", open, "main", std::string(kPage), kSite + "@example.com",
       open + " not allowed for the address \"" + kSite + "@example.com\""},
      {"plain http", open, "main", std::string(kPage), "http" + kSite.substr(5),
       open + " not allowed for the address \"http" + kSite.substr(5) + "\""},
      {"mailto", open, "main", std::string(kPage), "mailto:help@example.com",
       open + " not allowed for the address \"mailto:help@example.com\""},
      {"tel", open, "main", std::string(kPage), "tel:+1555", open + " not allowed for the address \"tel:+1555\""},
      {"no address", open, "main", std::string(kPage), {}, open + " not allowed for the address \"\""},
      {"opener from a remote page", open, "main", "https://example.com/", kSite,
       open + " not allowed from the page \"https://example.com/\", which is not local"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageCall call{c.command, c.label, c.page, std::nullopt};
    // Set only when the case has an address, so "no address" reaches the check as absent and not
    // as an empty text.
    if (c.address) call.open_address = *c.address;
    const auto r = check_page_call(cap, call);
    if (c.refusal.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(r.value().entry.has_value(), c.command.starts_with("plugin:"));
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.refusal);
    }
  }
}

TEST(Capability, DevelopmentPageIsLocalOnlyWhenTheBuildUsesIt) {
  const Capability dev = program_capability(kSite, true, "http://localhost:1420/");
  // The configured address ends in a slash that program_capability removes; this page then lies
  // below the origin because "/" follows it.
  const PageCall call{"plugin:event|listen", "main", "http://localhost:1420/index.html", std::nullopt};
  EXPECT_TRUE(check_page_call(dev, call).has_value());
  // Port 14200 begins with the same characters as 1420, but the next one is "0", not "/", "?" or
  // "#".
  EXPECT_FALSE(check_page_call(dev, {"plugin:event|listen", "main", "http://localhost:14200/", std::nullopt}));
  // The development address is given here as well; only the flag decides whether it counts.
  EXPECT_FALSE(check_page_call(program_capability(kSite, false, "http://localhost:1420/"), call));
}

TEST(Capability, PatternsMatchWholeTextsWithStarsSpanningAnything) {
  struct Case {
    std::string_view pattern, text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},          {"main", "main2", false},      {"main", "mai", false},
      {"", "", true},                  {"", "x", false},              {"*", "", true},
      {"*", "a/b/c", true},            {"a/*", "a/", true},           {"a/*", "a", false},
      {"a*b*c", "aXbYbZc", true},      {"a*b*c", "aXbYbZ", false},    {"*b", "aaab", true},
      {"w*", "window", true},          {"**", "x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pattern_matches(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
}

}  // namespace
}  // namespace vantorel::apps::desktop::config

/*
 * Checks the token tables through their accessors, then the text of the stylesheet built from
 * them. The second test works by position: it finds where each of the three rules starts and
 * requires the declarations to appear before or after those offsets.
 */
#include "apps/desktop/config/design_tokens.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vantorel::apps::desktop::config {
namespace {

TEST(DesignTokens, EveryTokenHasBothSchemesAndAUniqueName) {
  // Adding or removing a row in the theme table means changing this count too.
  EXPECT_EQ(theme_tokens().size(), 38u);
  std::set<std::string_view> names;
  for (const ThemeToken& t : theme_tokens()) {
    EXPECT_TRUE(t.name.starts_with("--sk-")) << t.name;
    EXPECT_FALSE(t.light.empty() || t.dark.empty()) << t.name;
    // insert() reports false in second when the name is already in the set, which is how a
    // repeated token shows up.
    EXPECT_TRUE(names.insert(t.name).second) << "repeated " << t.name;
  }
  const struct {
    std::string_view name, light, dark;
  } samples[] = {
      {"--sk-app", "#eceef1", "#111214"},
      {"--sk-sheet-desk", "#dfe3e8", "#24282f"},
      {"--sk-accent", "#2563eb", "#3b82f6"},
      {"--sk-focus", "#2563ebbf", "#609bfad9"},
      {"--sk-sketch-region", "#2563eb14", "#609bfa1f"},
      {"--sk-shadow-pop", "0 0 0 .5px #10182814, 0 4px 12px #1018281a, 0 16px 40px #1018281f",
       "0 0 0 .5px #00000080, 0 4px 12px #0000004d, 0 16px 40px #0006"},
  };
  for (const auto& s : samples) {
    const auto t = find_theme_token(s.name);
    // ASSERT stops the test here, since the next lines dereference the optional.
    ASSERT_TRUE(t.has_value()) << s.name;
    EXPECT_EQ(t->light, s.light);
    EXPECT_EQ(t->dark, s.dark);
  }
  EXPECT_FALSE(find_theme_token("--sk-missing").has_value());
}

// The dark column applies when the system prefers dark unless light is
// forced, and always when dark is forced; forced dark keeps only the dark
// scheme for native controls.
TEST(DesignTokens, ThemeRulesFollowTheRootsThemeAttribute) {
  const std::string css = theme_css();
  const std::string light_rule = ":root{color-scheme:light dark;";
  const std::string system_dark = "@media (prefers-color-scheme: dark){:root:not([data-theme=\"light\"]){";
  const std::string forced_dark = ":root[data-theme=\"dark\"]{color-scheme:dark;";
  // Offset 0 means that the light rule opens the stylesheet, with no other text before it.
  ASSERT_EQ(css.find(light_rule), 0u);
  const std::size_t media = css.find(system_dark);
  const std::size_t forced = css.find(forced_dark);
  ASSERT_NE(media, std::string::npos);
  ASSERT_NE(forced, std::string::npos);
  EXPECT_LT(media, forced);
  for (const ThemeToken& t : theme_tokens()) {
    SCOPED_TRACE(t.name);
    // The colon and semicolon make the match exact: "--sk-surface:" cannot match
    // "--sk-surface-2:", nor "#fff;" the start of "#ffffffdb;".
    const std::string light = std::string(t.name) + ":" + std::string(t.light) + ";";
    const std::string dark = std::string(t.name) + ":" + std::string(t.dark) + ";";
    // A missing declaration fails here as well, because npos is larger than any offset. The dark
    // searches start at an offset since a token such as "--sk-accent-fg" has the same value in
    // both columns and would otherwise be found in the light rule.
    EXPECT_LT(css.find(light), media);
    EXPECT_NE(css.find(dark, media), std::string::npos);
    EXPECT_NE(css.find(dark, forced), std::string::npos);
  }
  EXPECT_NE(css.find("--sk-radius:6px;"), std::string::npos);
  EXPECT_NE(css.find("--sk-ease:cubic-bezier(.2, 0, 0, 1);"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::apps::desktop::config

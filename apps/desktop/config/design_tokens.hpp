#pragma once
// The interface's design tokens: custom properties with the prefix "--sk-"
// that every panel colours itself with, one value for the light and one for
// the dark scheme, plus the font stacks, corner radius and easing. The page's
// stylesheet declares them; the desktop program reads them where it paints
// before the page does (the window's background).
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantorel::apps::desktop::config {

struct ThemeToken {
  std::string_view name;  // "--sk-…"
  std::string_view light;
  std::string_view dark;
};

// The colour and shadow tokens, in the stylesheet's order.
std::span<const ThemeToken> theme_tokens();

// Tokens that do not change with the scheme.
struct FixedToken {
  std::string_view name;
  std::string_view value;
};
std::span<const FixedToken> fixed_tokens();

std::optional<ThemeToken> find_theme_token(std::string_view name);

// The stylesheet rules of theme selection on the root element: light values
// and both colour schemes by default; dark values when the system prefers
// dark unless "data-theme" forces light; dark values and only the dark
// scheme when "data-theme" is "dark".
std::string theme_css();

}  // namespace vantorel::apps::desktop::config

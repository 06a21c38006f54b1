/*
 * Holds the light, dark and scheme-independent token tables and writes them out as one stylesheet
 * string. theme_css() walks the same static tables that the lookup functions expose, so a native
 * caller and the page read equal values. The tables are constant and built at compile time, so
 * nothing has to be set up before the first call.
 */
#include "apps/desktop/config/design_tokens.hpp"

namespace vantorel::apps::desktop::config {
namespace {

// Each row is name, light value, dark value. Values go into the CSS text unescaped, so a value
// must not contain a semicolon or a closing brace of its own.
constexpr ThemeToken kThemeTokens[] = {
    {"--sk-app", "#eceef1", "#111214"},
    {"--sk-sheet-desk", "#dfe3e8", "#24282f"},
    {"--sk-chrome", "#f4f5f7", "#1a1b1e"},
    {"--sk-surface", "#fbfbfc", "#1e1f23"},
    {"--sk-surface-2", "#f3f4f6", "#24262a"},
    {"--sk-raised", "#fff", "#2a2c31"},
    {"--sk-float", "#ffffffdb", "#24262ae0"},
    {"--sk-hover", "#1018280e", "#ffffff0f"},
    {"--sk-pressed", "#1018281a", "#ffffff1a"},
    {"--sk-line", "#e2e4e9", "#2d2f34"},
    {"--sk-line-strong", "#cfd3da", "#3b3e45"},
    {"--sk-fg", "#1b1f26", "#e7e8eb"},
    {"--sk-fg-muted", "#5b6270", "#a3a7b0"},
    {"--sk-fg-subtle", "#8b919c", "#6e737d"},
    {"--sk-accent", "#2563eb", "#3b82f6"},
    {"--sk-accent-hover", "#1d4fd8", "#5592f7"},
    {"--sk-accent-fg", "#fff", "#fff"},
    {"--sk-accent-soft", "#2563eb1a", "#3b82f62e"},
    {"--sk-accent-text", "#1d4ed8", "#8fb8fb"},
    {"--sk-warn", "#b45309", "#f2b24c"},
    {"--sk-warn-soft", "#f59e0b24", "#f59e0b29"},
    {"--sk-danger", "#d12f2f", "#f47171"},
    {"--sk-danger-soft", "#dc26261a", "#ef444429"},
    {"--sk-success", "#15803d", "#4ade80"},
    {"--sk-success-soft", "#16a34a1f", "#22c55e29"},
    {"--sk-focus", "#2563ebbf", "#609bfad9"},
    {"--sk-cube-a", "#fff", "#474d57"},
    {"--sk-cube-b", "#e8ecf1", "#353a42"},
    {"--sk-cube-edge", "#aab3c0", "#6b7482"},
    {"--sk-cube-fg", "#4a5361", "#dde1e7"},
    {"--sk-sketch-defined", "#141821", "#f1f3f6"},
    {"--sk-sketch-under", "#1d5fe0", "#6aa5ff"},
    {"--sk-sketch-over", "#dc2626", "#f87171"},
    {"--sk-sketch-select", "#ea580c", "#fb923c"},
    {"--sk-sketch-construction", "#6b7280", "#9ca3af"},
    {"--sk-sketch-region", "#2563eb14", "#609bfa1f"},
    {"--sk-shadow-float", "0 0 0 .5px #1018280f, 0 2px 6px #10182812, 0 8px 24px #10182812", "0 0 0 .5px #0006, 0 2px 6px #00000040, 0 8px 24px #0000004d"},
    {"--sk-shadow-pop", "0 0 0 .5px #10182814, 0 4px 12px #1018281a, 0 16px 40px #1018281f", "0 0 0 .5px #00000080, 0 4px 12px #0000004d, 0 16px 40px #0006"},
};

// The escaped quotes belong to the CSS value: family names with spaces stay quoted in the
// stylesheet.
constexpr FixedToken kFixedTokens[] = {
    {"--sk-font-sans",
     "-apple-system, BlinkMacSystemFont, \"SF Pro Text\", \"Segoe UI Variable Text\", \"Segoe UI Variable\", "
     "\"Segoe UI\", system-ui, Roboto, \"Helvetica Neue\", Arial, sans-serif"},
    {"--sk-font-mono", "ui-monospace, \"SF Mono\", \"Cascadia Mono\", \"Segoe UI Mono\", Menlo, Consolas, monospace"},
    {"--sk-radius", "6px"},
    {"--sk-ease", "cubic-bezier(.2, 0, 0, 1)"},
};

enum class Column { kLight, kDark };

// Joins one column into "name:value;" runs without spaces; the first light entry becomes
// "--sk-app:#eceef1;".
std::string declarations(Column column) {
  std::string out;
  for (const ThemeToken& t : kThemeTokens) {
    out += t.name;
    out += ':';
    out += column == Column::kLight ? t.light : t.dark;
    out += ';';
  }
  return out;
}

}  // namespace

// The spans view static arrays, so they stay valid for the whole run.
std::span<const ThemeToken> theme_tokens() { return kThemeTokens; }
std::span<const FixedToken> fixed_tokens() { return kFixedTokens; }

// Linear search for the exact name, "--sk-" included; an unknown name gives nullopt. The copy
// returned holds views into the static table.
std::optional<ThemeToken> find_theme_token(std::string_view name) {
  for (const ThemeToken& t : kThemeTokens)
    if (t.name == name) return t;
  return std::nullopt;
}

std::string theme_css() {
  std::string css = ":root{color-scheme:light dark;";
  for (const FixedToken& t : kFixedTokens) {
    css += t.name;
    css += ':';
    css += t.value;
    css += ';';
  }
  css += declarations(Column::kLight);
  // The :not() part makes this selector more specific than the plain :root, so dark values win
  // over the light ones above.
  css += "}\n@media (prefers-color-scheme: dark){:root:not([data-theme=\"light\"]){";
  css += declarations(Column::kDark);
  // The dark values are written a second time because a selector inside the media query cannot
  // also apply when the system prefers light.
  css += "}}\n:root[data-theme=\"dark\"]{color-scheme:dark;";
  css += declarations(Column::kDark);
  css += "}\n";
  return css;
}

}  // namespace vantorel::apps::desktop::config

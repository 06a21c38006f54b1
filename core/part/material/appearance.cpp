/*
 * Reads colour notation into one canonical form and finds the first reason to refuse an
 * appearance. validate_appearance calls parse_color only for its verdict and passes its error on
 * unchanged, then runs the numeric members through a table of names and member pointers. The
 * tables are constant and no state is kept between calls.
 */
#include "core/part/material/appearance.hpp"

#include <cmath>

#include "base/number_text.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::part {

namespace {

struct NamedColor {
  std::string_view name;
  std::string_view value;
};

constexpr NamedColor kColorNames[] = {
    {"black", "#111111"},  {"white", "#f4f4f4"}, {"grey", "#8a8f96"},   {"gray", "#8a8f96"},
    {"silver", "#c0c4c9"}, {"red", "#c62828"},   {"orange", "#ef6c00"}, {"yellow", "#f9c80e"},
    {"gold", "#d4af37"},   {"green", "#2e7d32"}, {"teal", "#00897b"},   {"blue", "#1e5bd8"},
    {"navy", "#1a237e"},   {"purple", "#6a1b9a"}, {"pink", "#e91e63"},  {"brown", "#6d4c41"},
};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

struct UnitMember {
  const char* name;
  std::optional<double> Appearance::*member;
};

// The order decides which failure is reported when several members are out of range; the names go
// into the messages.
constexpr UnitMember kUnitMembers[] = {
    {"metalness", &Appearance::metalness},
    {"roughness", &Appearance::roughness},
    {"clearcoat", &Appearance::clearcoat},
    {"clearcoatRoughness", &Appearance::clearcoat_roughness},
    {"opacity", &Appearance::opacity},
};

}  // namespace

base::Result<std::string, std::string> parse_color(std::string_view text) {
  std::string s(trim_white_space(text));
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const NamedColor& named : kColorNames) {
    if (named.name == s) return std::string(named.value);
  }
  std::string_view digits = s;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  // Counts what is left after at most one # is gone: ##abc still has four characters and is
  // refused.
  bool hex = digits.size() == 3 || digits.size() == 6;
  for (char c : digits) hex = hex && is_hex_digit(c);
  if (!hex) {
    return base::Err("invalid colour '" + std::string(text) +
                     "': use \"#rrggbb\" hex (e.g. \"#1e5bd8\") or a basic name");
  }
  std::string out = "#";
  for (char c : digits) {
    out.push_back(c);
    // The short form doubles each digit, so #abc gives #aabbcc.
    if (digits.size() == 3) out.push_back(c);
  }
  return out;
}

std::optional<std::string> validate_appearance(const Appearance& appearance) {
  if (appearance.color) {
    auto color = parse_color(*appearance.color);
    if (!color) return color.error();
  }
  for (const UnitMember& m : kUnitMembers) {
    const std::optional<double>& value = appearance.*(m.member);
    // Negating the accepted range also refuses NaN, for which these comparisons are false. Both 0
    // and 1 pass.
    if (value && !(std::isfinite(*value) && *value >= 0.0 && *value <= 1.0)) {
      return "appearance " + std::string(m.name) + " must be between 0 and 1 (got " +
             base::plain_number(*value) + ")";
    }
  }
  // Only exact zero is refused, including -0.0, which passes the range check and compares equal to
  // 0.0; 0.01 is accepted.
  if (appearance.opacity && *appearance.opacity == 0.0) {
    return "appearance opacity 0 makes the body invisible; use 0.05 or more (or hide the body)";
  }
  return std::nullopt;
}

}  // namespace vantorel::core::part

// Colour texts and appearance records.
//
// Each input is read as a colour text and, when it parses as JSON, as an
// Appearance. Checks:
//   * parse_color gives "#" and six lower-case hex digits, which parse to
//     themselves, or the refusal sentence quoting the input as given;
//   * validate_appearance never throws and accepts only appearances whose
//     colour parses and whose numbers lie in [0, 1] with a non-zero opacity.
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/part/material/appearance.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace part = vantorel::core::part;

bool canonical(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = s[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool unit(const std::optional<double>& v) { return !v || (std::isfinite(*v) && *v >= 0 && *v <= 1); }

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  auto colour = part::parse_color(text);
  if (colour) {
    if (!canonical(colour.value())) vantorel::fuzz::fail("not canonical: " + colour.value(), input);
    auto again = part::parse_color(colour.value());
    if (!again || again.value() != colour.value()) vantorel::fuzz::fail("canonical form changes", input);
  } else if (colour.error() != "invalid colour '" + std::string(text) +
                                    "': use \"#rrggbb\" hex (e.g. \"#1e5bd8\") or a basic name") {
    vantorel::fuzz::fail("unexpected refusal: " + colour.error(), input);
  }

  auto appearance = vantorel::base::json::from_text<part::Appearance>(text);
  if (!appearance) return;
  const part::Appearance& a = appearance.value();
  const auto message = part::validate_appearance(a);
  const bool sound = (!a.color || part::parse_color(*a.color)) && unit(a.metalness) &&
                     unit(a.roughness) && unit(a.clearcoat) && unit(a.clearcoat_roughness) &&
                     unit(a.opacity) && !(a.opacity && *a.opacity == 0);
  if (sound == message.has_value()) vantorel::fuzz::fail("check disagrees with the rules", input);
  if (message && message->empty()) vantorel::fuzz::fail("empty message", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(color) { return vantorel::fuzz::run(argc, argv, "color", one); }

/*
 * Matches typed text to library entries and checks custom materials. Both searches compare folded
 * text, in which case, spaces and punctuation are gone, and rewrite the aluminum spelling in the
 * query. find_material wants a whole match and returns one entry, while suggest_materials takes
 * entries that merely contain the key. The pointers they return lead into the shared library, so
 * callers do not own them. validate_material does not consult the library.
 */
#include "core/part/material/lookup.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cmath>

#include "base/number_text.hpp"
#include "core/part/material/appearance.hpp"
#include "core/part/material/library.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::part {

namespace {

// The three number types also let in characters such as ², not only decimal digits.
bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The full lower-case mapping of one character (which may be several
// characters, as for U+0130), appended as UTF-8. A lone character has no
// context, so the mapping is the character's own (Σ gives σ).
void append_lower(UChar32 c, std::string& out) {
  // Two units are enough: UTF-16 holds a character in one unit or in a surrogate pair.
  UChar in[2];
  int32_t in_length = 0;
  U16_APPEND_UNSAFE(in, in_length, c);
  UChar lower[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t lower_length = u_strToLower(lower, 8, in, in_length, "", &status);
  if (U_FAILURE(status)) {
    lower[0] = in[0];
    lower[1] = in[1];
    status = U_ZERO_ERROR;
  }
  const int32_t count = U_FAILURE(status) ? in_length : lower_length;
  // Goes character by character, since one input can give several: U+0130 becomes U+0069 and
  // U+0307, appended as one byte and two.
  for (int32_t i = 0; i < count;) {
    UChar32 d = 0;
    U16_NEXT(lower, i, count, d);
    char bytes[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(bytes, n, d);
    out.append(bytes, static_cast<std::size_t>(n));
  }
}

// Searches the old text only and resumes after each match, so inserted text is not matched again.
// The from text must not be empty, or the search would never advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(from, at)) != std::string::npos;) {
    out.append(text, at, found - at);
    out.append(to);
    at = found + from.size();
  }
  if (at == 0) return;
  out.append(text, at);
  text = std::move(out);
}

// Folding comes first so that case and spaces cannot hide a spelling: Carbon Fiber becomes
// carbonfiber, then carbonfibre.
std::string aluminium_fibre_key(std::string_view text) {
  std::string key = fold_material_text(text);
  replace_all(key, "aluminum", "aluminium");
  replace_all(key, "fiber", "fibre");
  return key;
}

// Range of a custom material's properties, in the library's units.
struct PropertyLimit {
  const char* name;
  std::optional<double> Material::*member;
  double limit;
};

constexpr double kMaxDensity = 30.0;  // g/cm³, above osmium's 22.6
// Checked in this order; 0 and the limit itself are both accepted.
constexpr PropertyLimit kLimits[] = {
    {"youngsModulus", &Material::youngs_modulus, 2000.0},     // GPa, above diamond's 1200
    {"yieldStrength", &Material::yield_strength, 20000.0},    // MPa
    {"tensileStrength", &Material::tensile_strength, 20000.0},  // MPa
    {"poissonRatio", &Material::poisson_ratio, 0.5},           // the bound for isotropic solids
};

}  // namespace

std::string fold_material_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // Moves i past the sequence it reads; ill-formed bytes give a negative c.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) continue;  // not UTF-8: neither letter nor digit
    if (c < 0x80) {
      const char a = static_cast<char>(c);
      if (a >= 'A' && a <= 'Z') {
        out.push_back(static_cast<char>(a - 'A' + 'a'));
      } else if ((a >= 'a' && a <= 'z') || (a >= '0' && a <= '9')) {
        out.push_back(a);
      }
      continue;
    }
    if (is_alphanumeric(c)) append_lower(c, out);
  }
  return out;
}

const Material* find_material(std::string_view name) {
  const std::string key = aluminium_fibre_key(name);
  // Text without a letter or digit names no material.
  if (key.empty()) return nullptr;
  for (const Material& m : material_library()) {
    // The id and name are only folded, so they match the rewritten key when the library spells
    // them aluminium and fibre; aliases are rewritten as well. Aluminum gives the key aluminium,
    // which misses aluminium6061 and aluminium6061t6 and then meets an alias of that entry.
    if (fold_material_text(m.id) == key || fold_material_text(m.name) == key) return &m;
    for (const std::string& alias : m.aliases) {
      if (aluminium_fibre_key(alias) == key) return &m;
    }
  }
  return nullptr;
}

std::vector<const Material*> suggest_materials(std::string_view query,
                                               std::optional<std::string_view> category) {
  std::string key = fold_material_text(query);
  // Without this, aluminum would not be found inside aluminium6061.
  replace_all(key, "aluminum", "aluminium");
  std::vector<const Material*> out;
  for (const Material& m : material_library()) {
    // An entry without a category is left out whenever one is asked for.
    if (category && (!m.category || *m.category != *category)) continue;
    // An empty key takes every entry that passed the category test.
    bool taken = key.empty() || fold_material_text(m.id).find(key) != std::string::npos ||
                 fold_material_text(m.name).find(key) != std::string::npos ||
                 (m.category && fold_material_text(*m.category).find(key) != std::string::npos);
    for (std::size_t i = 0; !taken && i < m.aliases.size(); ++i) {
      taken = fold_material_text(m.aliases[i]).find(key) != std::string::npos;
    }
    if (taken) out.push_back(&m);
  }
  return out;
}

std::optional<std::string> validate_material(const Material& material) {
  // Comes first because the later messages quote the name; white space alone does not count as
  // one.
  if (trim_white_space(material.name).empty()) return "a custom material needs a non-empty `name`";
  const std::string prefix = "material '" + material.name + "': ";
  const double density = material.density;
  // Zero is excluded here, unlike in the limits below, while 30 itself passes. NaN fails the
  // comparisons and is refused.
  if (!(std::isfinite(density) && density > 0.0 && density <= kMaxDensity)) {
    return prefix + "density must be between 0 and " + base::plain_number(kMaxDensity) +
           " g/cm\xC2\xB3 (got " + base::plain_number(density) + ")";
  }
  for (const PropertyLimit& p : kLimits) {
    const std::optional<double>& value = material.*(p.member);
    if (value && !(std::isfinite(*value) && *value >= 0.0 && *value <= p.limit)) {
      return prefix + p.name + " must be between 0 and " + base::plain_number(p.limit) +
             " (got " + base::plain_number(*value) + ")";
    }
  }
  if (material.appearance) {
    // The appearance message does not say which material it concerns, so the prefix is added:
    // material 'Foam': appearance metalness must be between 0 and 1 (got 2).
    if (auto message = validate_appearance(*material.appearance)) return prefix + *message;
  }
  return std::nullopt;
}

}  // namespace vantorel::core::part

// Notation: U units per em, C cap height (font units), s = height / C (mm per
// font unit), k the synthetic slant, σ the spacing in font units, m the
// advance of a missing character (half an em), x the pen (font units).
#include "core/sketch/text/text_outlines.hpp"

#include <algorithm>
#include <cmath>

#include "base/number_text.hpp"
#include "core/sketch/text/builtin_font_bytes.hpp"
#include "core/sketch/text/font_faces.hpp"

namespace vantorel::core::sketch {

namespace {

using base::Err;

constexpr std::size_t kMaxCharacters = 2000;
// Slant of synthetic italic mono: tan 12°.
constexpr double kMonoSlant = 0.21255656;
// Cap height assumed when a face gives none, relative to its em.
constexpr double kDefaultCapHeight = 0.7;
constexpr double kMissingAdvance = 0.5;
constexpr double kDegree = 0.017453292519943295;
constexpr char32_t kReplacement = 0xFFFD;

// UTF-8 into scalar values; a malformed byte reads as U+FFFD.
std::vector<char32_t> decode_utf8(const std::string& text) {
  std::vector<char32_t> out;
  // Each byte gives at most one character, so the byte count is enough room.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    // Stays 0 for a byte that cannot start a sequence: a lone continuation byte (0x80 to 0xBF) or
    // 0xF8 and above.
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, c = b & 0x07, min = 0x10000;
    }
    // The length is checked first, so the loop never reads past the end of the text.
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC, the euro
      // sign.
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    // `min` is the least value that needs this many bytes, so longer spellings of smaller values
    // fail: C0 80 decodes to 0, below 0x80. Values past U+10FFFF and surrogates fail as well.
    if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(kReplacement);
      // Skips one byte, not the whole sequence, so that a good character after a broken one
      // survives: E2 82 41 gives U+FFFD twice and then "A".
      ++i;
      continue;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

// The pen position in font units and a pointer into the stored glyph, which lives as long as the
// process.
struct PlacedGlyph {
  double origin;
  const std::vector<GlyphContour>* contours;
};

}  // namespace

base::Result<TextOutlines, std::string> text_entity_outlines(const part::TextEntity& e) {
  // Written as a negated comparison so that NaN is refused along with zero and negative heights.
  if (!(e.height > 0.0) || !std::isfinite(e.height)) {
    return Err("text height must be > 0 (got " + base::plain_number(e.height) + ")");
  }
  if (!std::isfinite(e.at[0]) || !std::isfinite(e.at[1]) || !std::isfinite(e.angle) ||
      !std::isfinite(e.spacing)) {
    return Err(std::string("text position, angle and spacing must be finite"));
  }
  const std::vector<char32_t> chars = decode_utf8(e.text);
  // Counts decoded characters, not bytes: 2000 euro signs take 6000 bytes and still pass.
  if (chars.size() > kMaxCharacters) return Err(std::string("text is limited to 2000 characters"));
  if (std::find(chars.begin(), chars.end(), U'\n') != chars.end()) {
    return Err(std::string("text is a single line (no line breaks)"));
  }
  const bool mono = e.font == part::TextFont::kMono;
  // Sans faces are 0 to 3, with bold adding 1 and italic 2, so bold italic is 3. Mono is 4, or 5
  // when bold; its italic picks no other face and is made by `slant` below.
  const std::size_t index =
      mono ? 4 + (e.bold ? 1 : 0) : 2 * (e.italic ? 1 : 0) + (e.bold ? 1 : 0);
  const BuiltinFace* face = builtin_face(index);
  if (face == nullptr) return Err(std::string("the bundled font could not be read"));

  const FaceMetrics metrics = face_metrics(*face);
  const double units = metrics.units_per_em;
  // A cap height of zero or less counts as not given, because the next step divides by it.
  const double cap = metrics.cap_height && *metrics.cap_height > 0.0 ? *metrics.cap_height
                                                                    : kDefaultCapHeight * units;
  const double s = e.height / cap;
  const double slant = mono && e.italic ? kMonoSlant : 0.0;
  // Spacing comes in millimetres; dividing by s lets it join the pen in font units, and the final
  // scaling turns it back.
  const double sigma = e.spacing / s;
  const double missing_advance = kMissingAdvance * units;

  TextOutlines out;
  std::vector<PlacedGlyph> placed;
  double x = 0.0;
  const std::vector<const FaceGlyph*> glyphs = face_glyphs(*face, chars);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const FaceGlyph* glyph = glyphs[i];
    if (glyph == nullptr) {
      if (std::find(out.missing.begin(), out.missing.end(), chars[i]) == out.missing.end()) {
        out.missing.push_back(chars[i]);
      }
      // A missing character moves the pen by half an em alone; sigma follows only characters that
      // have a glyph.
      x += missing_advance;
      continue;
    }
    // A glyph without contours, such as a space, is not placed but still moves the pen.
    if (!glyph->contours.empty()) placed.push_back({x, &glyph->contours});
    x += glyph->advance + sigma;
  }
  out.width = s * x;

  // Taken along the baseline before rotation, so alignment follows the text's own direction. The
  // width includes the spacing after the last glyph, and so does this shift.
  const double offset = e.align == part::TextAlign::kLeft     ? 0.0
                        : e.align == part::TextAlign::kCenter ? -0.5 * out.width
                                                              : -out.width;
  const double theta = e.angle * kDegree;
  const double c = std::cos(theta);
  const double n = std::sin(theta);
  const double ax = e.at[0];
  const double ay = e.at[1];
  for (const PlacedGlyph& g : placed) {
    for (const GlyphContour& contour : *g.contours) {
      Curve2d::Bezier chain;
      chain.segments.reserve(contour.size());
      for (const BezierSegment& seg : contour) {
        BezierSegment mapped;
        mapped.reserve(seg.size());
        for (const HomogeneousPoint& hp : seg) {
          // The weight is divided out before the mapping and multiplied back afterwards, since the
          // shift by `at` must act on plain coordinates.
          const double u = hp.wx / hp.w;
          const double v = hp.wy / hp.w;
          // Slant comes first, then scale and alignment, then rotation about the text's origin,
          // and last the move to `at`. With an angle of 90 degrees a point 10 mm above the
          // baseline (p = 0, q = 10) lands 10 mm to the left of `at`.
          const double p = offset + s * (g.origin + u + slant * v);
          const double q = s * v;
          const double xs = c * p - n * q + ax;
          const double ys = n * p + c * q + ay;
          mapped.push_back({xs * hp.w, ys * hp.w, hp.w});
        }
        chain.segments.push_back(std::move(mapped));
      }
      out.curves.push_back(Curve2d{std::move(chain)});
    }
  }
  return out;
}

// Joins the two texts, sans first, with nothing between them.
std::string builtin_font_licences() {
  std::string text;
  for (std::size_t index : {kSansLicence, kMonoLicence}) {
    const std::span<const unsigned char> bytes = builtin_font_bytes(index);
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return text;
}

}  // namespace vantorel::core::sketch

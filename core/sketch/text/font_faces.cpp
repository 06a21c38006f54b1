/*
 * Opens the built-in fonts with FreeType on the first call of builtin_face and hands out glyph
 * outlines and advances in font units. A text lookup takes the face's mutex, maps each character
 * to a glyph id and returns the stored glyph, which is drawn through a ContourCollector when first
 * asked for. Metrics are fixed at opening and read without the lock.
 */
#include "core/sketch/text/font_faces.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/sketch/text/builtin_font_bytes.hpp"

namespace vantorel::core::sketch {

// Windows platform, Unicode BMP encoding, segment-mapping table: the one
// character map every built-in face has.
constexpr FT_UShort kWindowsPlatform = 3;
constexpr FT_UShort kUnicodeBmpEncoding = 1;
constexpr FT_Long kSegmentMappingFormat = 4;
// The sCapHeight field exists from this OS/2 table version on.
constexpr FT_UShort kCapHeightOs2Version = 2;
constexpr char32_t kLastBmpCharacter = 0xFFFF;

class BuiltinFace {
 public:
  // Expects a face whose character map is already selected, as glyph_for looks characters up
  // through it.
  BuiltinFace(FT_Face face, FaceMetrics metrics) : face_(face), metrics_(metrics) {}
  // A copy would use the same FT_Face under a second mutex, so the lock would no longer guard it.
  BuiltinFace(const BuiltinFace&) = delete;
  BuiltinFace& operator=(const BuiltinFace&) = delete;

  const FaceMetrics& metrics() const { return metrics_; }

  std::vector<const FaceGlyph*> glyphs(const std::vector<char32_t>& text) const {
    std::vector<const FaceGlyph*> out;
    out.reserve(text.size());
    // Held for the whole text, since a lookup may overwrite the face's single glyph slot and add
    // to the store.
    std::lock_guard lock(mutex_);
    for (char32_t c : text) out.push_back(glyph_for(c));
    return out;
  }

 private:
  // Call only with mutex_ held. The store is keyed by glyph id, so two characters mapped to the
  // same id share one glyph.
  const FaceGlyph* glyph_for(char32_t c) const {
    if (c > kLastBmpCharacter) return nullptr;
    const FT_UInt id = FT_Get_Char_Index(face_, static_cast<FT_ULong>(c));
    if (id == 0) return nullptr;
    auto it = by_id_.find(id);
    if (it != by_id_.end()) return it->second;
    store_.push_back(draw(id));
    const FaceGlyph* glyph = &store_.back();
    by_id_.emplace(id, glyph);
    return glyph;
  }

  // Returns what it has when a step fails: a failed advance leaves 0, a failed load or
  // decomposition leaves the contours empty but keeps the advance. glyph_for stores the result
  // either way, so a failure is not tried again.
  FaceGlyph draw(FT_UInt id) const {
    FaceGlyph glyph;
    FT_Fixed advance = 0;
    // Without scaling the advance is a plain count of font units, not a 16.16 fixed-point value,
    // so it needs no shift.
    if (id < static_cast<FT_UInt>(face_->num_glyphs) &&
        FT_Get_Advance(face_, id, FT_LOAD_NO_SCALE, &advance) == 0) {
      glyph.advance = static_cast<double>(advance);
    }
    if (FT_Load_Glyph(face_, id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return glyph;
    if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return glyph;
    ContourCollector collector;
    // Zeroed so that FreeType's shift and delta leave the points as they are. The callbacks
    // capture nothing, which lets them convert to C function pointers; the collector reaches them
    // through `user`, and returning 0 lets the decomposition go on.
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
      static_cast<ContourCollector*>(user)->move_to(static_cast<float>(to->x),
                                                    static_cast<float>(to->y));
      return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
      static_cast<ContourCollector*>(user)->line_to(static_cast<float>(to->x),
                                                    static_cast<float>(to->y));
      return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
      static_cast<ContourCollector*>(user)->quad_to(
          static_cast<float>(c->x), static_cast<float>(c->y), static_cast<float>(to->x),
          static_cast<float>(to->y));
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to,
                        void* user) {
      static_cast<ContourCollector*>(user)->cubic_to(
          static_cast<float>(c1->x), static_cast<float>(c1->y), static_cast<float>(c2->x),
          static_cast<float>(c2->y), static_cast<float>(to->x), static_cast<float>(to->y));
      return 0;
    };
    if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &collector) != 0) return glyph;
    // FreeType sends no command at a contour's end, so the last contour is stored only by this
    // call.
    collector.close();
    glyph.contours = std::move(collector.contours);
    return glyph;
  }

  FT_Face face_;
  FaceMetrics metrics_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<FT_UInt, const FaceGlyph*> by_id_;
  mutable std::deque<FaceGlyph> store_;  // stable addresses
};

namespace {

// Opens the face and selects its (3, 1) format-4 map; null when either fails.
std::unique_ptr<BuiltinFace> open_face(FT_Library library, std::size_t index) {
  const std::span<const unsigned char> bytes = builtin_font_bytes(index);
  FT_Face face = nullptr;
  // FreeType does not copy the bytes but reads them for as long as the face is open, so they must
  // outlive it.
  if (bytes.empty() ||
      FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
    return nullptr;
  }
  FT_CharMap chosen = nullptr;
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    if (map->platform_id == kWindowsPlatform && map->encoding_id == kUnicodeBmpEncoding &&
        FT_Get_CMap_Format(map) == kSegmentMappingFormat) {
      chosen = map;
      break;
    }
  }
  // An em of 0 is refused too: the em gives the fallback cap height, by which the text height is
  // divided.
  if (chosen == nullptr || FT_Set_Charmap(face, chosen) != 0 || face->units_per_EM == 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  FaceMetrics metrics;
  metrics.units_per_em = static_cast<double>(face->units_per_EM);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType reports version 0xFFFF for a face without this table; the >= test alone would take
  // that for a recent version.
  if (os2 != nullptr && os2->version != 0xFFFF && os2->version >= kCapHeightOs2Version) {
    metrics.cap_height = static_cast<double>(os2->sCapHeight);
  }
  return std::make_unique<BuiltinFace>(face, metrics);
}

struct FaceTable {
  FT_Library library = nullptr;
  std::array<std::unique_ptr<BuiltinFace>, kBuiltinFaceCount> faces;

  FaceTable() {
    // When FreeType does not start, every entry stays null. A single face that cannot be opened
    // leaves just its own entry null.
    if (FT_Init_FreeType(&library) != 0) return;
    for (std::size_t i = 0; i < kBuiltinFaceCount; ++i) faces[i] = open_face(library, i);
  }
  // Lives for the whole process: the faces are never closed.
};

}  // namespace

const BuiltinFace* builtin_face(std::size_t index) {
  // The language runs this initialisation once even when several threads call first. The table is
  // never deleted, so glyph pointers stay valid even while the process is exiting.
  static const FaceTable* table = new FaceTable();
  return index < kBuiltinFaceCount ? table->faces[index].get() : nullptr;
}

FaceMetrics face_metrics(const BuiltinFace& face) { return face.metrics(); }

std::vector<const FaceGlyph*> face_glyphs(const BuiltinFace& face,
                                          const std::vector<char32_t>& text) {
  return face.glyphs(text);
}

}  // namespace vantorel::core::sketch

#pragma once
// The built-in faces, parsed once per process with FreeType and then only
// read. FreeType faces are not safe for concurrent use, so each face keeps
// its own lock; a glyph's outline and advance are read once and kept.
#include <cstddef>
#include <optional>

#include "core/sketch/text/contour_collector.hpp"

namespace vantorel::core::sketch {

struct FaceGlyph {
  std::vector<GlyphContour> contours;  // empty for a space or a failed drawing
  double advance = 0.0;                // font units
};

struct FaceMetrics {
  double units_per_em = 0.0;
  std::optional<double> cap_height;
};

class BuiltinFace;

// The face at index 0–5, or null when it could not be read.
const BuiltinFace* builtin_face(std::size_t index);

FaceMetrics face_metrics(const BuiltinFace& face);

// Looks up a whole text's characters under one lock. Each entry is the
// character's glyph, or null when the face has no glyph for it (no mapping,
// or glyph id 0). Glyphs live as long as the process.
std::vector<const FaceGlyph*> face_glyphs(const BuiltinFace& face, const std::vector<char32_t>& text);

}  // namespace vantorel::core::sketch

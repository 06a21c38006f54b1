#pragma once
// A text entity as closed glyph outlines in sketch millimetres, in the six
// built-in faces: sans (Lato Regular, Bold, Italic, Bold Italic) and mono
// (Noto Sans Mono Regular, Bold; italic mono is a synthetic slant). No
// shaping: one glyph per character, each advancing by its own advance width.
// Outer contours run clockwise and holes counter-clockwise, as the faces
// store them.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/part/sketch/entities.hpp"
#include "core/sketch/curves/curve2d.hpp"

namespace vantorel::core::sketch {

struct TextOutlines {
  std::vector<Curve2d> curves;   // one closed Bezier chain per glyph contour
  std::vector<char32_t> missing;  // characters the face lacks, first appearance order
  double width = 0.0;            // advance width in mm along the text's baseline
};

// Safe to call from any number of threads at once.
base::Result<TextOutlines, std::string> text_entity_outlines(const part::TextEntity& entity);

// The licences of the built-in faces, shipped with them.
std::string builtin_font_licences();

}  // namespace vantorel::core::sketch

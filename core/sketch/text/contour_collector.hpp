#pragma once
// Receives one glyph's outline commands (font units, widened from 32-bit
// floats) and gathers closed contours of unit-weight Bézier segments. Every
// finished contour ends where it began: close adds the closing line when the
// pen is elsewhere.
#include <vector>

#include "core/sketch/curves/curve2d.hpp"

namespace vantorel::core::sketch {

using GlyphContour = std::vector<BezierSegment>;

struct ContourCollector {
  std::vector<GlyphContour> contours;
  GlyphContour current;
  Point2 start;
  Point2 pen;

  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void close();
};

}  // namespace vantorel::core::sketch

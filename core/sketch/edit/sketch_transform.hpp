#pragma once
// Planar affine transforms of sketch entities. A point (x, y) maps to
// (m11·x + m12·y + tx, m21·x + m22·y + ty), a direction by the linear part
// only; lengths stored as numbers scale by s = hypot(m11, m21). The edits
// build similarities only (translation, rotation, uniform scale,
// reflection).
#include "core/part/sketch/entities.hpp"

namespace vantorel::core::sketch::edit {

struct SketchTransform {
  double m11 = 1.0;
  double m12 = 0.0;
  double m21 = 0.0;
  double m22 = 1.0;
  double tx = 0.0;
  double ty = 0.0;

  bool operator==(const SketchTransform&) const = default;

  part::SketchPoint point(const part::SketchPoint& p) const;
  part::SketchPoint direction(const part::SketchPoint& v) const;
  double scale_factor() const;
  // Orientation reversing: m11·m22 < m12·m21 (a zero determinant is not).
  bool reverses() const;
};

// Which relations survive a move or are copied with a copy.
enum class TransformClass { kTranslation, kRotation, kScale, kReflection };

SketchTransform translation(double dx, double dy);
SketchTransform rotation_about(double radians, part::SketchPoint center);
SketchTransform scaling_about(double factor, part::SketchPoint center);

// The entity moved by `t`: same kind, id and construction flag; a
// reflection swaps the ends of arcs (so they stay counter-clockwise) and a
// text's left and right alignment; a projected link is dropped.
part::SketchEntity transform_sketch_entity(const part::SketchEntity& entity, const SketchTransform& t);

}  // namespace vantorel::core::sketch::edit

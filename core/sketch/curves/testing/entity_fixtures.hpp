/*
 * Builds line, arc, circle and point records from an id and coordinates, so a test states just the
 * geometry; members not assigned here keep their type's defaults.
 */
#pragma once
// Entity records for tests, built field by field.
#include <string>

#include "core/part/sketch/entities.hpp"

namespace vantorel::core::sketch::fixtures {

using part::SketchPoint;

inline part::LineEntity line(std::string id, SketchPoint a, SketchPoint b) {
  part::LineEntity e;
  e.id = std::move(id);
  e.start = a;
  e.end = b;
  return e;
}

// Start and end are stored as given, without checking that they lie equally far from the centre.
inline part::ArcEntity arc(std::string id, SketchPoint center, SketchPoint start, SketchPoint end) {
  part::ArcEntity e;
  e.id = std::move(id);
  e.center = center;
  e.start = start;
  e.end = end;
  return e;
}

inline part::CircleEntity circle(std::string id, SketchPoint center, double radius) {
  part::CircleEntity e;
  e.id = std::move(id);
  e.center = center;
  e.radius = radius;
  return e;
}

inline part::PointEntity point(std::string id, SketchPoint at) {
  part::PointEntity e;
  e.id = std::move(id);
  e.at = at;
  return e;
}

}  // namespace vantorel::core::sketch::fixtures

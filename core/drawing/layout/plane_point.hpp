#pragma once
// A point or vector of the drawing plane: sheet millimetres, or model
// millimetres along a view's right and up axes, by where it is used.
namespace vantorel::core::drawing {

struct PlanePoint {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const PlanePoint&, const PlanePoint&) = default;
  friend PlanePoint operator+(PlanePoint a, PlanePoint b) { return {a.x + b.x, a.y + b.y}; }
  friend PlanePoint operator-(PlanePoint a, PlanePoint b) { return {a.x - b.x, a.y - b.y}; }
  friend PlanePoint operator*(PlanePoint a, double s) { return {a.x * s, a.y * s}; }
  friend PlanePoint operator*(double s, PlanePoint a) { return {a.x * s, a.y * s}; }
};

}  // namespace vantorel::core::drawing

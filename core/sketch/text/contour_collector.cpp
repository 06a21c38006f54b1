/*
 * Appends each drawing command as one segment from the pen to the new point and moves the pen
 * there. Only close hands a contour over to `contours`; move_to calls it first, so a caller must
 * call close once more after the last command.
 */
#include "core/sketch/text/contour_collector.hpp"

namespace vantorel::core::sketch {

namespace {

HomogeneousPoint unit(Point2 p) { return {p.x, p.y, 1.0}; }
Point2 widen(float x, float y) { return {static_cast<double>(x), static_cast<double>(y)}; }

}  // namespace

void ContourCollector::move_to(float x, float y) {
  close();
  start = pen = widen(x, y);
}

void ContourCollector::line_to(float x, float y) {
  const Point2 p = widen(x, y);
  // Drops zero-length lines. A contour made only of them stays empty, and close then discards it.
  if (p.x == pen.x && p.y == pen.y) return;
  current.push_back({unit(pen), unit(p)});
  pen = p;
}

void ContourCollector::quad_to(float cx, float cy, float x, float y) {
  const Point2 p = widen(x, y);
  current.push_back({unit(pen), unit(widen(cx, cy)), unit(p)});
  pen = p;
}

void ContourCollector::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  const Point2 p = widen(x, y);
  current.push_back({unit(pen), unit(widen(c1x, c1y)), unit(widen(c2x, c2y)), unit(p)});
  pen = p;
}

void ContourCollector::close() {
  if (current.empty()) return;
  // Unequal or not comparable (NaN) coordinates both call for the closing line.
  if (!(pen.x == start.x) || !(pen.y == start.y)) current.push_back({unit(pen), unit(start)});
  contours.push_back(std::move(current));
  // A moved-from vector has no promised content, so it is emptied before the next contour uses it.
  current.clear();
  pen = start;
}

}  // namespace vantorel::core::sketch

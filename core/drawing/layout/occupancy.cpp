/*
 * Answers where something may still be placed on a sheet. seed_occupied fills the list with what
 * is fixed from the start, callers append a box for each thing they place, and box_is_free and
 * point_is_free test a candidate against every entry. The remaining functions size the boxes of
 * texts and balloons, or test a leader-like segment against one box.
 */
#include "core/drawing/layout/occupancy.hpp"

#include <algorithm>
#include <cmath>

#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {

bool box_overlaps(const OccupiedBox& b, PlanePoint c, double hw, double hh) {
  // Strict comparisons on both axes let boxes share an edge; a box of zero size still overlaps
  // when it lies strictly inside.
  return b.max_x > c.x - hw && c.x + hw > b.min_x && b.max_y > c.y - hh && c.y + hh > b.min_y;
}

bool box_is_free(const OccupiedList& list, PlanePoint centre, double half_width, double half_height) {
  for (const OccupiedBox& b : list) {
    if (box_overlaps(b, centre, half_width, half_height)) return false;
  }
  return true;
}

bool point_is_free(const OccupiedList& list, PlanePoint point, double half_size) {
  return box_is_free(list, point, half_size, half_size);
}

OccupiedBox frame_inside(double w, double h) { return {11, 11, w - 11, h - 11}; }

void seed_occupied(OccupiedList& list, const std::vector<SheetView>& views, double w, double h) {
  for (const SheetView& v : views) list.push_back({v.min.x, v.min.y, v.max.x, v.max.y});
  const OccupiedBox inside = frame_inside(w, h);
  list.push_back({-kBeyondSheet, -kBeyondSheet, inside.min_x, kBeyondSheet});
  list.push_back({inside.max_x, -kBeyondSheet, kBeyondSheet, kBeyondSheet});
  list.push_back({-kBeyondSheet, -kBeyondSheet, kBeyondSheet, inside.min_y});
  list.push_back({-kBeyondSheet, inside.max_y, kBeyondSheet, kBeyondSheet});
  // The block spans w − 190 to w − 10 and y 10 to 50; the 2 mm are added here.
  list.push_back({w - 192, 10, w - 10, 52});
}

OccupiedBox dimension_text_box(PlanePoint m, double rotation, double tw) {
  // The tall box reaches 5 mm to the left and 1.5 mm to the right, as the text's upper side then
  // faces left.
  if (std::fabs(rotation) < 45.0) return {m.x - tw / 2 - 1, m.y - 1.5, m.x + tw / 2 + 1, m.y + 5};
  return {m.x - 5, m.y - tw / 2 - 1, m.x + 1.5, m.y + tw / 2 + 1};
}

bool segment_meets_box(const OccupiedBox& box, PlanePoint a, PlanePoint b) {
  if (std::max(a.x, b.x) < box.min_x || std::min(a.x, b.x) > box.max_x ||
      std::max(a.y, b.y) < box.min_y || std::min(a.y, b.y) > box.max_y) {
    return false;
  }
  // Liang–Barsky: clip the segment's parameter range to each side's slab.
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.min_x, box.max_x - a.x, a.y - box.min_y, box.max_y - a.y};
  for (int k = 0; k < 4; ++k) {
    // Parallel to this side: dividing by p would fail, and the side sets no limit. With a equal to
    // b all four sides pass here.
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  // From (−4, 8) to (4, 16) against a box from 0 to 10, t0 is 0.5 and t1 is 0.25: it passes the
  // corner.
  return t0 <= t1;
}

std::optional<OccupiedBox> view_label_box(const SheetView& view) {
  if (!view.label) return std::nullopt;
  const double w = text_width(*view.label, 3.5);
  const double c = (view.min.x + view.max.x) / 2;
  const double b = view.min.y;
  return OccupiedBox{c - w / 2 - 1, b - 8, c + w / 2 + 1, b - 2.5};
}

OccupiedBox balloon_box(PlanePoint c, double rho) {
  const double r = rho + 0.5;
  return {c.x - r, c.y - r, c.x + r, c.y + r};
}

}  // namespace vantorel::core::drawing

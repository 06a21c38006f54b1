/*
 * Holds the table of pens for the drawing writers and the checks on what can be written. layer_pen
 * sends the layer through written_layer first, so its lookup stays inside the table, and
 * shape_is_finite picks the test that fits the shape held.
 */
#include "core/exchange/drawing/sheet_pens_impl.hpp"

#include <array>
#include <cmath>

namespace vantorel::core::exchange {
namespace {

// Lengths alternate between dash and gap. The pen table holds only spans over these arrays, so
// they must live as long as the table does.
constexpr double kHiddenDash[] = {3.0, 1.5};
constexpr double kCenterDash[] = {8.0, 1.5, 1.5, 1.5};

// Indexed by SheetLayer: border, title, visible, hidden, tangent, center,
// dim, text, hatch. Title and tangent share the words of border and visible.
const std::array<LayerPen, kSheetLayerCount> kPens{{
    {0.7, {}, "BORDER", "border"},
    {0.35, {}, "BORDER", "border"},
    {0.5, {}, "VISIBLE", "visible"},
    {0.25, kHiddenDash, "HIDDEN", "hidden"},
    {0.18, {}, "VISIBLE", "visible"},
    {0.18, kCenterDash, "CENTER", "center"},
    {0.18, {}, "DIM", "dim"},
    {0.25, {}, "TEXT", "text"},
    {0.13, {}, "HATCH", "hatch"},
}};

bool finite(drawing::PlanePoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// An empty list counts as finite, so a polyline without points is not refused.
bool all_finite(const std::vector<drawing::PlanePoint>& pts) {
  for (const drawing::PlanePoint& p : pts) {
    if (!finite(p)) return false;
  }
  return true;
}

// std::visit needs a call for each kind of shape, so a kind added to SheetShape does not compile
// until it has one here.
struct FiniteShape {
  bool operator()(const drawing::SheetLine& s) const { return finite(s.a) && finite(s.b); }
  bool operator()(const drawing::SheetPolyline& s) const { return all_finite(s.pts); }
  bool operator()(const drawing::SheetArc& s) const {
    return finite(s.c) && std::isfinite(s.r) && std::isfinite(s.start) && std::isfinite(s.sweep);
  }
  bool operator()(const drawing::SheetCircle& s) const { return finite(s.c) && std::isfinite(s.r); }
  // Looks at the stored numbers only: a height of 1.7e308 passes, though a size computed from it
  // can still overflow.
  bool operator()(const drawing::SheetText& s) const {
    return finite(s.p) && std::isfinite(s.h) && std::isfinite(s.rot);
  }
  bool operator()(const drawing::SheetFill& s) const { return all_finite(s.pts); }
};

}  // namespace

// With nine pens, the values 0 to 8 come back unchanged and 9 becomes kVisible.
drawing::SheetLayer written_layer(drawing::SheetLayer layer) {
  return static_cast<std::size_t>(layer) < kPens.size() ? layer : drawing::SheetLayer::kVisible;
}

// The reference points into the constant table, so callers may keep it.
const LayerPen& layer_pen(drawing::SheetLayer layer) { return kPens[static_cast<std::size_t>(written_layer(layer))]; }

bool shape_is_finite(const drawing::SheetShape& shape) { return std::visit(FiniteShape{}, shape); }

double written_extent(double size) { return std::isfinite(size) ? size : 0.0; }

}  // namespace vantorel::core::exchange

#pragma once
// The pieces of drawing one view's contents on its sheet that need no
// projection types: mapping view shapes to the sheet, clipping them to a
// detail circle, the running box of a view, section hatching on the common
// 45° grid, centre marks and centre lines of circular features, the view's
// display options and its caption.
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/layout/view_mapping.hpp"
#include "core/drawing/records/view.hpp"

namespace vantorel::core::drawing {

// Pitch of section hatching, mm; lines of every view share one grid.
inline constexpr double kHatchPitch = 2.5;
// Most hatch levels one view draws: an A0 sheet's diagonal holds about 600.
inline constexpr int kMaxHatchLevels = 100000;

SheetShape map_shape(const SheetShape& shape, const ViewMapping& mapping);

std::vector<std::vector<PlanePoint>> clip_polyline_to_circle(const std::vector<PlanePoint>& points, PlanePoint center,
                                                             double radius);
std::vector<SheetShape> clip_to_detail(const SheetShape& shape, PlanePoint center, double radius);

// A box that drawn shapes extend; empty until the first finite point.
class ViewBoxAccumulator {
 public:
  void extend(PlanePoint p);
  void extend(const SheetShape& shape);
  bool empty() const { return min_.x > max_.x; }
  ViewBox box_or(PlanePoint fallback) const;

 private:
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  PlanePoint min_{kInf, kInf};
  PlanePoint max_{-kInf, -kInf};
};

// Hatch lines over closed loops (sheet mm), even–odd, in level order.
std::vector<SheetLine> hatch_lines(const std::vector<std::vector<PlanePoint>>& loops);

struct ViewDisplay {
  bool hidden = true;
  bool tangent = false;
  bool centerlines = true;
};
ViewDisplay view_display(const View& view);

// The caption under a view: its label, "SCALE 1:2", "SECTION A-A",
// "DETAIL B (2:1)", with "EXPLODED VIEW" for exploded views; empty for none.
std::string view_caption(const View& view, std::string_view designation, double sheet_scale);

// A circle of a view's projection as centre marks and lines read it.
struct ViewCircle {
  PlanePoint center;
  PlanePoint a;  // axis segment of a circle seen from the side
  PlanePoint b;
  double radius = 0.0;
  bool axis_along_view = false;
  bool full = false;
  bool hole = false;  // the circle bounds a hole
  std::vector<double> mouth_rounds{};  // radii of the rounds on the hole's mouths
};

struct CenterFeatures {
  std::vector<std::pair<PlanePoint, double>> centres;        // centre, radius
  std::vector<std::pair<PlanePoint, PlanePoint>> axes;       // axis segments
};

CenterFeatures collect_center_features(const std::vector<ViewCircle>& circles);

// The circle of a hole seen end-on that a circle of `radius` about `centre`
// (view mm) outlines, or null.
const ViewCircle* hole_circle_at(const std::vector<ViewCircle>& circles, PlanePoint centre, double radius);

// Marks, then lines, on layer "center"; a detail view passes its circle.
void draw_center_features(SheetBuilder& builder, const CenterFeatures& features, const ViewMapping& mapping,
                          const std::optional<std::pair<PlanePoint, double>>& detail);

}  // namespace vantorel::core::drawing

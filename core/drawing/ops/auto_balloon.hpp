#pragma once
// The auto_balloon operation: one item balloon per bill-of-materials row on
// one view of an assembly drawing, each on the longest visible edge of its
// component, placed by the sheet layout and then pinned where the layout
// put it (view millimetres, 4 decimals).
//
// The projection, the layout, the reference grammar's component paths and
// the BOM row search live above this library and come in as callables.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/drawing/edit/drawing_op.hpp"
#include "core/drawing/ops/auto_dimensions.hpp"

namespace vantorel::core::drawing {

// What the balloons read of a bill-of-materials row.
struct BomRowItem {
  std::string item;                     // the item number
  std::vector<std::string> components;  // '/'-separated component paths counted
};

// What the write-back reads of one laid-out sheet: where each view went
// and the circles drawn for annotations.
struct LaidOutView {
  std::string id;
  projection::Point2 position;  // sheet mm
  projection::Point2 anchor;    // view mm shown at `position`
  double scale = 1.0;
};
struct LaidOutCircle {
  projection::Point2 center;  // sheet mm
  double radius = 0.0;
  std::optional<std::string> annotation;  // the annotation it belongs to
};
struct LaidOutSheet {
  std::vector<LaidOutView> views;
  std::vector<LaidOutCircle> circles;
};

struct BalloonSources {
  std::function<base::Result<Projections, std::string>(const DrawingDocument&)> project_views;
  // Rows by structure (top, indented, flat); none for a source that is not an assembly.
  std::optional<std::array<std::vector<BomRowItem>, 3>> bom;
  // The component path an edge or reference belongs to, when it has one.
  std::function<std::optional<std::string>(std::string_view reference)> edge_component_path;
  // The row that counts a component path.
  std::function<const BomRowItem*(const std::vector<BomRowItem>& rows, std::string_view path)> find_bom_row;
  // Every sheet laid out with the balloons spaced and put to the side given.
  std::function<std::vector<LaidOutSheet>(const DrawingDocument&, const Projections&, double spacing,
                                          op::BalloonSide side)>
      layout;
};

base::Result<std::uint64_t, std::string> run_auto_balloon(DrawingDocument& document, const BalloonSources& source,
                                                          const op::AutoBalloon& request);

}  // namespace vantorel::core::drawing

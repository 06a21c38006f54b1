/*
 * Packs functions of the drawing layer into two service tables, so that code below the document
 * layer can call them without depending on it. The arrangement table holds plain functions. The
 * source table adds closures over one drawing source, whose projection and hole queries read that
 * source on every call.
 */
#include "core/document/drawings/drawing_services.hpp"

#include "core/document/drawings/view_projection.hpp"
#include "core/drawing/annotations/hole_callouts.hpp"
#include "core/drawing/dimensions/dimension_number.hpp"
#include "core/drawing/dimensions/references.hpp"
#include "core/drawing/layout/sheet_frame.hpp"

namespace vantorel::core::document {

namespace pj = drawing::projection;

drawing::ArrangementServices arrangement_services() {
  return {drawing::projection_frame, drawing::format_scale};
}

// `source` must not be null, because its hole list is read here. Each closure copies the shared
// pointer and so holds its own reference to the source.
drawing::DrawingSourceServices source_services(const std::shared_ptr<const DrawingSource>& source) {
  drawing::DrawingSourceServices s;
  s.project_views = [source](const drawing::DrawingDocument& d) -> base::Result<Projections, std::string> {
    auto p = project_views_parallel(d, *source);
    if (!p) return base::Err(std::move(p.error().message));
    return std::move(p).value();
  };
  s.view_frame = drawing::projection_frame;
  s.split_point_suffix = [](std::string_view r) { return std::string(drawing::split_point_suffix(r).base); };
  if (!source->holes.empty()) {
    // Set only when the source has holes. A circle that matches none gives nullopt.
    s.find_hole_at_circle = [source](const pj::ViewFrame& f, const pj::Point2& c,
                                     double r) -> std::optional<drawing::RecognisedHole> {
      const drawing::ViewAxes axes{{f.direction.x, f.direction.y, f.direction.z},
                                   {f.x_axis.x, f.x_axis.y, f.x_axis.z},
                                   {f.y_axis.x, f.y_axis.y, f.y_axis.z}};
      const drawing::CachedHole* found = drawing::find_hole_at_circle(source->holes, axes, {c.x, c.y}, r);
      if (found == nullptr) return std::nullopt;
      const std::size_t count = drawing::count_equal_holes(source->holes, *found, axes);
      return drawing::RecognisedHole{found->feature, drawing::recognised_callout_lines(*found, count)};
    };
  }
  s.value_text = drawing::format_dimension_value;
  return s;
}

}  // namespace vantorel::core::document

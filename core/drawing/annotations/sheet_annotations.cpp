/*
 * Collects the boxes that labels must avoid, arranges the balloons around them and then draws the
 * annotations. Each step sees the boxes added before it, so changing the order moves balloons and
 * labels.
 */
#include "core/drawing/annotations/sheet_annotations.hpp"

namespace vantorel::core::drawing {

OccupiedList lay_out_sheet_annotations(const SheetAnnotationInputs& in, SheetBuilder& builder,
                                       std::vector<std::string>& warnings) {
  // A copy, because the pass adds points and the dimension output is const.
  std::vector<PlanePoint> label_points = in.dimensions.label_points;
  AnnotationPassInputs pass{in.document, in.sheet_id,       in.views,  in.dimensions.text_anchors,
                            in.bom_rows, in.width,          in.balloon_options, nullptr,
                            in.holes,    &label_points, in.height};
  OccupiedList occupied;
  seed_occupied(occupied, in.sheet_views, in.width, in.height);
  add_bom_table_boxes(pass, occupied);
  add_dimension_text_boxes(occupied, in.document, in.dimensions);
  for (const SheetView& view : in.sheet_views) {
    if (auto band = view_label_box(view)) occupied.push_back(*band);
  }
  add_fixed_balloon_boxes(pass, occupied);
  const auto centres = arrange_sheet_balloons(pass, occupied);
  // Only a pointer is stored, so centres must live until the pass has run.
  pass.balloon_centres = &centres;
  run_annotation_pass(pass, builder, occupied, warnings);
  return occupied;
}

}  // namespace vantorel::core::drawing

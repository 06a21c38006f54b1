#pragma once
// The annotation pass of one sheet: walks the drawing's annotations in
// document order, keeps those on this sheet, draws each by its kind with
// the builder tagged by its id and view, and turns a failure into the sheet
// warning "annotation <id>: <reason>" with nothing drawn for it. Notes,
// centrelines and centre marks are drawn here; BOM tables, balloons, hole
// callouts, datum symbols, feature control frames and surface finish
// symbols by their own files.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/drawing/dimensions/view_references.hpp"
#include "core/drawing/annotations/balloons.hpp"
#include "core/drawing/layout/bom_rows.hpp"
#include "core/drawing/layout/source_records.hpp"
#include "core/drawing/dimensions/dimension_text.hpp"
#include "core/drawing/layout/occupancy.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

struct AnnotationPassInputs {
  const DrawingDocument& document;
  std::string_view sheet_id;
  const std::vector<ViewOnSheet>& views;  // the views placed on this sheet
  // Text anchors of the dimensions drawn on this sheet, by dimension id.
  const std::map<std::string, DimensionTextAnchor, std::less<>>& dimension_texts;
  // The source's bill of materials; none for part and STEP drawings.
  const BomRows* bom_rows = nullptr;
  double sheet_width = 0.0;
  BalloonOptions balloon_options{};
  // Centres arranged for the balloons without position, by annotation id.
  const std::map<std::string, PlanePoint, std::less<>>* balloon_centres = nullptr;
  // The source part's recognised holes, and the sheet's label points that
  // radial labels and callouts share (grown by every placed callout).
  const std::vector<CachedHole>* holes = nullptr;
  std::vector<PlanePoint>* label_points = nullptr;
  double sheet_height = 0.0;
};

// The boxes of the balloons with a fixed position whose text is known.
void add_fixed_balloon_boxes(const AnnotationPassInputs& inputs, OccupiedList& occupied);

// Arranges each view's balloons without position, view by view, appending
// one box per balloon; gives the centres by annotation id.
std::map<std::string, PlanePoint, std::less<>> arrange_sheet_balloons(const AnnotationPassInputs& inputs,
                                                                      OccupiedList& occupied);

// Before any annotation is drawn: the outline of every BOM table on this
// sheet, grown by 2 mm, enters the occupied boxes (only with BOM rows).
void add_bom_table_boxes(const AnnotationPassInputs& inputs, OccupiedList& occupied);

void run_annotation_pass(const AnnotationPassInputs& inputs, SheetBuilder& builder, OccupiedList& occupied,
                         std::vector<std::string>& warnings);

// The kinds drawn here, into a shape group; a failure is the message.
base::Result<bool, std::string> draw_note(std::vector<DrawnShape>& group, const Annotation& annotation);
base::Result<bool, std::string> draw_centerline(std::vector<DrawnShape>& group, const Annotation& annotation,
                                                const ViewOnSheet* view);
base::Result<bool, std::string> draw_center_mark(std::vector<DrawnShape>& group, const Annotation& annotation,
                                                 const ViewOnSheet* view);

// The sheet of a view: its own, else the drawing's first sheet.
std::string view_sheet_id(const DrawingDocument& document, const View& view);
// The sheet of an annotation: its existing view's, else its own, else the first.
std::string annotation_sheet_id(const DrawingDocument& document, const Annotation& annotation);

}  // namespace vantorel::core::drawing

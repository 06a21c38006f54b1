/*
 * Draws a sheet's annotations and reserves the room that tables and balloons need. The functions
 * share an OccupiedList: the add_ functions and arrange_sheet_balloons put boxes into it, and
 * label placement during run_annotation_pass works against it, so reserving has to come before the
 * pass. The pass walks the document in order, picks the annotations of its sheet, finds their
 * placed view and hands each to the draw function for its type. A draw function returns true or a
 * reason, and a reason becomes a warning while the remaining annotations are still drawn.
 */
#include "core/drawing/annotations/annotation_pass.hpp"

#include <cmath>

#include "core/drawing/annotations/bom_table.hpp"
#include "core/drawing/annotations/gdt.hpp"
#include "core/drawing/annotations/hole_callouts.hpp"
#include "core/drawing/dimensions/dimension_graphics.hpp"
#include "core/drawing/dimensions/dimension_text.hpp"
#include "core/drawing/annotations/surface_finish.hpp"

namespace vantorel::core::drawing {

namespace {

using Drawn = base::Result<bool, std::string>;

constexpr PlanePoint kDefaultNotePosition{20.0, 20.0};
constexpr double kDefaultNoteHeight = 3.5;
// With the default height of 3.5 the baselines of a note are 5.6 apart.
constexpr double kNoteLinePitch = 1.6;  // × cap height
// Centrelines run this far beyond their two points; centre mark arms reach
// this far beyond the circle, and are never shorter than kMinMarkArm.
constexpr double kCenterlineOverrun = 3.0;
constexpr double kMarkOverrun = 3.0;
constexpr double kMinMarkArm = 1.5;
// Anchor fractions along a straight edge.
constexpr double kDatumAnchorAt = 0.25;
// Frames, datums and finish symbols take different fractions, so symbols on the same straight edge
// start from different points.
constexpr double kFrameAnchorAt = 0.75;
constexpr double kFinishAnchorAt = 0.5;

// The implicit id is static because a reference is returned; otherwise the reference refers into
// the document and lasts only as long as its sheet list is unchanged.
const std::string& first_sheet_id(const DrawingDocument& document) {
  static const std::string implicit(kImplicitSheetId);
  return document.sheets.empty() ? implicit : document.sheets.front().id;
}

const View* find_view(const DrawingDocument& document, std::string_view id) {
  for (const View& v : document.views) {
    if (v.id == id) return &v;
  }
  return nullptr;
}

const Dimension* find_dimension(const DrawingDocument& document, std::string_view id) {
  for (const Dimension& d : document.dimensions) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

// Gives null for a missing id as well as for a view that isn't placed on this sheet. Draw
// functions that need a view turn the null into their own message; notes and tables don't use it.
const ViewOnSheet* find_placed(const std::vector<ViewOnSheet>& views, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const ViewOnSheet& v : views) {
    if (v.id == *id) return &v;
  }
  return nullptr;
}

// An annotation attached to a dimension whose view lies on another sheet
// belongs with that dimension.
bool follows_dimension_elsewhere(const DrawingDocument& document, const Annotation& a, std::string_view sheet_id) {
  if (!a.dimension) return false;
  const Dimension* d = find_dimension(document, *a.dimension);
  // An unknown dimension counts as not being elsewhere, so a frame that names it still reaches
  // draw_frame, which can answer with a warning instead of the frame vanishing silently.
  if (!d) return false;
  const View* v = find_view(document, d->view);
  return v && view_sheet_id(document, *v) != sheet_id;
}

// Stored positions of annotations in a view are in view coordinates and need its mapping. An empty
// result means that no place was chosen and one has to be found.
std::optional<PlanePoint> mapped_position(const Annotation& a, const ViewOnSheet& view) {
  if (!a.position) return std::nullopt;
  return view.mapping.to_sheet({(*a.position)[0], (*a.position)[1]});
}

Drawn draw_datum(std::vector<DrawnShape>& g, const Annotation& a, const ViewOnSheet* view, OccupiedList& occupied) {
  if (!view) return base::Err(std::string("datum symbols need a view"));
  // Missing refs are passed on as an empty reference, which leaves the outcome to
  // annotation_anchor; balloons and hole callouts test for this themselves.
  auto anchor = annotation_anchor(view->references, view->mapping, a.refs.empty() ? "" : a.refs.front(), kDatumAnchorAt);
  if (!anchor) return base::Err(anchor.error());
  layout_datum_symbol(g, a, anchor.value(), mapped_position(a, *view), view->box, occupied);
  return true;
}

Drawn draw_frame(std::vector<DrawnShape>& g, const Annotation& a, const ViewOnSheet* view,
                 const AnnotationPassInputs& in, OccupiedList& occupied) {
  // A dimension takes precedence over refs and needs no view here. Its text must already be in
  // dimension_texts, so dimensions have to be laid out before this pass runs.
  if (a.dimension) {
    const auto text = in.dimension_texts.find(*a.dimension);
    if (text == in.dimension_texts.end()) return base::Err("dimension '" + *a.dimension + "' is not drawn");
    draw_feature_control_frame(g, a, frame_corner_at_dimension(a, text->second, feature_control_frame_width(a)));
    return true;
  }
  if (!view) return base::Err(std::string("feature control frames need a view"));
  auto anchor = annotation_anchor(view->references, view->mapping, a.refs.empty() ? "" : a.refs.front(), kFrameAnchorAt);
  if (!anchor) return base::Err(anchor.error());
  layout_frame_on_edge(g, a, anchor.value(), mapped_position(a, *view), view->box, occupied);
  return true;
}

Drawn draw_finish(std::vector<DrawnShape>& g, const Annotation& a, const ViewOnSheet* view, OccupiedList& occupied) {
  if (!view) return base::Err(std::string("surface finish symbols need a view"));
  auto anchor = annotation_anchor(view->references, view->mapping, a.refs.empty() ? "" : a.refs.front(), kFinishAnchorAt);
  if (!anchor) return base::Err(anchor.error());
  layout_surface_finish(g, a, anchor.value(), mapped_position(a, *view), view->box, occupied);
  return true;
}

Drawn draw_table(std::vector<DrawnShape>& g, const Annotation& a, const AnnotationPassInputs& in) {
  if (!in.bom_rows) {
    return base::Err(std::string("BOM tables need an assembly drawing (the source has no bill of materials)"));
  }
  // The table is laid out before its corner is computed, because the corner depends on the number
  // of rows the structure yields.
  const BomTable table = layout_bom_table(*in.bom_rows, a.structure.value_or(BomStructure::kTop), a);
  draw_bom_table(g, bom_table_corner(a, table.rows.size(), in.sheet_width), table.header, table.rows);
  return true;
}

constexpr double kBalloonAnchorAt = 0.5;
constexpr double kBalloonLabelOffset = 15.0;
constexpr double kBalloonLabelHalfSize = 5.5;

// The structure of the drawing's first BOM table, which balloons number by.
BomStructure balloon_structure(const DrawingDocument& document) {
  // Takes the first table in document order, on whichever sheet it lies, so balloons on different
  // sheets number alike. A table without a structure and a drawing without a table both give kTop.
  for (const Annotation& a : document.annotations) {
    if (a.type == AnnotationKind::kBomTable) return a.structure.value_or(BomStructure::kTop);
  }
  return BomStructure::kTop;
}

Drawn draw_balloon_annotation(std::vector<DrawnShape>& g, const Annotation& a, const ViewOnSheet* view,
                              const AnnotationPassInputs& in, OccupiedList& occupied) {
  if (!view) return base::Err(std::string("balloons need a view"));
  if (a.refs.empty()) return base::Err(std::string("balloons need refs: [an edge]"));
  auto anchor = annotation_anchor(view->references, view->mapping, a.refs.front(), kBalloonAnchorAt);
  if (!anchor) return base::Err(anchor.error());
  auto text = balloon_item_text(in.bom_rows, balloon_structure(in.document), a);
  if (!text) return base::Err(text.error());
  PlanePoint centre;
  // The centre comes from the first source that has one: the user's position, then the centre
  // arranged in advance for this id, then a free place searched near the anchor. The leader ends
  // at the anchor in all three cases.
  if (auto p = mapped_position(a, *view)) {
    centre = *p;
  } else if (in.balloon_centres && in.balloon_centres->contains(a.id)) {
    centre = in.balloon_centres->find(a.id)->second;
  } else {
    centre = place_annotation_label(view->box, anchor.value(), kBalloonLabelOffset, kBalloonLabelHalfSize,
                                    kBalloonLabelHalfSize, occupied);
  }
  draw_balloon(g, centre, text.value(), anchor.value().point);
  return true;
}

// Circles of equal size within this fraction of their radius (at least
// 1 mm) count as the same hole size.
constexpr double kEqualCircle = 0.000001;

const ViewEdge* find_edge(const ViewProjection& p, std::string_view id) {
  for (const ViewEdge& e : p.edges) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

Drawn draw_callout(SheetBuilder& b, const Annotation& a, const ViewOnSheet* view, const AnnotationPassInputs& in,
                   OccupiedList& occupied) {
  if (!view) return base::Err(std::string("hole callouts need a view"));
  if (a.refs.empty()) return base::Err(std::string("hole callouts need refs: [a circle edge]"));
  const std::string& reference = a.refs.front();
  auto geometry = view->references.resolve(reference);
  if (!geometry) return base::Err(geometry.error());
  // The reference may carry a point suffix, so its base is looked up as the edge id. Without a
  // projection there is no edge, and the callout is refused below.
  const ViewEdge* edge = view->projection ? find_edge(*view->projection, split_point_suffix(reference).base) : nullptr;
  const auto* circle = std::get_if<RefCircle>(&geometry.value());
  // Both are required: the circle gives centre and radius, and the edge gives the hole data used
  // when no recognised hole is found.
  if (!edge || !circle) return base::Err("'" + reference + "' is not a circle in this view");
  const PlanePoint centre = circle->center;
  const double r = circle->radius;
  std::size_t equal = 0;
  for (const ViewCircle& c : view->projection->circles) {
    // Counts circles seen along their axis that are holes of this size. For r = 5 the radii may
    // differ by less than 0.000005; below r = 1 the tolerance stays at 0.000001.
    equal += c.axis_along_view && c.hole && std::fabs(c.radius - r) < std::max(r, 1.0) * kEqualCircle;
  }
  const ViewCircle* own = hole_circle_at(view->projection->circles, centre, r);  // the hole's own axis mark
  const std::vector<double> no_rounds;
  const std::vector<double>& rounds = own != nullptr ? own->mouth_rounds : no_rounds;
  // Placement and drawing work in sheet coordinates, so centre and radius are converted here; the
  // searches for holes keep the unscaled values.
  const PlanePoint q = view->mapping.to_sheet(centre);
  const double rho = r * view->mapping.scale;
  std::vector<PlanePoint> no_points;
  // Without a shared list an empty local one stands in, and nothing recorded in it carries over to
  // the next callout.
  std::vector<PlanePoint>& placed = in.label_points ? *in.label_points : no_points;
  const CachedHole* found =
      view->axes && in.holes ? find_hole_at_circle(*in.holes, *view->axes, centre, r) : nullptr;
  // A recognised hole supplies the full callout lines and its own count of equal holes. Otherwise
  // the code falls through to a radial dimension built from the circle alone.
  if (found) {
    std::vector<std::string> lines =
        with_mouth_rounds(recognised_callout_lines(*found, count_equal_holes(*in.holes, *found, *view->axes)), rounds);
    // User text is applied to the callout as one string, so the lines are joined with line breaks
    // and split again afterwards; two lines "A" and "B" become "A\nB".
    if (a.text) {
      std::string joined;
      for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
      lines = split_callout_lines(apply_callout_user_text(a.text, joined));
    }
    // The origin is only a filler for a callout without a position; in that case the draw call
    // below uses the searched place and not t.
    const PlanePoint t = mapped_position(a, *view).value_or(PlanePoint{});
    // The room is known once the sheet's size is.
    CalloutRoom room{occupied, frame_inside(in.sheet_width, in.sheet_height)};
    // A width or height of 0 means the sheet size isn't known, and the search then gets no room to
    // keep to.
    CalloutRoom* sheet_room = in.sheet_width > 0 && in.sheet_height > 0 ? &room : nullptr;
    draw_recognised_callout(
        b, q, rho, a.position ? t : place_hole_callout(view->box, q, rho, lines, placed, sheet_room), lines);
    return true;
  }
  DimensionText text;
  // An edge without hole data counts as one with empty data, so the text still has the radius and
  // the count of equal circles.
  text.main = apply_callout_user_text(a.text, circle_callout_text(r, edge->hole.value_or(EdgeHoleInfo{}), equal));
  const PlanePoint label = a.position ? *mapped_position(a, *view) : place_radial_label(view->box, q, rho, placed);
  // Notes on the mouth rounds belong to the generated text, so they are left out when the user's
  // text doesn't show it.
  draw_radial_dimension(b, q, rho, label, text,
                        user_text_shows_generated(a.text) ? round_notes(rounds) : std::vector<std::string>{});
  return true;
}

// Grown outlines of tables keep placed labels 2 mm away.
constexpr double kTableClearance = 2.0;

}  // namespace

// Reserves tables before labels are placed, since the pass itself adds no box when it draws a
// table. A table spanning x 100 to 180 blocks 98 to 182.
void add_bom_table_boxes(const AnnotationPassInputs& in, OccupiedList& occupied) {
  if (!in.bom_rows) return;
  for (const Annotation& a : in.document.annotations) {
    if (a.type != AnnotationKind::kBomTable || annotation_sheet_id(in.document, a) != in.sheet_id) continue;
    const OccupiedBox b = bom_table_bounds(*in.bom_rows, a, in.sheet_width);
    occupied.push_back({b.min_x - kTableClearance, b.min_y - kTableClearance, b.max_x + kTableClearance,
                        b.max_y + kTableClearance});
  }
}

// Balloons with a position can't move, so their boxes have to be in the list before
// arrange_sheet_balloons looks for places for the others.
void add_fixed_balloon_boxes(const AnnotationPassInputs& in, OccupiedList& occupied) {
  const BomStructure structure = balloon_structure(in.document);
  for (const Annotation& a : in.document.annotations) {
    if (a.type != AnnotationKind::kBalloon || !a.position || annotation_sheet_id(in.document, a) != in.sheet_id) continue;
    const ViewOnSheet* view = find_placed(in.views, a.view);
    if (!view) continue;
    auto text = balloon_item_text(in.bom_rows, structure, a);
    // Skipped without a message, because draw_balloon_annotation meets the same failure during the
    // pass and reports it there.
    if (!text) continue;
    occupied.push_back(balloon_box(*mapped_position(a, *view), balloon_radius(text.value())));
  }
}

// Finds centres for the balloons without a position, one view at a time, and returns them by
// annotation id, the key by which draw_balloon_annotation looks up in.balloon_centres.
std::map<std::string, PlanePoint, std::less<>> arrange_sheet_balloons(const AnnotationPassInputs& in,
                                                                      OccupiedList& occupied) {
  std::map<std::string, PlanePoint, std::less<>> centres;
  const BomStructure structure = balloon_structure(in.document);
  for (const ViewOnSheet& view : in.views) {
    std::vector<BalloonRequest> requests;
    for (const Annotation& a : in.document.annotations) {
      // A balloon that names no view never equals view.id and so gets no centre here.
      if (a.type != AnnotationKind::kBalloon || a.position || a.view != view.id ||
          annotation_sheet_id(in.document, a) != in.sheet_id) {
        continue;
      }
      auto text = balloon_item_text(in.bom_rows, structure, a);
      if (!text) continue;
      auto anchor = annotation_anchor(view.references, view.mapping, a.refs.front(), kBalloonAnchorAt);
      if (!anchor) continue;
      requests.push_back({a.id, text.value(), anchor.value().point, balloon_radius(text.value())});
    }
    if (requests.empty()) continue;
    // Sorted by item number and then by id, so the arrangement follows the numbering and not the
    // order in which balloons were added. The comparison is compare_item_numbers and not that of
    // plain strings.
    std::stable_sort(requests.begin(), requests.end(), [](const BalloonRequest& x, const BalloonRequest& y) {
      const auto order = compare_item_numbers(x.text, y.text);
      return order != 0 ? order < 0 : x.id < y.id;
    });
    // The points must come back in the order of the requests, because the loop pairs them by
    // index.
    const std::vector<PlanePoint> points = arrange_balloons(view.box, requests, occupied, in.balloon_options);
    for (std::size_t i = 0; i < requests.size(); ++i) {
      // Added only after the whole view is arranged, so a view's balloons don't block each other
      // through this list, but those of later views find them taken.
      occupied.push_back(balloon_box(points[i], requests[i].radius));
      centres.insert_or_assign(requests[i].id, points[i]);
    }
  }
  return centres;
}

std::string view_sheet_id(const DrawingDocument& document, const View& view) {
  return view.sheet ? *view.sheet : first_sheet_id(document);
}

// The sheet of the view wins over the annotation's own: with its view on s2 and its sheet set to
// s1, the annotation is drawn on s2. If the view id is unknown, the own sheet counts, then the
// first one.
std::string annotation_sheet_id(const DrawingDocument& document, const Annotation& annotation) {
  if (annotation.view) {
    if (const View* v = find_view(document, *annotation.view)) return view_sheet_id(document, *v);
  }
  return annotation.sheet ? *annotation.sheet : first_sheet_id(document);
}

// Positions of notes are sheet coordinates and pass through no mapping, even if the note names a
// view.
Drawn draw_note(std::vector<DrawnShape>& g, const Annotation& a) {
  const PlanePoint at = a.position ? PlanePoint{(*a.position)[0], (*a.position)[1]} : kDefaultNotePosition;
  const double h = a.height.value_or(kDefaultNoteHeight);
  const std::string_view text = a.text ? std::string_view(*a.text) : std::string_view();
  std::size_t line = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view content = text.substr(start, end - start);
    // Text with CRLF line ends would otherwise hand the carriage return to the text drawing. This
    // applies to lines that end in a line break, not to the last one.
    if (!last && !content.empty() && content.back() == '\r') content.remove_suffix(1);
    // Lines run downwards as y falls: by default the first is at y = 20 and the second at 14.4.
    // Empty lines count too, so blank lines keep their gap.
    draw_text_item(g, {at.x, at.y - static_cast<double>(line) * kNoteLinePitch * h}, h, content, TextAnchor::kStart,
                   false);
    ++line;
    // After the last line this passes the end of the text and stops the loop; a closing line break
    // adds no further line.
    start = end + 1;
  }
  return true;
}

Drawn draw_centerline(std::vector<DrawnShape>& g, const Annotation& a, const ViewOnSheet* view) {
  if (!view) return base::Err(std::string("centerlines need a view"));
  if (a.refs.size() != 2) return base::Err(std::string("centerlines need refs: [point or circle, point or circle]"));
  PlanePoint ends[2];
  for (std::size_t i = 0; i < 2; ++i) {
    auto geometry = view->references.resolve(a.refs[i]);
    if (!geometry) return base::Err(geometry.error());
    ends[i] = view->mapping.to_sheet(ref_anchor_point(geometry.value()));
  }
  const PlanePoint d = ends[1] - ends[0];
  const double length = std::hypot(d.x, d.y);
  const PlanePoint e = length > 1e-12 ? (kCenterlineOverrun / length) * d : PlanePoint{kCenterlineOverrun, 0};
  append_shape(g, SheetLine{ends[0] - e, ends[1] + e}, SheetLayer::kCenter);
  return true;
}

Drawn draw_center_mark(std::vector<DrawnShape>& g, const Annotation& a, const ViewOnSheet* view) {
  if (!view) return base::Err(std::string("center marks need a view"));
  if (a.refs.empty()) return base::Err(std::string("center marks need refs: [a circle edge]"));
  auto geometry = view->references.resolve(a.refs.front());
  if (!geometry) return base::Err(geometry.error());
  const auto* circle = std::get_if<RefCircle>(&geometry.value());
  if (!circle) return base::Err("'" + a.refs.front() + "' is not a circle in this view");
  const PlanePoint c = view->mapping.to_sheet(circle->center);
  const double rho = circle->radius * view->mapping.scale;
  // Measured on the sheet after scaling: radius 5 at scale 0.5 gives rho 2.5 and arms of 5.5,
  // while rho 1 gives arms of 1.5.
  const double arm = rho < kMinMarkArm ? kMinMarkArm : rho + kMarkOverrun;
  append_shape(g, SheetLine{{c.x - arm, c.y}, {c.x + arm, c.y}}, SheetLayer::kCenter);
  append_shape(g, SheetLine{{c.x, c.y - arm}, {c.x, c.y + arm}}, SheetLayer::kCenter);
  return true;
}

void run_annotation_pass(const AnnotationPassInputs& in, SheetBuilder& builder, OccupiedList& occupied,
                         std::vector<std::string>& warnings) {
  // Clears what an earlier drawing step may have left, so that annotations aren't attributed to a
  // dimension.
  builder.current_dimension.reset();
  for (const Annotation& a : in.document.annotations) {
    if (annotation_sheet_id(in.document, a) != in.sheet_id) continue;
    if (follows_dimension_elsewhere(in.document, a, in.sheet_id)) continue;
    // Set before drawing, because draw_callout writes straight to the builder while the other
    // types are emitted later from the group.
    builder.current_annotation = a.id;
    builder.current_view = a.view;
    const ViewOnSheet* view = find_placed(in.views, a.view);
    // Shapes are collected here first, so an annotation that fails leaves none of them on the
    // sheet. For hole callouts the group stays empty.
    std::vector<DrawnShape> group;
    Drawn drawn = true;
    switch (a.type) {
      case AnnotationKind::kNote:
        drawn = draw_note(group, a);
        break;
      case AnnotationKind::kCenterline:
        drawn = draw_centerline(group, a, view);
        break;
      case AnnotationKind::kCenterMark:
        drawn = draw_center_mark(group, a, view);
        break;
      case AnnotationKind::kDatum:
        drawn = draw_datum(group, a, view, occupied);
        break;
      case AnnotationKind::kFeatureControlFrame:
        drawn = draw_frame(group, a, view, in, occupied);
        break;
      case AnnotationKind::kSurfaceFinish:
        drawn = draw_finish(group, a, view, occupied);
        break;
      case AnnotationKind::kBomTable:
        drawn = draw_table(group, a, in);
        break;
      case AnnotationKind::kBalloon:
        drawn = draw_balloon_annotation(group, a, view, in, occupied);
        break;
      case AnnotationKind::kHoleCallout:
        drawn = draw_callout(builder, a, view, in, occupied);
        break;
    }
    if (drawn) {
      emit_item_group(builder, group);
    } else {
      // The id is put in front because the reasons don't say which annotation they concern.
      warnings.push_back("annotation " + a.id + ": " + drawn.error());
    }
  }
  // Shapes added after the pass must not carry the id or view of the last annotation.
  builder.current_annotation.reset();
  builder.current_view.reset();
}

}  // namespace vantorel::core::drawing

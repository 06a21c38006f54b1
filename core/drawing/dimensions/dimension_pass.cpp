/*
 * Turns one sheet's dimension records into drawn items in two walks over the document. The first
 * resolves references, measures and composes texts, and reports each failure; the second draws
 * what was resolved. Between them the stack indices are assigned and the linear dimensions are
 * drawn once into a throwaway builder, because a row's place depends on its neighbours and a
 * radial label must avoid lines that may come later in the document. The walks share the output's
 * maps, keyed by dimension id.
 */
#include "core/drawing/dimensions/dimension_pass.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/drawing/dimensions/dimension_graphics.hpp"
#include "core/drawing/dimensions/ordinate_sets.hpp"
#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {

namespace {

const View* find_view(const DrawingDocument& document, std::string_view id) {
  for (const View& v : document.views) {
    if (v.id == id) return &v;
  }
  return nullptr;
}

// Null means that the caller placed no such view on this sheet, which the first walk reports as a
// missing projection.
const ViewOnSheet* find_placed(const std::vector<ViewOnSheet>& views, std::string_view id) {
  for (const ViewOnSheet& v : views) {
    if (v.id == id) return &v;
  }
  return nullptr;
}

// A view that names no sheet belongs to the first one listed, so the order of the sheets matters;
// a document without sheets uses the implicit id.
std::string view_sheet(const DrawingDocument& document, const View& view) {
  if (view.sheet) return *view.sheet;
  return document.sheets.empty() ? std::string(kImplicitSheetId) : document.sheets.front().id;
}

// The position is in the view's own coordinates, not sheet mm; the radial branch maps it with
// to_sheet before use.
std::optional<PlanePoint> position_of(const Dimension& d) {
  if (!d.position) return std::nullopt;
  return PlanePoint{(*d.position)[0], (*d.position)[1]};
}

// A dimension whose view does not exist is on no sheet, so the pass skips it without a result.
bool on_sheet(const DrawingDocument& document, const Dimension& d, std::string_view sheet_id) {
  const View* view = find_view(document, d.view);
  return view && view_sheet(document, *view) == sheet_id;
}

// A hole callout names the hole whose centre lies within this fraction of
// the hole's radius (at least 1 mm) of the callout's circle: a counterbore's
// callout names the bore beneath it too.
constexpr double kSameHoleCentre = 0.001;

// Looks only at the first reference of each hole callout in the same view. A reference that does
// not resolve, or resolves to something other than a circle, is passed over and is no failure
// here.
bool hole_called_out(const DrawingDocument& document, std::string_view view, const ViewOnSheet& placed,
                     const ViewCircle& hole) {
  for (const Annotation& a : document.annotations) {
    if (a.type != AnnotationKind::kHoleCallout || a.view != view || a.refs.empty()) continue;
    auto geometry = placed.references.resolve(a.refs.front());
    const auto* circle = geometry ? std::get_if<RefCircle>(&geometry.value()) : nullptr;
    // For a hole of radius 5 the centres must be closer than 0.005; for radius 0.4 the 1 mm floor
    // applies and the limit is 0.001.
    if (circle && std::hypot(circle->center.x - hole.center.x, circle->center.y - hole.center.y) <
                      std::max(hole.radius, 1.0) * kSameHoleCentre) {
      return true;
    }
  }
  return false;
}

// The rounds on the mouths of the hole a radial dimension measures, as
// notes under its text: the hole's own note where no callout carries them.
// None when the user's text replaces the measured one.
std::vector<std::string> hole_round_notes(const DrawingDocument& document, const Dimension& d,
                                          const ViewOnSheet& placed, const ResolvedDimension& r) {
  if (r.shape != DimensionShape::kRadial || !placed.projection || !user_text_shows_generated(d.text)) return {};
  // For a radial dimension r.a is the centre and r.b.x the radius, both in view units; the drawing
  // code below reads them the same way.
  const ViewCircle* hole = hole_circle_at(placed.projection->circles, r.a, r.b.x);
  if (!hole || hole->mouth_rounds.empty() || hole_called_out(document, d.view, placed, *hole)) return {};
  return round_notes(hole->mouth_rounds);
}

// The lines and text boxes the sheet's linear dimensions draw, from a dry
// run of them: radius and diameter labels come earlier in document order and
// keep off them. Empty where every radial dimension has its position.
struct RadialRoomParts {
  std::vector<SheetLine> lines;
  OccupiedList texts;
};

// Needs the resolved map filled and the stack indices assigned, since it repeats the calls that
// the second walk makes for linear dimensions.
RadialRoomParts linear_dimension_room(const DrawingDocument& document, std::string_view sheet_id,
                                      const std::vector<ViewOnSheet>& views,
                                      const DimensionPassOutput& out,
                                      const StackingGroups& stacking) {
  RadialRoomParts room;
  // The dry run is paid for only when at least one radial dimension on this sheet still needs a
  // place found for its label.
  const bool wanted =
      std::any_of(document.dimensions.begin(), document.dimensions.end(), [&](const Dimension& d) {
        const auto found = out.resolved.find(d.id);
        return !d.position && found != out.resolved.end() &&
               found->second.shape == DimensionShape::kRadial && on_sheet(document, d, sheet_id);
      });
  if (!wanted) return room;
  // The items land in a local builder and are dropped at return, so nothing is drawn twice on the
  // sheet.
  SheetBuilder dry;
  for (const Dimension& d : document.dimensions) {
    if (!on_sheet(document, d, sheet_id)) continue;
    const auto found = out.resolved.find(d.id);
    const ViewOnSheet* placed = find_placed(views, d.view);
    if (found == out.resolved.end() || !placed || found->second.shape != DimensionShape::kLinear)
      continue;
    const DimensionTextAnchor anchor =
        draw_linear_dimension(dry, placed->mapping, placed->box, found->second, position_of(d),
                              stacking.side(d.id), stacking.stack_index(d.id));
    room.texts.push_back(dimension_text_box(anchor.middle, anchor.rotation,
                                            measure_dimension_text(found->second.text)));
  }
  // Only straight lines are kept as obstacles; the texts are already covered by the boxes
  // collected above.
  for (const SheetItem& item : dry.items) {
    if (const auto* l = std::get_if<SheetLine>(&item.shape)) room.lines.push_back(*l);
  }
  return room;
}

}  // namespace

DimensionPassOutput run_dimension_pass(const DrawingDocument& document, std::string_view sheet_id,
                                       const std::vector<ViewOnSheet>& views, SheetBuilder& builder,
                                       const std::optional<OccupiedBox>& inside) {
  DimensionPassOutput out;
  StackingGroups stacking;
  // Failures go into the results during this walk and drawn dimensions during the next, which
  // gives the order the header promises.
  for (const Dimension& d : document.dimensions) {
    if (!on_sheet(document, d, sheet_id)) continue;
    const ViewOnSheet* placed = find_placed(views, d.view);
    if (!placed) {
      out.results.push_back(failed_dimension_result(d, "view '" + d.view + "' has no projection"));
      continue;
    }
    std::vector<RefGeometry> refs;
    std::optional<std::string> failure;
    // Stops at the first reference that fails, so a dimension reports one error even when several
    // of its references are bad.
    for (const std::string& reference : d.refs) {
      auto geometry = placed->references.resolve(reference);
      if (!geometry) {
        failure = geometry.error();
        break;
      }
      refs.push_back(std::move(geometry).value());
    }
    if (failure) {
      out.results.push_back(failed_dimension_result(d, *failure));
      continue;
    }
    auto measured = measure_dimension(d, refs);
    if (!measured) {
      out.results.push_back(failed_dimension_result(d, measured.error()));
      continue;
    }
    // The text comes after the measurement because limits and fits are computed from the measured
    // value.
    auto text = compose_dimension_text(d, measured.value().value);
    if (!text) {
      out.results.push_back(failed_dimension_result(d, text.error()));
      continue;
    }
    measured.value().text = std::move(text).value();
    measured.value().notes = hole_round_notes(document, d, *placed, measured.value());
    // Only linear dimensions without a user position compete for rows beside the view. They must
    // be entered before the move below empties the measurement.
    if (measured.value().shape == DimensionShape::kLinear && !d.position) {
      stacking.enter(d.view, d.id, measured.value(), placed->mapping, placed->box);
    }
    out.resolved.insert_or_assign(d.id, std::move(measured).value());
  }
  // Indices can be settled only once every row is known: a short dimension goes inside a longer
  // one even if it comes later in the document.
  stacking.assign_stack_indices();

  const RadialRoomParts room = linear_dimension_room(document, sheet_id, views, out, stacking);

  std::vector<OrdinateSet> ordinate_sets;
  for (const Dimension& d : document.dimensions) {
    if (!on_sheet(document, d, sheet_id)) continue;
    const auto found = out.resolved.find(d.id);
    const ViewOnSheet* placed = find_placed(views, d.view);
    // Dimensions that failed above have no entry in the map and already have their result.
    if (found == out.resolved.end() || !placed) continue;
    const ResolvedDimension& r = found->second;
    // Items are tagged with the builder's current view and dimension, so both are set before any
    // drawing call.
    builder.current_view = d.view;
    builder.current_dimension = d.id;
    std::optional<DimensionTextAnchor> anchor;
    switch (r.shape) {
      case DimensionShape::kLinear:
        anchor = draw_linear_dimension(builder, placed->mapping, placed->box, r, position_of(d), stacking.side(d.id),
                                       stacking.stack_index(d.id));
        break;
      case DimensionShape::kRadial: {
        // The circle goes to sheet units here: at scale 2 a radius of 5 becomes 10.
        const PlanePoint c = placed->mapping.to_sheet(r.a);
        const double radius = placed->mapping.scale * r.b.x;
        double widest = measure_dimension_text(r.text);
        // Notes stand under the text and may be wider than it, so the room asked for fits the
        // widest of them.
        for (const std::string& note : r.notes)
          widest = std::max(widest, text_width(note, kDimensionTextHeight));
        const RadialLabelRoom label_room{room.lines, room.texts, widest, r.notes.size(), inside};
        // A user position is taken as it is. Otherwise the label is placed with regard to the
        // points already in label_points, and its own point joins them for the labels that follow.
        const PlanePoint q =
            d.position ? placed->mapping.to_sheet(*position_of(d))
                       : place_radial_label(placed->box, c, radius, out.label_points, &label_room);
        anchor = draw_radial_dimension(builder, c, radius, q, r.text, r.notes);
        break;
      }
      case DimensionShape::kAngular:
        anchor = draw_angular_dimension(builder, placed->mapping, r, position_of(d));
        break;
      // Ordinates are only gathered here, since those of one set are drawn together after the
      // walk. The anchor stays empty, so they get no entry in text_anchors.
      case DimensionShape::kOrdinate:
        join_ordinate_set(ordinate_sets, d, r, placed->mapping);
        break;
    }
    if (anchor) out.text_anchors.insert_or_assign(d.id, *anchor);
    out.results.push_back(drawn_dimension_result(d, r));
  }
  for (const OrdinateSet& set : ordinate_sets) {
    if (const ViewOnSheet* placed = find_placed(views, set.view)) draw_ordinate_set(builder, set, placed->box);
  }
  // Clears the tags so that items added to the builder later are not credited to the last
  // dimension.
  builder.current_view.reset();
  builder.current_dimension.reset();
  return out;
}

void add_dimension_text_boxes(OccupiedList& occupied, const DrawingDocument& document,
                              const DimensionPassOutput& pass) {
  for (const Dimension& d : document.dimensions) {
    const auto anchor = pass.text_anchors.find(d.id);
    const auto resolved = pass.resolved.find(d.id);
    // Passes over dimensions of other sheets, failed ones and ordinates, which all lack an anchor.
    if (anchor == pass.text_anchors.end() || resolved == pass.resolved.end()) continue;
    occupied.push_back(dimension_text_box(anchor->second.middle, anchor->second.rotation,
                                          measure_dimension_text(resolved->second.text)));
  }
}

}  // namespace vantorel::core::drawing

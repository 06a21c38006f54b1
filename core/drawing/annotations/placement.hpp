#pragma once
// Where annotations attach to a view's edges and where their labels go when
// no position is given: an anchor on the referenced edge, a label centre
// found outward of the view and clear of the occupied boxes, and the
// midpoint of a label's side that a leader leaves from.
#include <cmath>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/drawing/dimensions/references.hpp"
#include "core/drawing/dimensions/view_references.hpp"
#include "core/drawing/layout/occupancy.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/layout/view_mapping.hpp"

namespace vantorel::core::drawing {

// A point on an edge and the edge's unit direction there, sheet mm.
struct Anchor {
  PlanePoint point;
  PlanePoint direction{1.0, 0.0};
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

// The unit vector of `v`, or (1, 0) when it is at most 1e-12 long.
PlanePoint unit_or_x(PlanePoint v);

// The anchor of a resolved reference: `t` along a segment, 45° round a
// circle, or a point with `point_direction` (the direction of the edge the
// point lies on).
Anchor anchor_from_geometry(const RefGeometry& geometry, double t, PlanePoint point_direction,
                            const ViewMapping& mapping);

// The anchor of one reference against a placed view's edges, or the
// reference's error.
base::Result<Anchor, std::string> annotation_anchor(const ViewReferences& references, const ViewMapping& mapping,
                                                    std::string_view reference, double t);

// The same against any edge sequence that `resolve_ref_point` reads.
template <class Edges>
base::Result<Anchor, std::string> annotation_anchor(const Edges& edges, const ViewMapping& mapping,
                                                    std::string_view reference, double t) {
  return annotation_anchor(ViewReferences::over(edges), mapping, reference, t);
}

// The normal of the anchor direction that points away from the view's middle.
PlanePoint outward_normal(const ViewBox& view, const Anchor& anchor);

// Label centre for an annotation without position; appends its box.
PlanePoint place_annotation_label(const ViewBox& view, const Anchor& anchor, double offset, double half_width,
                                  double half_height, OccupiedList& occupied);

// One of the four side midpoints of the box: left, unless right, bottom or
// top is strictly nearer to `target`, in that order.
PlanePoint nearest_box_midpoint(const OccupiedBox& box, PlanePoint target);

// Moves an annotation's collected shapes onto the sheet.
void emit_item_group(SheetBuilder& builder, std::vector<DrawnShape>& group);

}  // namespace vantorel::core::drawing

#pragma once
// The axes a view looks along: standard views from their orientation,
// details from the view they enlarge, sections from their parent and
// cutting plane. A model point m lies in the view at (m · right, m · up).
// Also the cutting-plane lines and detail circles drawn on parent views,
// and the cosmetic threads drawn from thread records.
#include <optional>
#include <string_view>
#include <vector>

#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/layout/source_records.hpp"
#include "core/drawing/layout/view_mapping.hpp"
#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

// None for a standard view without orientation, a section without plane or
// parent, a detail without parent, and for parent chains that loop.
std::optional<ViewAxes> view_frame(const DrawingDocument& document, const View& view);

// A model point of a section's cutting plane.
std::optional<ModelVector> section_plane_origin(const DrawingDocument& document, const View& view);

// On the parent view (mapping, projection bounds in view mm): the cutting
// line with its thick ends, the arrows the way the section looks and the
// designation at both arrows (none when empty).
void draw_cutting_plane(SheetBuilder& builder, const ViewMapping& parent, PlanePoint bounds_min, PlanePoint bounds_max,
                        const SectionPlane& plane, std::string_view designation);

// On the parent view: the circle a detail enlarges and its designation.
void draw_detail_circle(SheetBuilder& builder, const ViewMapping& parent, PlanePoint detail_center, double detail_radius,
                        std::string_view designation);

// A thread's cosmetic lines in view coordinates: a 270° arc seen end-on,
// thin lines and an end line seen from the side; internal threads only on
// "hidden" with hidden lines shown; in a section only where the plane cuts.
std::vector<DrawnShape> cosmetic_thread_shapes(const ViewAxes& axes, const std::optional<ModelVector>& section_origin,
                                               bool show_hidden, const CachedThread& thread);

}  // namespace vantorel::core::drawing

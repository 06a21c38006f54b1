#pragma once
// Surface texture symbols: the check-mark legs, closed by a bar when
// material must be removed or holding a circle when removal is prohibited,
// with the roughness text on an extension of the long leg. The symbol
// stands on a roughly horizontal edge whose outside is above it; anywhere
// else it is placed in free space with a leader.
#include <optional>
#include <string_view>
#include <vector>

#include "core/drawing/annotations/placement.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/records/annotation.hpp"

namespace vantorel::core::drawing {

// Leader from the edge at `anchor` to `q` with its arrow and 8 mm shoulder;
// gives the symbol's root, 5 mm along the shoulder.
PlanePoint draw_finish_leader(std::vector<DrawnShape>& group, PlanePoint anchor, PlanePoint q);

void draw_surface_finish_symbol(std::vector<DrawnShape>& group, PlanePoint root, std::optional<FinishProcess> process,
                                std::string_view text);

// A surface finish annotation on an anchored edge: at the leader point
// `position` (sheet mm) when given, else on the edge or in free space.
void layout_surface_finish(std::vector<DrawnShape>& group, const Annotation& annotation, const Anchor& anchor,
                           std::optional<PlanePoint> position, const ViewBox& view, OccupiedList& occupied);

}  // namespace vantorel::core::drawing

#pragma once
// A projected view as the drawing result gives it to the web interface and
// control clients: {"id", "bbox": {"min", "max"}, "edges", "circles"}, the
// members of every edge and circle in a fixed order, points as [x, y].
#include <string>

#include "base/json/writer.hpp"
#include "core/drawing/projection/records.hpp"

namespace vantorel::core::drawing::projection {

void write_projected_view(base::json::Writer& w, const ProjectedView& view);
std::string projected_view_json(const ProjectedView& view);

}  // namespace vantorel::core::drawing::projection

#pragma once
// One placed view as the dimension and annotation passes see it: its id,
// its mapping to the sheet, its box there, and the references resolved
// against its projected edges. The edges stay with the projection; the
// passes reach them through the callables made by `over`, so they need no
// projection types.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/drawing/dimensions/references.hpp"
#include "core/drawing/layout/placed_view.hpp"
#include "core/drawing/layout/source_records.hpp"
#include "core/drawing/layout/view_mapping.hpp"

namespace vantorel::core::drawing {

class ViewReferences {
 public:
  // Reads `edges` (kept by reference: it must outlive this object). `Edges`
  // is any sequence that `resolve_ref_point` reads.
  template <class Edges>
  static ViewReferences over(const Edges& edges) {
    ViewReferences r;
    r.resolve_ = [&edges](std::string_view reference) { return resolve_ref_point(edges, reference); };
    r.direction_ = [&edges](std::string_view base) -> std::optional<PlanePoint> {
      for (const auto& edge : edges) {
        if (std::string_view(edge.id) == base) return PlanePoint{edge.b.x - edge.a.x, edge.b.y - edge.a.y};
      }
      return std::nullopt;
    };
    return r;
  }

  base::Result<RefGeometry, std::string> resolve(std::string_view reference) const { return resolve_(reference); }
  // b − a of the first edge with this id, or none.
  std::optional<PlanePoint> edge_vector(std::string_view edge_id) const { return direction_(edge_id); }

 private:
  std::function<base::Result<RefGeometry, std::string>(std::string_view)> resolve_;
  std::function<std::optional<PlanePoint>(std::string_view)> direction_;
};

struct ViewOnSheet {
  std::string id;
  ViewMapping mapping;
  ViewBox box;  // the view's SheetView box
  ViewReferences references;
  // What hole callouts read besides references: the projection's circles
  // and edge hole data, and the view's axes in model space.
  const ViewProjection* projection = nullptr;
  std::optional<ViewAxes> axes{};
};

}  // namespace vantorel::core::drawing

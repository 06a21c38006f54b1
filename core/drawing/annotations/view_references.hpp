#pragma once
// One placed view as the annotation pass sees it: its id, its mapping to the
// sheet, its box there, and the references resolved against its projected
// edges. The edges stay with the projection; the pass reaches them through
// the two callables made by `over`, so it needs no projection types.
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/drawing/annotations/placement.hpp"
#include "core/drawing/dimensions/references.hpp"

namespace vantorel::core::drawing {

class ViewReferences {
 public:
  // Reads `edges` (kept by reference: it must outlive this object).
  template <class Edges>
  static ViewReferences over(const Edges& edges) {
    ViewReferences r;
    r.resolve_ = [&edges](std::string_view reference) { return resolve_ref_point(edges, reference); };
    r.anchor_ = [&edges](const ViewMapping& mapping, std::string_view reference, double t) {
      return annotation_anchor(edges, mapping, reference, t);
    };
    return r;
  }

  base::Result<RefGeometry, std::string> resolve(std::string_view reference) const { return resolve_(reference); }
  base::Result<Anchor, std::string> anchor(const ViewMapping& mapping, std::string_view reference, double t) const {
    return anchor_(mapping, reference, t);
  }

 private:
  std::function<base::Result<RefGeometry, std::string>(std::string_view)> resolve_;
  std::function<base::Result<Anchor, std::string>(const ViewMapping&, std::string_view, double)> anchor_;
};

struct AnnotationView {
  std::string id;
  ViewMapping mapping;
  ViewBox box;  // the view's SheetView box
  ViewReferences references;
};

}  // namespace vantorel::core::drawing
